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
    write_month(*p, std::ref(compare), &pieces);
    if (compare.whole()) {
        keep_pieces(*p, bytes, pieces);
        p->synced = record_of(*p, bytes.size(), std::nullopt);
    } else {
        qsizetype size = 0;
        write_month(*p, [&size](std::string_view chunk) { size += qsizetype(chunk.size()); }, nullptr, true);
        p->synced = record_of(*p, size, bytes);
    }
    return p;
}

}  // namespace belvaro
