/*
 * Turns the messages between the program and a reader process into JSON and back. A request is an
 * object with one top-level key that names it ("settings", "known_hashes", "read", "page_sizes",
 * "render"), and the functions that parse requests take the value under that key, already
 * unwrapped. The functions that parse answers take the whole message and tell its kind by the keys
 * it holds. json_line makes the text line of either sort, while the pixels of a rendered page stay
 * outside the JSON, as the bytes encoded_rows packs. Malformed input is reported by exceptions, so
 * callers must be ready to catch them.
 */
#include "reader/protocol.h"

#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace belvaro::reader {

namespace {

// The number of fields of an aggregate: the most initialisers its braces take.
struct AnyField {
    // Declared without a body: it is named only inside a requires expression, which checks types
    // and never runs.
    template <typename T>
    operator T() const;
};
// Tries the braces with one more AnyField each time until they no longer compile. For a struct of
// two ints, one and two initialisers compile and three do not, so the answer is 2.
template <typename T, typename... Fields>
constexpr std::size_t field_count() {
    if constexpr (requires { T{Fields{}..., AnyField{}}; }) return field_count<T, Fields..., AnyField>();
    else return sizeof...(Fields);
}
static_assert(field_count<RecognitionSettings>() == SETTINGS_FIELDS.size(),
              "every field of RecognitionSettings needs its entry in SETTINGS_FIELDS");

[[noreturn]] void bad_setting(const char* key, const char* why) {
    throw std::invalid_argument(std::string(key) + ' ' + why);
}

const ojson& list_of(const ojson& v, const char* key) {
    if (!v.is_array()) bad_setting(key, "is no list");
    return v;
}

// The overloads of read_setting are picked by the type of the settings field, so a field of a new
// type needs an overload of its own before settings_from_json compiles. Those for lists append to
// `out` and rely on the caller having emptied it.
void read_setting(const ojson& v, const char* key, std::vector<VendorRule>& out) {
    for (const ojson& r : list_of(v, key)) {
        if (!r.is_object()) bad_setting(key, "holds a rule that is no object");
        out.push_back(r);
    }
}
void read_setting(const ojson& v, const char* key, QString& out) {
    if (!v.is_string()) bad_setting(key, "is no text");
    out = v.get<QString>();
}
void read_setting(const ojson& v, const char* key, QStringList& out) {
    for (const ojson& t : list_of(v, key)) {
        if (!t.is_string()) bad_setting(key, "holds a value that is no text");
        out << t.get<QString>();
    }
}
void read_setting(const ojson& v, const char* key, std::vector<double>& out) {
    // Whole numbers pass too: 8 is read as 8.0.
    for (const ojson& r : list_of(v, key)) {
        if (!r.is_number()) bad_setting(key, "holds a value that is no number");
        out.push_back(r.get<double>());
    }
}
void read_setting(const ojson& v, const char* key, int& out) {
    if (!v.is_number_integer()) bad_setting(key, "is no whole number");
    // Read wide first, so that 3000000000 is refused by the range check instead of being narrowed
    // to a wrong int.
    const auto n = v.get<long long>();
    if (n < INT_MIN || n > INT_MAX) bad_setting(key, "is out of range");
    out = int(n);
}

}  // namespace

ojson settings_to_json(const RecognitionSettings& s) {
    ojson j = ojson::object();
    for (const SettingsField& f : SETTINGS_FIELDS)
        std::visit([&](auto member) { j[f.key] = s.*member; }, f.member);
    return j;
}

// Each key of SETTINGS_FIELDS must be present, so a setting left out is an error and never falls
// back silently to its default. Keys not in the table are ignored. The result is returned only
// when all fields were read, so a failure leaves no half-filled settings behind.
RecognitionSettings settings_from_json(const ojson& j) {
    if (!j.is_object()) throw std::invalid_argument("settings are no object");
    RecognitionSettings s;
    for (const SettingsField& f : SETTINGS_FIELDS) {
        const auto it = j.find(f.key);
        if (it == j.end()) bad_setting(f.key, "is missing");
        std::visit(
            [&](auto member) {
                auto& field = s.*member;
                field = {};  // the parsed value, not added to the default
                read_setting(*it, f.key, field);
            },
            f.member);
    }
    return s;
}

ojson hashes_to_json(const DupeMap& hashes) {
    ojson j = ojson::object();
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it) j[it.key().toStdString()] = it.value();
    return j;
}

DupeMap hashes_from_json(const ojson& j) {
    if (!j.is_object()) throw std::invalid_argument("known_hashes is no object");
    DupeMap out;
    for (const auto& [hash, label] : j.items()) {
        if (!label.is_string()) throw std::invalid_argument("a month label is no text");
        out.insert(QString::fromStdString(hash), label.get<QString>());
    }
    return out;
}

// One message per line: dump is asked for no indentation and escapes line breaks inside strings,
// so the only line break is the one added at the end. Invalid UTF-8 is replaced rather than thrown
// on, so a damaged text cannot keep a message from being written.
std::string json_line(const ojson& message) {
    std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line += '\n';
    return line;
}

ojson settings_request(const RecognitionSettings& settings) { return ojson{{"settings", settings_to_json(settings)}}; }

ojson hashes_request(const DupeMap& hashes) { return ojson{{"known_hashes", hashes_to_json(hashes)}}; }

ojson read_request(const ReadRequest& request) {
    ojson r = ojson::object();
    r["path"] = request.path;
    r["year"] = request.target_month.first;
    r["month"] = request.target_month.second;
    r["base_currency"] = request.base_currency;
    return ojson{{"read", std::move(r)}};
}

// A missing key throws the JSON library's own exception, not std::invalid_argument; what the two
// share is std::exception.
ReadRequest read_request_from_json(const ojson& r) {
    if (!r.is_object()) throw std::invalid_argument("read is no object");
    ReadRequest request;
    request.path = r.at("path").get<QString>();
    const int year = r.at("year").get<int>();
    const int month = r.at("month").get<int>();
    request.target_month = {year, month};
    request.base_currency = r.at("base_currency").get<QString>();
    return request;
}

ojson ready_answer() { return ojson{{"ready", true}}; }

ojson hash_answer(const QString& file_hash) { return ojson{{"hash", file_hash}}; }

ojson page_answer(int page, int pages, const QString& text) {
    ojson j = ojson::object();
    j["page"] = page;
    j["pages"] = pages;
    j["text"] = text;
    return j;
}

ojson result_answer(const ReceiptEntry& entry, const extractor::ReadInfo& info) {
    ojson j = ojson::object();
    j["entry"] = entry.to_dict();
    j["pages"] = info.pages;
    j["used_ocr"] = info.used_ocr;
    return j;
}

// Only the key counts, not its value. This must be asked before read_answer, which has no kind for
// a ready message and would take it for a result.
bool is_ready_answer(const ojson& answer) { return answer.contains("ready"); }

// The order of the tests matters little, but the key does: a result also holds "pages", yet only a
// page report holds "page". Whatever has neither "hash" nor "page" is read as a result and throws
// when "entry" is missing.
Answer read_answer(const ojson& answer) {
    Answer out;
    if (answer.contains("hash")) {
        out.kind = Answer::Kind::Hash;
        out.file_hash = answer.at("hash").get<QString>();
    } else if (answer.contains("page")) {
        out.kind = Answer::Kind::Page;
        out.page = answer.at("page").get<int>();
        out.pages = answer.at("pages").get<int>();
        out.text = answer.at("text").get<QString>();
    } else {
        out.kind = Answer::Kind::Result;
        out.entry = std::make_shared<ReceiptEntry>(ReceiptEntry::from_dict(answer.at("entry")));
        out.info = extractor::ReadInfo{answer.at("pages").get<int>(), answer.at("used_ocr").get<bool>()};
    }
    return out;
}

ojson page_sizes_request(const QString& path) { return ojson{{"page_sizes", ojson{{"path", path}}}}; }

ojson render_request(const RenderRequest& request) {
    ojson r = ojson::object();
    r["path"] = request.path;
    r["page"] = request.page;
    r["scale"] = request.scale;
    return ojson{{"render", std::move(r)}};
}

QString page_sizes_request_from_json(const ojson& body) {
    if (!body.is_object()) throw std::invalid_argument("page_sizes is no object");
    return body.at("path").get<QString>();
}

RenderRequest render_request_from_json(const ojson& body) {
    if (!body.is_object()) throw std::invalid_argument("render is no object");
    return RenderRequest{body.at("path").get<QString>(), body.at("page").get<int>(), body.at("scale").get<double>()};
}

// Each page becomes a pair, width first: a page of 595 by 842 gives [595.0, 842.0].
// read_render_answer relies on that order.
ojson sizes_answer(const std::vector<QSizeF>& sizes) {
    ojson list = ojson::array();
    for (const QSizeF& s : sizes) list.push_back(ojson::array({s.width(), s.height()}));
    return ojson{{"sizes", std::move(list)}};
}

ojson image_answer(int width, int height, qint64 bytes) {
    return ojson{{"image", ojson{{"width", width}, {"height", height}, {"bytes", bytes}}}};
}

// Expects three bytes a pixel. Only the pixels of a row are taken, not the padding QImage may put
// after them: at a width of 5 that is 15 bytes of a 16-byte scan line. A row that is white
// throughout shrinks to its marker, so rows differ in length and can only be unpacked from the
// top, knowing the width.
QByteArray encoded_rows(const QImage& image) {
    const qsizetype row_bytes = qsizetype(image.width()) * 3;
    const QByteArray white(row_bytes, '\xff');
    QByteArray out;
    // Room for the markers alone, which is enough for a blank page; rows with pixels make the
    // array grow.
    out.reserve(image.height());
    for (int y = 0; y < image.height(); ++y) {
        const char* row = reinterpret_cast<const char*>(image.constScanLine(y));
        if (std::memcmp(row, white.constData(), std::size_t(row_bytes)) == 0) {
            out += WHITE_ROW;
        } else {
            out += PIXEL_ROW;
            out.append(row, row_bytes);
        }
    }
    return out;
}

ojson not_rendered_answer(const QString& text, bool too_costly) {
    return ojson{{"not_rendered", ojson{{"text", text}, {"too_costly", too_costly}}}};
}

// Only the members belonging to `kind` are filled; the others keep their defaults. An answer with
// neither "sizes" nor "image" must hold "not_rendered", or at() throws.
RenderAnswer read_render_answer(const ojson& answer) {
    RenderAnswer out;
    if (answer.contains("sizes")) {
        out.kind = RenderAnswer::Kind::Sizes;
        for (const ojson& s : answer.at("sizes")) out.sizes.emplace_back(s.at(0).get<double>(), s.at(1).get<double>());
    } else if (answer.contains("image")) {
        const ojson& image = answer.at("image");
        out.kind = RenderAnswer::Kind::Image;
        out.width = image.at("width").get<int>();
        out.height = image.at("height").get<int>();
        out.bytes = image.at("bytes").get<qint64>();
    } else {
        const ojson& failed = answer.at("not_rendered");
        out.kind = RenderAnswer::Kind::NotRendered;
        out.text = failed.at("text").get<QString>();
        out.too_costly = failed.at("too_costly").get<bool>();
    }
    return out;
}

}  // namespace belvaro::reader
