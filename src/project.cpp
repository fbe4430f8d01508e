#include "project.h"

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

// ---------------------------------------------------------------- dates

namespace {

// Digits only in ASCII: a receipt date never holds other scripts' digits.
bool take_number(const QString& s, qsizetype& pos, int width, int& out) {
    if (pos + width > s.size()) return false;
    int v = 0;
    for (int i = 0; i < width; ++i) {
        QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
    }
    pos += width;
    out = v;
    return true;
}

bool take_char(const QString& s, qsizetype& pos, char c) {
    if (pos >= s.size() || s[pos] != QLatin1Char(c)) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<LocalTime> parse_receipt_date(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QString& s = text;
    qsizetype pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    if (!take_number(s, pos, 4, y) || !take_char(s, pos, '-') || !take_number(s, pos, 2, mo) ||
        !take_char(s, pos, '-') || !take_number(s, pos, 2, d))
        return std::nullopt;
    // A date alone is midnight (read in place: this runs for every receipt of a month).
    const bool with_time = pos < s.size();
    if (with_time && (!take_char(s, pos, 'T') || !take_number(s, pos, 2, h) || !take_char(s, pos, ':') ||
                      !take_number(s, pos, 2, mi)))
        return std::nullopt;
    if (with_time && pos < s.size()) {
        if (!take_char(s, pos, ':') || !take_number(s, pos, 2, sec)) return std::nullopt;
        if (pos < s.size()) {
            if (!take_char(s, pos, '.')) return std::nullopt;
            // 1 to 6 fraction digits; only milliseconds are kept.
            const qsizetype start = pos;
            int digit = 0;
            while (pos < s.size() && pos - start < 6 && take_number(s, pos, 1, digit))
                if (pos - start <= 3) ms = ms * 10 + digit;
            const qsizetype n = pos - start;
            if (n == 0 || pos != s.size()) return std::nullopt;
            for (qsizetype i = n; i < 3; ++i) ms *= 10;
        }
    }
    QDate date(y, mo, d);
    if (y < 1 || !date.isValid() || !QTime::isValid(h, mi, sec, ms)) return std::nullopt;
    return LocalTime{date, QTime(h, mi, sec, ms)};
}

QString format_receipt_date(const LocalTime& when) {
    const QString day = when.date.toString(QStringLiteral("yyyy-MM-dd"));
    const QTime& t = when.time;
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return day;
    return day + QLatin1Char('T') + t.toString(QStringLiteral("HH:mm"));
}

namespace {
// True when `cached` still holds the value of `field`: the same shared text
// at once, else compared (and then shared, so the next check is the quick one).
bool still_matches(QString& cached, const QString& field) {
    if (cached.constData() == field.constData() && cached.size() == field.size()) return true;
    if (cached != field) return false;
    cached = field;
    return true;
}
}  // namespace

std::optional<LocalTime> ReceiptEntry::date() const {
    if (!date_iso) return std::nullopt;
    if (!derived.date_filled || !still_matches(derived.date_from, *date_iso)) {
        derived.date = parse_receipt_date(*date_iso);
        derived.date_from = *date_iso;
        derived.date_filled = true;
    }
    return derived.date;
}

const QString& ReceiptEntry::vendor_lower() const {
    if (!derived.vendor_filled || !still_matches(derived.vendor_from, vendor)) {
        derived.vendor_lower = vendor.toLower();
        derived.vendor_from = vendor;
        derived.vendor_filled = true;
    }
    return derived.vendor_lower;
}

void ReceiptEntry::set_date(const std::optional<LocalTime>& when) {
    if (!when || !when->date.isValid())
        date_iso.reset();
    else
        date_iso = format_receipt_date(*when);
}

// ---------------------------------------------------------------- saved form

struct SavedEntryForm {
    ReceiptEntry fields;  // the stored fields the bytes came from, sharing their texts
    QByteArray whole;     // bytes that hold them
    qsizetype at = 0;
    qsizetype size = 0;

    std::string_view bytes() const { return std::string_view(whole.constData() + at, size_t(size)); }
};

namespace {

// Field comparisons that are quick when the value is still the one kept: a
// kept text or list shares its data with the entry's, so any write to the
// entry's value detaches it and shows as a different address. A value
// written back unchanged compares equal by content.
bool same_text(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
bool same_texts(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) return false;
    if (a.constData() == b.constData()) return true;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!same_text(a[i], b[i])) return false;
    return true;
}
// By bits: 0.0 and -0.0 are equal numbers, but written differently.
bool same_number(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_value(const QString& a, const QString& b) { return same_text(a, b); }
bool same_value(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a.has_value() == b.has_value() && (!a || same_text(*a, *b));
}
bool same_value(double a, double b) { return same_number(a, b); }
bool same_value(bool a, bool b) { return a == b; }
bool same_value(const QStringList& a, const QStringList& b) { return same_texts(a, b); }
bool same_value(const std::vector<VatPart>& a, const std::vector<VatPart>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_number(a[i].amount, b[i].amount) || !same_number(a[i].rate, b[i].rate)) return false;
    return true;
}

// True when every stored field of `now` holds what `kept` holds.
bool same_fields(const ReceiptEntry& kept, const ReceiptEntry& now) {
    return entry_fields::all_of([&](const auto& f) { return same_value(kept.*f.member, now.*f.member); });
}

// The field table names every data member of ReceiptEntry but `derived`.
// This binding names them all, so it stops compiling when one is added or
// taken away; the table must then follow. The stored ones have the table's
// types in the table's order, and the table names none of them twice.
[[maybe_unused]] auto stored_members(ReceiptEntry& e) {
    auto& [source_path, file_hash, source_filename, date_iso, vendor, brutto, mwst_rate, splits, category, account,
           currency, fx_rate, vat_source, vat_note, fx_manual, kind, linked_to, note, status, review_reasons, warnings,
           user_edited, raw_text, derived] = e;
    (void)derived;
    return std::tie(source_path, file_hash, source_filename, date_iso, vendor, brutto, mwst_rate, splits, category,
                    account, currency, fx_rate, vat_source, vat_note, fx_manual, kind, linked_to, note, status,
                    review_reasons, warnings, user_edited, raw_text);
}
template <typename... F>
std::tuple<typename F::Value&...> references_to(const std::tuple<F...>&);
static_assert(std::is_same_v<decltype(stored_members(std::declval<ReceiptEntry&>())),
                             decltype(references_to(entry_fields::all))>,
              "ReceiptEntry changed: list its stored fields in entry_fields::all, in declaration order");

constexpr bool fields_named_once() {
    bool once = true;
    std::size_t i = 0;
    entry_fields::for_each([&](const auto& a) {
        std::size_t j = 0;
        entry_fields::for_each([&](const auto& b) {
            if (j++ <= i) return;
            if (std::string_view(a.key) == std::string_view(b.key)) once = false;
            if constexpr (std::is_same_v<decltype(a.member), decltype(b.member)>)
                if (a.member == b.member) once = false;
        });
        ++i;
    });
    return once;
}
static_assert(fields_named_once(), "entry_fields::all names a key or a member twice");

}  // namespace

std::shared_ptr<SavedEntryForm> ReceiptEntry::saved_form() const {
    if (!derived.saved || !same_fields(derived.saved->fields, *this)) return nullptr;
    return derived.saved;
}

void ReceiptEntry::keep_saved_form(const QByteArray& whole, qsizetype at, qsizetype size) const {
    auto f = std::make_shared<SavedEntryForm>();
    f->fields = *this;
    f->fields.derived = EntryDerived();
    f->whole = whole;
    f->at = at;
    f->size = size;
    derived.saved = std::move(f);
}

// ---------------------------------------------------------------- amounts

std::vector<VatPart> ReceiptEntry::booked_parts() const {
    const double factor = currency.isEmpty() ? 1.0 : fx_rate;
    std::vector<VatPart> parts;
    if (!splits.empty()) {
        parts.reserve(splits.size());
        for (const VatPart& s : splits) parts.push_back({round2(s.amount * factor), s.rate});
    } else {
        parts.push_back({round2(brutto * factor), mwst_rate > 0.0 ? mwst_rate : 0.0});
    }
    return parts;
}

double ReceiptEntry::booked_gross() const {
    double sum = 0.0;
    for (const VatPart& p : booked_parts()) sum += p.amount;
    return round2(sum);
}

// ---------------------------------------------------------------- entry JSON

namespace {

ojson strings_json(const QStringList& list) {
    ojson arr = ojson::array();
    for (const QString& s : list) arr.push_back(s);
    return arr;
}

[[noreturn]] void bad_value(const char* key) {
    throw LoadError(QStringLiteral("Feld \"%1\" hat einen ungültigen Wert").arg(QLatin1String(key)));
}

QString text_of(const ojson& v, const char* key) {
    if (!v.is_string()) bad_value(key);
    return QString::fromStdString(v.get_ref<const std::string&>());
}

double real_of(const ojson& v, const char* key) {
    if (!v.is_number() || !within_bounds(v.get<double>())) bad_value(key);
    return v.get<double>();
}

bool bool_of(const ojson& v, const char* key) {
    if (!v.is_boolean()) bad_value(key);
    return v.get<bool>();
}

QStringList strings_of(const ojson& v, const char* key) {
    if (!v.is_array()) bad_value(key);
    QStringList out;
    out.reserve(qsizetype(v.size()));
    for (const ojson& s : v) out << text_of(s, key);
    return out;
}

std::optional<QString> opt_text_of(const ojson& v, const char* key) {
    if (v.is_null()) return std::nullopt;
    return text_of(v, key);
}

std::vector<VatPart> splits_of(const ojson& v, const char* key) {
    if (!v.is_array()) bad_value(key);
    std::vector<VatPart> out;
    out.reserve(v.size());
    for (const ojson& s : v) {
        if (!s.is_array() || s.size() != 2) bad_value(key);
        out.push_back({real_of(s[0], key), real_of(s[1], key)});
    }
    return out;
}

// Reads the value of field `f` from `v`; throws LoadError for a value of the wrong type.
template <entry_fields::Kind K>
void read_field(ReceiptEntry& e, const entry_fields::Field<K>& f, const ojson& v) {
    using enum entry_fields::Kind;
    auto& out = e.*f.member;
    if constexpr (K == text)
        out = text_of(v, f.key);
    else if constexpr (K == optional_text)
        out = opt_text_of(v, f.key);
    else if constexpr (K == real)
        out = real_of(v, f.key);
    else if constexpr (K == truth)
        out = bool_of(v, f.key);
    else if constexpr (K == texts)
        out = strings_of(v, f.key);
    else if constexpr (K == splits)
        out = splits_of(v, f.key);
    else if constexpr (K == category)
        out = migrate_category(text_of(v, f.key));
    else
        static_assert(K == text, "a kind of field without a reader");
}

ojson json_value(const QString& v) { return ojson(v); }
ojson json_value(const std::optional<QString>& v) { return v ? ojson(*v) : ojson(nullptr); }
ojson json_value(double v) { return ojson(v); }
ojson json_value(bool v) { return ojson(v); }
ojson json_value(const QStringList& v) { return strings_json(v); }
ojson json_value(const std::vector<VatPart>& v) {
    ojson arr = ojson::array();
    for (const VatPart& s : v) arr.push_back(ojson::array({s.amount, s.rate}));
    return arr;
}

}  // namespace

ojson ReceiptEntry::to_dict() const {
    ojson d = ojson::object();
    entry_fields::for_each([&](const auto& f) { d[f.key] = json_value(this->*f.member); });
    return d;
}

ReceiptEntry ReceiptEntry::from_dict(const ojson& d) {
    if (!d.is_object()) throw LoadError(QStringLiteral("Beleg ist kein JSON-Objekt"));
    for (auto item = d.begin(); item != d.end(); ++item) {
        const std::string& key = item.key();
        const bool known = !entry_fields::all_of([&](const auto& f) { return key != f.key; });
        if (!known) throw LoadError(QStringLiteral("Unbekanntes Feld im Beleg: %1").arg(QString::fromStdString(key)));
    }
    if (!d.contains("source_path")) throw LoadError(QStringLiteral("Beleg ohne \"source_path\""));
    ReceiptEntry e;
    entry_fields::for_each([&](const auto& f) {
        auto it = d.find(f.key);
        if (it != d.end()) read_field(e, f, *it);
    });
    return e;
}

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

// The fields of a month besides its receipts.
struct MonthHead {
    QString name;
    int year = 0;
    int month = 0;
    QString output_dir;
    std::optional<QString> template_path;
    QString created_at;
    QString updated_at;
    QString closed_at;

    static MonthHead of(const Project& p) {
        return {p.name, p.year, p.month, p.output_dir, p.template_path, p.created_at, p.updated_at, p.closed_at};
    }
    bool operator==(const MonthHead&) const = default;
    // Equal but perhaps for the folder, which the month takes from where it
    // was opened.
    bool same_but_folder(const MonthHead& o) const {
        MonthHead moved = o;
        moved.output_dir = output_dir;
        return *this == moved;
    }
};

}  // namespace

struct Project::SyncRecord {
    MonthHead head;
    std::vector<std::shared_ptr<SavedEntryForm>> forms;  // the receipts as written, in order
    qsizetype size = 0;                                  // of the written form
    // The file's own bytes when they are not the month's written form (a
    // file written by hand or by another version).
    std::optional<QByteArray> file_bytes;
};

namespace {

// Writes a month in exactly the bytes dump_json gives for its JSON tree (two
// blanks a level, non-ASCII kept, numbers in the library's shortest form),
// without building that tree: the text goes out in chunks.
class MonthWriter {
public:
    // Where each receipt's object lies in the bytes written.
    struct Piece {
        qsizetype at = 0;
        qsizetype size = 0;
    };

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

using Pieces = std::vector<MonthWriter::Piece>;

// Sink that compares the bytes handed to it with `size` bytes at `data`.
struct CompareSink {
    const char* data;
    qsizetype size;
    qsizetype at = 0;
    bool same = true;
    void operator()(std::string_view chunk) {
        if (!same) return;
        same = at + qsizetype(chunk.size()) <= size && std::memcmp(data + at, chunk.data(), chunk.size()) == 0;
        at += qsizetype(chunk.size());
    }
    bool whole() const { return same && at == size; }
};

// Every receipt keeps its object in `whole` (the bytes the pieces were
// written to) as its saved form.
void keep_pieces(const Project& p, const QByteArray& whole, const Pieces& pieces) {
    for (size_t i = 0; i < pieces.size() && i < p.entries.size(); ++i)
        p.entries[i]->keep_saved_form(whole, pieces[i].at, pieces[i].size);
}

// The record of a month whose receipts all have their saved forms.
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

// Writes the month as `r` recorded it.
void write_recorded(const Project::SyncRecord& r, const Project::JsonSink& sink) {
    MonthWriter w(sink);
    w.write(r.head, r.forms.size(), [&](size_t i) { w.piece(r.forms[i]->bytes()); });
}

}  // namespace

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
    safe_save_streamed(path, [&](const ByteSink& sink) {
        MonthWriter(
            [&](std::string_view chunk) {
                sink(chunk);
                size += qsizetype(chunk.size());
            },
            nullptr, true)
            .write(*this);
    });
    synced = record_of(*this, size, std::nullopt);
}

namespace {

// Parser events to a month: every value as the JSON tree reader would build
// it, except the receipts of the top-level "entries" array, each of which is
// built on its own and turned into its entry as soon as it is complete. So
// the whole month never stands as one tree beside its entries.
class MonthEvents {
public:
    using number_integer_t = ojson::number_integer_t;
    using number_unsigned_t = ojson::number_unsigned_t;
    using number_float_t = ojson::number_float_t;
    using string_t = ojson::string_t;
    using binary_t = ojson::binary_t;

    ojson root;  // the month, its "entries" (when an array) left empty
    std::vector<EntryPtr> entries;
    std::optional<QString> entry_error;  // the first receipt that could not be taken
    std::string error;                   // the parser's message

    bool null() { return put(ojson(nullptr)); }
    bool boolean(bool v) { return put(ojson(v)); }
    bool number_integer(number_integer_t v) { return put(ojson(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(ojson(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(ojson(v)); }
    bool string(string_t& v) { return put(ojson(std::move(v))); }
    bool binary(binary_t& v) { return put(ojson::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(ojson::object()); }
    bool start_array(std::size_t) { return open(ojson::array()); }
    bool key(string_t& k) {
        // A repeated key replaces the earlier value, receipts included.
        if (stack_.size() == 1 && k == "entries") {
            entries.clear();
            entry_error.reset();
        }
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        error = ex.what();
        return false;
    }

private:
    // nullptr on the stack: the receipts array, whose elements go to finish().
    std::vector<ojson*> stack_;
    std::string key_;
    ojson element_;  // the receipt being read

    ojson* place(ojson&& v) {
        if (stack_.empty()) {
            root = std::move(v);
            return &root;
        }
        ojson* top = stack_.back();
        if (!top) {
            element_ = std::move(v);
            return &element_;
        }
        if (top->is_array()) {
            top->push_back(std::move(v));
            return &top->back();
        }
        ojson& slot = (*top)[key_];
        slot = std::move(v);
        return &slot;
    }
    bool put(ojson&& v) {
        ojson* at = place(std::move(v));
        if (at == &element_) finish();
        return true;
    }
    bool open(ojson&& container) {
        if (stack_.size() == 1 && container.is_array() && key_ == "entries" && stack_.back()->is_object()) {
            (*stack_.back())[key_] = ojson::array();
            stack_.push_back(nullptr);
            return true;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        const ojson* closed = stack_.back();
        stack_.pop_back();
        if (closed == &element_ && !stack_.empty() && !stack_.back()) finish();
        return true;
    }
    void finish() {
        if (!entry_error) {
            try {
                entries.push_back(std::make_shared<ReceiptEntry>(ReceiptEntry::from_dict(element_)));
            } catch (const LoadError& e) {
                entry_error = QString::fromUtf8(e.what());
                entries.clear();
            }
        }
        element_ = ojson();
    }
};

}  // namespace

std::shared_ptr<Project> Project::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw LoadError(path + QStringLiteral(": ") + file_reason(f, path));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) throw LoadError(path + QStringLiteral(": ") + file_reason(f, path));
    std::string parse_error;
    const auto json_text = json_text_to_parse(std::string_view(bytes.constData(), size_t(bytes.size())), &parse_error);
    if (!json_text) throw LoadError(QString::fromStdString(parse_error));
    MonthEvents events;
    try {
        if (!ojson::sax_parse(json_text->begin(), json_text->end(), &events)) throw LoadError(QString::fromStdString(events.error));
    } catch (const nlohmann::json::exception& e) {
        throw LoadError(QString::fromUtf8(e.what()));
    }
    const ojson& j = events.root;
    if (!j.is_object()) throw LoadError(QStringLiteral("Monatsdatei ist kein JSON-Objekt"));
    for (const char* key : {"year", "month", "output_dir"})
        if (!j.contains(key)) throw LoadError(QStringLiteral("Monatsdatei ohne \"%1\"").arg(QLatin1String(key)));

    auto p = std::make_shared<Project>();
    auto text = [&](const char* key) -> QString {
        auto it = j.find(key);
        return it == j.end() ? QString() : text_of(*it, key);
    };
    auto integer = [&](const char* key) -> int {
        const ojson& v = j.at(key);
        if (!v.is_number_integer()) bad_value(key);
        const auto n = v.get<long long>();
        if (n < INT_MIN || n > INT_MAX) bad_value(key);
        return int(n);
    };
    p->name = text("name");
    p->year = integer("year");
    p->month = integer("month");
    p->output_dir = text("output_dir");
    if (auto it = j.find("template_path"); it != j.end()) p->template_path = opt_text_of(*it, "template_path");
    p->created_at = text("created_at");
    p->updated_at = text("updated_at");
    p->closed_at = text("closed_at");
    if (auto it = j.find("entries"); it != j.end()) {
        if (!it->is_array()) bad_value("entries");
        if (events.entry_error) throw LoadError(*events.entry_error);
        p->entries = std::move(events.entries);
    }
    // A file as this program writes it is its own serialised form: the
    // receipts' saved forms are pieces of its bytes.
    Pieces pieces;
    pieces.reserve(p->entries.size());
    CompareSink compare{bytes.constData(), bytes.size()};
    MonthWriter(std::ref(compare), &pieces).write(*p);
    if (compare.whole()) {
        keep_pieces(*p, bytes, pieces);
        p->synced = record_of(*p, bytes.size(), std::nullopt);
    } else {
        qsizetype size = 0;
        MonthWriter([&size](std::string_view chunk) { size += qsizetype(chunk.size()); }, nullptr, true).write(*p);
        p->synced = record_of(*p, size, bytes);
    }
    return p;
}

EntryPtr Project::find_by_hash(const QString& file_hash) const {
    for (const EntryPtr& e : entries)
        if (e->file_hash == file_hash) return e;
    return nullptr;
}

// ---------------------------------------------------------------- hashes

QString file_sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw LoadError(path + QStringLiteral(": ") + file_reason(f, path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(65536, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(chunk.data(), chunk.size());
        if (n < 0) throw LoadError(path + QStringLiteral(": ") + file_reason(f, path));
        if (n == 0) break;
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

namespace {
QString resolved(const QString& path) {
    QFileInfo fi(path);
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}
}  // namespace

bool same_path(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    return resolved(a) == resolved(b);
}

DupeMap find_cross_month_dupes(const QString& projects_root, const QString& current_month_dir) {
    DupeMap out;
    QDir root(projects_root);
    if (projects_root.isEmpty() || !root.exists()) return out;
    const auto dirs = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& dir : dirs) {
        if (same_path(dir.filePath(), current_month_dir)) continue;
        const QString state = QDir(dir.filePath()).filePath(STATE_FILE_NAME);
        if (!QFileInfo(state).isFile()) continue;
        const auto bytes = read_file(state);
        if (!bytes) continue;
        const auto j = parse_json(std::string_view(bytes->constData(), size_t(bytes->size())));
        // A file that is no month file (wrong shape) counts like an unreadable one.
        if (!j || !j->is_object()) continue;
        const auto entries = j->find("entries");
        if (entries == j->end() || !entries->is_array()) continue;
        if (!std::all_of(entries->begin(), entries->end(), [](const ojson& e) { return e.is_object(); })) continue;
        QString label;
        if (auto n = j->find("name"); n != j->end() && n->is_string())
            label = QString::fromStdString(n->get_ref<const std::string&>());
        if (label.isEmpty()) label = dir.fileName();
        for (const ojson& e : *entries) {
            const auto h = e.find("file_hash");
            const auto s = e.find("status");
            if (h == e.end() || s == e.end() || !h->is_string() || !s->is_string()) continue;
            if (h->get_ref<const std::string&>().empty() || s->get_ref<const std::string&>() != "ok") continue;
            out.insert(QString::fromStdString(h->get_ref<const std::string&>()), label);
        }
    }
    return out;
}

QString resolved_path(const QString& path) { return resolved(path); }

// ---------------------------------------------------------------- sync record

namespace {
// True when the file at `path` holds exactly the `size` bytes that
// `produce` hands to its sink, read piece by piece beside them.
bool file_holds(const QString& path, qsizetype size, const std::function<void(const ByteSink&)>& produce) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != size) return false;
    QByteArray chunk;
    bool same = true;
    produce([&](std::string_view piece) {
        if (!same) return;
        chunk.resize(qsizetype(piece.size()));
        same = f.read(chunk.data(), chunk.size()) == chunk.size() &&
               std::memcmp(chunk.constData(), piece.data(), piece.size()) == 0;
    });
    char extra;
    return same && f.read(&extra, 1) == 0;
}

// True when the file at `path` holds what this month last read or wrote.
bool file_holds_record(const QString& path, const Project::SyncRecord& r) {
    if (r.file_bytes)
        return file_holds(path, r.file_bytes->size(), [&](const ByteSink& sink) { in_slices(*r.file_bytes, sink); });
    return file_holds(path, r.size, [&](const ByteSink& sink) { write_recorded(r, sink); });
}

}  // namespace

bool Project::unchanged_since_sync() const {
    if (!synced || !MonthHead::of(*this).same_but_folder(synced->head) || entries.size() != synced->forms.size())
        return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::shared_ptr<SavedEntryForm> now = entries[i]->saved_form();
        if (!now) {
            // Changed since its form was made, perhaps back to what was written.
            MonthWriter([](std::string_view) {}, nullptr, true).entry(*entries[i]);
            now = entries[i]->saved_form();
        }
        if (now != synced->forms[i] && (!now || now->bytes() != synced->forms[i]->bytes())) return false;
    }
    return true;
}

bool Project::file_changed_elsewhere() const {
    const QString path = state_file();
    return QFileInfo(path).isFile() && !(synced && file_holds_record(path, *synced));
}

QString Project::set_aside_foreign_file() const {
    if (!file_changed_elsewhere()) return {};
    const QString path = state_file();
    const QString aside = set_aside(path, QStringLiteral(".spesen_projekt.extern-"), QStringLiteral(".json"));
    if (aside.isEmpty()) throw WriteError(path, QStringLiteral("Die fremde Fassung kann nicht beiseitegelegt werden"));
    return aside;
}

}  // namespace belvaro
