#pragma once
// nlohmann::json glue for Qt strings and the house dump style.
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace nlohmann {
template <>
struct adl_serializer<QString> {
    static void to_json(json& j, const QString& s) { j = s.toStdString(); }
    static void to_json(ordered_json& j, const QString& s) { j = s.toStdString(); }
    template <typename BasicJson>
    static void from_json(const BasicJson& j, QString& s) {
        s = QString::fromStdString(j.template get<std::string>());
    }
};
}  // namespace nlohmann

namespace belvaro {

using ojson = nlohmann::ordered_json;

// 2-space indent, non-ASCII kept, invalid UTF-8 replaced.
inline std::string dump_json(const ojson& j) {
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Parses text (a leading UTF-8 byte-order mark is accepted). On failure
// returns nullopt and sets `error` to the parser's message.
inline std::optional<ojson> parse_json(std::string_view text, std::string* error = nullptr) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    try {
        return ojson::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {  // parse_error, and out_of_range for 1e999
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace belvaro
