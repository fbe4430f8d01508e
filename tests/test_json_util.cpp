/*
 * Checks that parse_json refuses text nested deeper than JSON_MAX_DEPTH, that json_too_deep finds
 * where a limit is passed, and that a callback and error texts reach the caller.
 */
#include "json_util.h"

#include <gtest/gtest.h>

#include <string>

namespace belvaro {
namespace {

// Alternates objects and lists from the outside in and closes them in reverse: nested(3) gives
// {"k":[{"k":1}]}.
std::string nested(int levels, const std::string& inner = "1") {
    std::string s;
    for (int i = 0; i < levels; ++i) s += (i % 2 ? "[" : "{\"k\":");
    s += inner;
    for (int i = levels - 1; i >= 0; --i) s += (i % 2 ? "]" : "}");
    return s;
}

TEST(JsonParse, NestingLimit) {
    struct Case {
        const char* what;
        std::string text;
        bool parses;
    };
    // Brackets inside strings must not count, so the end of a string has to be found correctly.
    // After an escaped backslash the quote does close it, and the outer list then makes
    // JSON_MAX_DEPTH + 1 levels.
    const Case cases[] = {
        {"at the limit", nested(JSON_MAX_DEPTH), true},
        {"one level over", nested(JSON_MAX_DEPTH + 1), false},
        {"hostile depth", nested(100000), false},
        {"unclosed brackets only", std::string(200000, '['), false},
        {"brackets inside a string", "{\"k\":\"" + std::string(500, '[') + "\"}", true},
        {"escaped quote keeps the string open", "[\"\\\"" + std::string(500, '{') + "\"]", true},
        {"escaped backslash ends before the quote", "[\"\\\\\"," + nested(JSON_MAX_DEPTH) + "]", false},
        {"byte-order mark", "\xEF\xBB\xBF" + nested(3), true},
        {"many shallow siblings", "[" + [] {
             std::string s;
             for (int i = 0; i < 1000; ++i) s += (i ? ",[[]]" : "[[]]");
             return s;
         }() + "]", true},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto j = parse_json(c.text, &error);
        EXPECT_EQ(j.has_value(), c.parses) << c.what << ": " << error;
        if (!c.parses && c.text.size() > 1000) {
            // Unclosed brackets are a syntax error too; this word shows that depth was the reason.
            EXPECT_NE(error.find("nesting"), std::string::npos) << c.what;
        }
    }
}

TEST(JsonParse, TooDeepNamesTheOffendingBracket) {
    // The result is the byte offset of the first bracket beyond the limit: here the third, at 2.
    EXPECT_EQ(json_too_deep("[[[1]]]", 2), std::size_t(2));
    // Closing a bracket gives its level back, so siblings do not add up.
    EXPECT_EQ(json_too_deep("[[1],[2]]", 2), std::nullopt);
    EXPECT_EQ(json_too_deep("{\"a\":[{}]}", 3), std::nullopt);
    EXPECT_EQ(json_too_deep("{\"a\":[{\"b\":[]}]}", 3), std::size_t(11));
}

TEST(JsonParse, CallbackSeesEveryKeyAndErrorsComeBack) {
    std::vector<std::string> keys;
    const auto j = parse_json("{\"a\":1,\"b\":{\"c\":2},\"a\":3}", nullptr,
                              [&keys](int depth, nlohmann::json::parse_event_t event, ojson& v) {
                                  // Depth 1 is the outermost object, so "c" is left out, while the
                                  // repeated "a" is reported twice.
                                  if (depth == 1 && event == nlohmann::json::parse_event_t::key)
                                      keys.push_back(v.get<std::string>());
                                  return true;
                              });
    ASSERT_TRUE(j);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a"}));

    std::string error;
    EXPECT_FALSE(parse_json("{\"a\":", &error));
    EXPECT_NE(error.find("parse error"), std::string::npos) << error;
    // Too large for a double: refused, not read as infinity.
    EXPECT_FALSE(parse_json("[1e999]", &error));
}

}  // namespace
}  // namespace belvaro
