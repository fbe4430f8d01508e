/*
 * Cuts, trims, orders and measures QString text by code points, although QString stores UTF-16
 * units. One line walker feeds both the list of lines and the list of line starts, so the two
 * agree entry for entry. The counting functions step over a high surrogate followed by a low one
 * as a single character, and count a lone surrogate as one too. Cuts by code point first turn the
 * start into a UTF-16 index, then walk on from there.
 */
#include "text/pytext.h"

#include <algorithm>

namespace belvaro::text {

bool is_py_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
        case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return false;
    }
}

namespace {
// Narrower than is_py_space: 0x1F, space and tab are whitespace but end no line.
bool is_line_break(char16_t c) {
    switch (c) {
        case u'\n': case u'\r': case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E:
        case 0x85: case 0x2028: case 0x2029:
            return true;
        default:
            return false;
    }
}
}  // namespace

// Calls fn(start, length) for each line of `s` as splitlines cuts it.
template <typename Fn>
void each_line(const QString& s, Fn&& fn) {
    const qsizetype n = s.size();
    qsizetype start = 0, i = 0;
    while (i < n) {
        const char16_t c = s.at(i).unicode();
        if (is_line_break(c)) {
            fn(start, i - start);
            // Takes \r\n as one break: "a\r\nb" gives (0, 1) and (3, 1), with no empty line
            // between.
            if (c == u'\r' && i + 1 < n && s.at(i + 1) == QLatin1Char('\n')) ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) fn(start, n - start);
}

QStringList splitlines(const QString& s) {
    QStringList out;
    each_line(s, [&](qsizetype start, qsizetype length) { out.append(s.mid(start, length)); });
    return out;
}

std::vector<qsizetype> splitline_starts(const QString& s) {
    std::vector<qsizetype> out;
    each_line(s, [&](qsizetype start, qsizetype) { out.push_back(start); });
    return out;
}

// All Python space characters lie in the BMP, so UTF-16 units can be tested directly.
QString lstrip(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && is_py_space(s.at(i).unicode())) ++i;
    return s.mid(i);
}

QString rstrip(const QString& s) {
    qsizetype j = s.size();
    while (j > 0 && is_py_space(s.at(j - 1).unicode())) --j;
    return s.left(j);
}

QString strip(const QString& s) { return lstrip(rstrip(s)); }

// Compares UCS-4 because in UTF-16 order surrogates (from 0xD800) would sort before U+E000 to
// U+FFFF.
bool name_less(const QString& a, const QString& b) { return a.toLower().toUcs4() < b.toLower().toUcs4(); }

qsizetype cp_len(const QString& s) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

// A cp of 0 or below gives 0, one past the end gives s.size().
qsizetype utf16_index(const QString& s, qsizetype cp) {
    qsizetype i = 0, k = 0;
    while (i < s.size() && k < cp) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ++i;
        ++i;
        ++k;
    }
    return i;
}

qsizetype cp_index(const QString& s, qsizetype u16) { return CodePointCounter(s).cp_index(u16); }

qsizetype CodePointCounter::cp_index(qsizetype u16) {
    // Compares with asked_, not u16_, which stands one past an index inside a surrogate pair;
    // asking that index again then needs no recount.
    if (u16 < asked_) u16_ = cp_ = 0;
    asked_ = u16;
    // An index inside a pair counts the whole pair: with a pair at 0, index 1 gives 1.
    while (u16_ < s_.size() && u16_ < u16) {
        if (s_.at(u16_).isHighSurrogate() && u16_ + 1 < s_.size() && s_.at(u16_ + 1).isLowSurrogate()) ++u16_;
        ++u16_;
        ++cp_;
    }
    return cp_;
}

QString cp_mid_at(const QString& s, qsizetype utf16_start, qsizetype count) {
    const qsizetype a = std::clamp<qsizetype>(utf16_start, 0, s.size());
    qsizetype b = a;
    for (qsizetype k = 0; b < s.size() && k < count; ++k) {
        if (s.at(b).isHighSurrogate() && b + 1 < s.size() && s.at(b + 1).isLowSurrogate()) ++b;
        ++b;
    }
    return s.mid(a, b - a);
}

QString cp_mid(const QString& s, qsizetype start, qsizetype count) {
    // The count is not shortened: start -2 with count 3 gives the first three code points.
    if (start < 0) start = 0;
    const qsizetype a = utf16_index(s, start);
    // Handled here because cp_mid_at returns an empty string for a negative count.
    if (count < 0) return s.mid(a);
    return cp_mid_at(s, a, count);
}

}  // namespace belvaro::text
