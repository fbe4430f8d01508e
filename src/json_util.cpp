#include "json_util.h"

namespace belvaro {

std::optional<std::size_t> json_too_deep(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;  // the escaped character never ends the string
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
        case '"': in_string = true; break;
        case '[':
        case '{':
            if (++depth > max_depth) return i;
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> json_text_to_parse(std::string_view text, std::string* error) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    // Up to the first error the parser reads strings and brackets as the scan
    // does, so it never nests deeper than the scan has counted.
    if (const auto at = json_too_deep(text)) {
        if (error)
            *error = "nesting deeper than " + std::to_string(JSON_MAX_DEPTH) + " levels at byte " +
                     std::to_string(*at + 1);
        return std::nullopt;
    }
    return text;
}

std::optional<ojson> parse_json(std::string_view raw, std::string* error, const ojson::parser_callback_t& callback) {
    const auto text = json_text_to_parse(raw, error);
    if (!text) return std::nullopt;
    try {
        return ojson::parse(text->begin(), text->end(), callback);
    } catch (const nlohmann::json::exception& e) {  // parse_error, and out_of_range for 1e999
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace belvaro
