#include "project.h"
#include "project/internal.h"

#include "config.h"
#include "errors.h"
#include "files.h"
#include "money.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace belvaro {

using namespace project_detail;

// ---------------------------------------------------------------- project

QString Project::state_file() const { return QDir(output_dir).filePath(STATE_FILE_NAME); }

namespace {

// One second after an ISO time stamp "YYYY-MM-DDTHH:MM:SS", computed on the
// plain date and time (no time zone, so no gap or repeated hour); empty when
// the text is not such a stamp.
QString one_second_after(const QString& stamp) {
    const QDate d = QDate::fromString(stamp.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime t = QTime::fromString(stamp.mid(11), QStringLiteral("HH:mm:ss"));
    if (stamp.size() != 19 || stamp[10] != QLatin1Char('T') || !d.isValid() || !t.isValid()) return {};
    const int secs = t.msecsSinceStartOfDay() / 1000 + 1;
    const QDate day = secs >= 86400 ? d.addDays(1) : d;
    const QTime time = QTime(0, 0).addSecs(secs % 86400);
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + time.toString(QStringLiteral("HH:mm:ss"));
}

void check_refusal(const Project& p) {
    if (!p.save_refusal) return;
    const QString why = p.save_refusal();
    if (!why.isEmpty()) throw WriteError(p.state_file(), why);
}

}  // namespace

void Project::save() {
    check_refusal(*this);
    // A month that holds what it last read or wrote (its folder aside: a
    // moved or copied working folder) has not changed: its stamp stays, so a
    // closed month stays unchanged since its closing.
    if (unchanged_since_sync()) return save_without_touch();
    updated_at = now_iso();
    // An edit of a closed month must count as a change even when it falls in
    // the closing's second or in the repeated hour when summer time ends.
    if (!closed_at.isEmpty() && !(updated_at > closed_at)) {
        const QString later = one_second_after(closed_at);
        if (!later.isEmpty()) updated_at = later;
    }
    save_without_touch();
}

namespace {

// Writes a month in exactly the bytes dump_json gives for its JSON tree (two
// blanks a level, non-ASCII kept, numbers in the library's shortest form),
// without building that tree: the text goes out in chunks.
class MonthWriter {
public:
    using Piece = project_detail::Piece;

    // `pieces`: filled with the place of every receipt. `keep_fresh`: a
    // receipt written from its fields keeps its bytes as its saved form.
    explicit MonthWriter(const Project::JsonSink& sink, std::vector<Piece>* pieces = nullptr, bool keep_fresh = false)
        : sink_(sink), pieces_(pieces), keep_fresh_(keep_fresh) {
        buf_.reserve(kChunk + 4096);
    }

    void write(const Project& p) {
        write(MonthHead::of(p), p.entries.size(), [&](size_t i) { entry(*p.entries[i]); });
    }

    // The month's object; `each(i)` writes receipt i with entry() or piece().
    template <typename Each>
    void write(const MonthHead& h, size_t count, Each&& each) {
        raw("{");
        key(1, "name"), text(h.name), raw(",");
        key(1, "year"), integer(h.year), raw(",");
        key(1, "month"), integer(h.month), raw(",");
        key(1, "output_dir"), text(h.output_dir), raw(",");
        key(1, "template_path");
        if (h.template_path)
            text(*h.template_path);
        else
            raw("null");
        raw(",");
        key(1, "created_at"), text(h.created_at), raw(",");
        key(1, "updated_at"), text(h.updated_at), raw(",");
        key(1, "closed_at"), text(h.closed_at), raw(",");
        key(1, "entries");
        if (count == 0) {
            raw("[]");
        } else {
            raw("[");
            for (size_t i = 0; i < count; ++i) {
                if (i) raw(",");
                newline(2);
                each(i);
            }
            newline(1), raw("]");
        }
        newline(0), raw("}");
        flush();
    }

    void entry(const ReceiptEntry& e) {
        const qsizetype start = offset();
        if (const auto saved = e.saved_form()) {
            raw(saved->bytes());
        } else {
            const size_t from = buf_.size();
            fields(e);
            if (keep_fresh_) {
                const QByteArray own(buf_.data() + from, qsizetype(buf_.size() - from));
                e.keep_saved_form(own, 0, own.size());
            }
        }
        if (pieces_) pieces_->push_back({start, offset() - start});
        if (buf_.size() >= kChunk) flush();
    }

    void piece(std::string_view bytes) {
        raw(bytes);
        if (buf_.size() >= kChunk) flush();
    }

private:
    static constexpr size_t kChunk = size_t(1) << 20;

    qsizetype offset() const { return flushed_ + qsizetype(buf_.size()); }

    void fields(const ReceiptEntry& e) {
        constexpr int L = 3;
        raw("{");
        const char* comma = "";
        entry_fields::for_each([&](const auto& f) {
            raw(comma), comma = ",";
            key(L, f.key), value(L, e.*f.member);
        });
        newline(L - 1), raw("}");
    }

    // A field's value at indent `level`, as the library's writer lays it out.
    void value(int, const QString& v) { text(v); }
    void value(int, const std::optional<QString>& v) {
        if (v)
            text(*v);
        else
            raw("null");
    }
    void value(int, double v) { real(v); }
    void value(int, bool v) { boolean(v); }
    void value(int level, const QStringList& list) {
        if (list.isEmpty()) {
            raw("[]");
            return;
        }
        raw("[");
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (i) raw(",");
            newline(level + 1), text(list[i]);
        }
        newline(level), raw("]");
    }
    void value(int level, const std::vector<VatPart>& parts) {
        if (parts.empty()) {
            raw("[]");
            return;
        }
        raw("[");
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i) raw(",");
            newline(level + 1), raw("[");
            newline(level + 2), real(parts[i].amount), raw(",");
            newline(level + 2), real(parts[i].rate);
            newline(level + 1), raw("]");
        }
        newline(level), raw("]");
    }

    void raw(std::string_view s) { buf_.append(s); }
    void newline(int level) {
        buf_.push_back('\n');
        buf_.append(size_t(level) * 2, ' ');
    }
    void key(int level, const char* name) {
        newline(level);
        buf_.push_back('"');
        buf_.append(name);
        buf_.append("\": ");
    }
    void integer(int v) {
        char tmp[16];
        const auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, size_t(res.ptr - tmp));
    }
    void real(double v) {
        // The library's own shortest form ("12.5", "3.0", "1e+300"); no
        // finite number is written as null.
        if (!std::isfinite(v)) {
            raw("null");
            return;
        }
        char tmp[64];
        char* end = nlohmann::detail::to_chars(tmp, tmp + sizeof tmp, v);
        buf_.append(tmp, size_t(end - tmp));
    }
    void boolean(bool v) { raw(v ? "true" : "false"); }
    // The escapes of the library's writer for valid UTF-8 (which a QString
    // always gives): the six short ones, other control characters as
    // "\u00xx", everything else as it is.
    void text(const QString& s) {
        const QByteArray bytes = s.toUtf8();
        buf_.push_back('"');
        const char* p = bytes.constData();
        const char* end = p + bytes.size();
        const char* run = p;
        for (; p != end; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            buf_.append(run, size_t(p - run));
            run = p + 1;
            switch (c) {
            case '"': buf_.append("\\\""); break;
            case '\\': buf_.append("\\\\"); break;
            case '\b': buf_.append("\\b"); break;
            case '\f': buf_.append("\\f"); break;
            case '\n': buf_.append("\\n"); break;
            case '\r': buf_.append("\\r"); break;
            case '\t': buf_.append("\\t"); break;
            default: {
                static constexpr char hex[] = "0123456789abcdef";
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                buf_.append(esc, 6);
            }
            }
        }
        buf_.append(run, size_t(end - run));
        buf_.push_back('"');
    }
    void flush() {
        if (buf_.empty()) return;
        sink_(std::string_view(buf_));
        flushed_ += qsizetype(buf_.size());
        buf_.clear();
    }

    const Project::JsonSink sink_;
    std::vector<Piece>* pieces_;
    const bool keep_fresh_;
    std::string buf_;
    qsizetype flushed_ = 0;
};

}  // namespace

namespace project_detail {

void keep_pieces(const Project& p, const QByteArray& whole, const Pieces& pieces) {
    for (size_t i = 0; i < pieces.size() && i < p.entries.size(); ++i)
        p.entries[i]->keep_saved_form(whole, pieces[i].at, pieces[i].size);
}

std::shared_ptr<const Project::SyncRecord> record_of(const Project& p, qsizetype size,
                                                     std::optional<QByteArray> file_bytes) {
    auto r = std::make_shared<Project::SyncRecord>();
    r->head = MonthHead::of(p);
    r->forms.reserve(p.entries.size());
    for (const EntryPtr& e : p.entries) r->forms.push_back(e->saved_form());
    r->size = size;
    r->file_bytes = std::move(file_bytes);
    return r;
}

void write_recorded(const Project::SyncRecord& r, const Project::JsonSink& sink) {
    MonthWriter w(sink);
    w.write(r.head, r.forms.size(), [&](size_t i) { w.piece(r.forms[i]->bytes()); });
}

void write_month(const Project& p, const Project::JsonSink& sink, Pieces* pieces, bool keep_fresh) {
    MonthWriter(sink, pieces, keep_fresh).write(p);
}

void renew_saved_form(const ReceiptEntry& e) { MonthWriter([](std::string_view) {}, nullptr, true).entry(e); }

}  // namespace project_detail

void Project::write_json(const JsonSink& sink) const { MonthWriter(sink).write(*this); }

QByteArray Project::to_json_bytes() const {
    QByteArray out;
    // About the size of the last form: no growth by doubling on the way.
    if (synced) out.reserve(synced->size + synced->size / 16 + 4096);
    write_json([&out](std::string_view chunk) { out.append(chunk.data(), qsizetype(chunk.size())); });
    return out;
}

bool Project::serialises_as(const QByteArray& bytes) const {
    CompareSink compare{bytes.constData(), bytes.size()};
    write_json(std::ref(compare));
    return compare.whole();
}

namespace {
// JSON has no NaN or infinity: written as null, the month would no longer load.
bool finite(double v) { return std::isfinite(v); }
bool finite(const std::vector<VatPart>& parts) {
    return std::all_of(parts.begin(), parts.end(), [](const VatPart& s) { return finite(s.amount) && finite(s.rate); });
}
// Texts and truth values hold no numbers.
bool finite(const QString&) { return true; }
bool finite(const std::optional<QString>&) { return true; }
bool finite(const QStringList&) { return true; }
bool finite(bool) { return true; }
bool finite_numbers(const ReceiptEntry& e) {
    return entry_fields::all_of([&](const auto& f) { return finite(e.*f.member); });
}
}  // namespace

void Project::save_without_touch() {
    check_refusal(*this);
    if (created_at.isEmpty()) created_at = updated_at;
    const QString path = state_file();
    for (const EntryPtr& e : entries)
        if (!finite_numbers(*e))
            throw WriteError(path, QStringLiteral("Ungültige Zahl im Beleg %1").arg(e->source_filename));
    const QString dir = QFileInfo(path).absolutePath();
    make_path(dir);
    // Streamed to the file: receipts unchanged since the last read or write
    // go out as their saved bytes, the others are written from their fields
    // and keep those bytes. No copy of the whole month is made.
    qsizetype size = 0;
    // A version that cannot take the state file's place is kept beside it.
    const KeptVersion keep{KEPT_VERSION_PREFIX, QStringLiteral(".json")};
    safe_save_streamed(
        path,
        [&](const ByteSink& sink) {
            MonthWriter(
                [&](std::string_view chunk) {
                    sink(chunk);
                    size += qsizetype(chunk.size());
                },
                nullptr, true)
                .write(*this);
        },
        keep);
    synced = record_of(*this, size, std::nullopt);
}

}  // namespace belvaro
