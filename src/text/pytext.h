#pragma once
// Text helpers with Python's str semantics, which the recognisers rely on:
// splitlines, strip, and lengths and cuts counted in code points (a character
// outside the Basic Multilingual Plane counts as one, not two UTF-16 units).
#include <QString>
#include <QStringList>

#include <vector>

namespace belvaro::text {

// Python's str.isspace() for one code point.
bool is_py_space(char32_t c);

// Python's str.splitlines(): splits at \n, \r, \r\n, \v, \f, \x1c, \x1d, \x1e,
// \x85, U+2028, U+2029; the line ends are dropped; no empty last line for a
// trailing line end.
QStringList splitlines(const QString& s);
// Where each line of splitlines(s) starts in `s` (UTF-16 index), one per line.
std::vector<qsizetype> splitline_starts(const QString& s);

// Python's str.strip() / lstrip() / rstrip() with no argument.
QString strip(const QString& s);
QString lstrip(const QString& s);
QString rstrip(const QString& s);

// Order of names as shown in lists: code-point order of the lower-cased text
// (never a locale's collation), for a stable sort.
bool name_less(const QString& a, const QString& b);

// Number of code points.
qsizetype cp_len(const QString& s);

// s[start:start+count] in code points (count < 0: to the end), clamped.
QString cp_mid(const QString& s, qsizetype start, qsizetype count = -1);
inline QString cp_left(const QString& s, qsizetype count) { return cp_mid(s, 0, count); }
// `count` code points of `s` from the UTF-16 index `utf16_start` (clamped).
QString cp_mid_at(const QString& s, qsizetype utf16_start, qsizetype count);

// Code point index of UTF-16 index `utf16_index` / UTF-16 index of a code point index.
qsizetype cp_index(const QString& s, qsizetype utf16_index);
qsizetype utf16_index(const QString& s, qsizetype cp_index);

// cp_index for many indexes of one text: each call goes on from where the
// one before stopped (a smaller index starts again from the beginning), so
// ascending indexes cost one pass over the text in all. Keeps a reference
// to `s`, which must outlive it unchanged.
class CodePointCounter {
public:
    explicit CodePointCounter(const QString& s) : s_(s) {}
    qsizetype cp_index(qsizetype utf16_index);

private:
    const QString& s_;
    qsizetype asked_ = 0;  // the last index asked for
    qsizetype u16_ = 0;    // where the count stopped
    qsizetype cp_ = 0;     // code points before u16_
};

}  // namespace belvaro::text
