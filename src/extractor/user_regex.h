#pragma once
// Patterns written by users (vendor rules) follow Python's `re` syntax. They are
// compiled here, with one translation and one set of options, so that detection
// and the settings page's validation always agree about a pattern.
#include <QRegularExpression>
#include <QString>

namespace belvaro::extractor {

// Backtracking budget of one search with a user pattern. A search that runs
// out of it ends without a match, so a pattern that backtracks without end
// (say "(a+)+$" on a long line) cannot hang the reading thread.
inline constexpr int USER_PATTERN_MATCH_LIMIT = 1'000'000;

// Rewrites the constructs that PCRE2 reads differently from Python:
// \Z (end of text only) -> \z, \uXXXX and \UXXXXXXXX -> \x{...},
// and the quantifiers {,n} / {,} -> {0,n} / {0,}. Everything else is kept.
QString translate_user_pattern(const QString& python_pattern);

// The compiled user pattern: translated, case-insensitive with Unicode case
// folding, Unicode meaning of \d \s \w \b, and the match limit as a
// (*LIMIT_MATCH=…) prefix that the pattern itself cannot lift. Check
// isValid(); errorString() is the reason.
QRegularExpression compile_user_pattern(const QString& python_pattern);

// Same as compile_user_pattern, from a process-wide cache keyed by the pattern
// text (invalid patterns are cached too and stay invalid). Safe on any thread.
QRegularExpression cached_user_pattern(const QString& python_pattern);

// True when the pattern occurs anywhere in `text`. An invalid pattern, and a
// search that hits the match limit, count as no match.
bool user_pattern_search(const QRegularExpression& re, const QString& text);

}  // namespace belvaro::extractor
