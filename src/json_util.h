#pragma once
// nlohmann::json glue for Qt strings and the house dump style.
#include <QString>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// The deepest nesting of arrays and objects accepted in a file we read. Our
// own files nest five levels at most; the limit keeps every later walk over a
// parsed value (copies, dumps, clean-ups) far from the end of the stack.
inline constexpr int JSON_MAX_DEPTH = 64;

// One pass over the bytes, without recursion: the offset of the first "[" or
// "{" that opens a level deeper than `max_depth`, else nullopt. Brackets in
// strings do not count. The text need not be valid JSON.
std::optional<std::size_t> json_too_deep(std::string_view text, int max_depth = JSON_MAX_DEPTH);

// What parse_json hands to the parser: `text` without a leading UTF-8
// byte-order mark; nullopt (and `error` set to parse_json's message) when it
// nests deeper than JSON_MAX_DEPTH. For readers that parse in events.
std::optional<std::string_view> json_text_to_parse(std::string_view text, std::string* error = nullptr);

// Every JSON file is read through this (or json_text_to_parse and events). Parses text (a leading UTF-8
// byte-order mark is accepted) whose nesting stays within JSON_MAX_DEPTH;
// deeper text is refused like any malformed one. On failure returns nullopt
// and sets `error` to the message. `callback` is handed to the parser as it is.
std::optional<ojson> parse_json(std::string_view text, std::string* error = nullptr,
                                const ojson::parser_callback_t& callback = nullptr);

}  // namespace belvaro
