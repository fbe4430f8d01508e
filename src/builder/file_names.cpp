/*
 * Fills a naming pattern with a receipt's date, number, vendor and gross by following Python's
 * format rules on text held as code points. make_filename collects the values and
 * fill_name_pattern runs a Filler over the pattern; each field's format becomes a Spec, which
 * format_integer or format_text applies, and numbers are laid out by layout_number. Failure takes
 * two ways: Refused ends in fill_name_pattern as nullopt and leads to the default pattern, while
 * PatternError passes through to the caller. No state is kept between calls, and the setting is
 * read anew for each name.
 */
#include "builder/file_names.h"

#include "config.h"
#include "money.h"
#include "report/booking.h"

#include <QChar>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>

namespace belvaro::builder {

namespace {

using U32 = std::u32string;

// Widths and precisions above this give the fixed form: no file name can be
// that long, and the text would only use up memory.
constexpr long long MAX_WIDTH = 10000;

// A refused pattern (Python's KeyError or ValueError): the fixed form.
struct Refused {};

// Widths and precisions count code points, as in Python; in UTF-16 a character outside the basic
// plane would count as two and could be cut in half.
U32 u32(const QString& s) {
    const QList<uint> ucs = s.toUcs4();
    return U32(ucs.begin(), ucs.end());
}

// Widens char by char, so it is right for ASCII only; its callers pass number text from
// std::to_chars.
U32 u32(const std::string& ascii) { return U32(ascii.begin(), ascii.end()); }

QString qstr(const U32& s) { return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size())); }

bool is_align(char32_t c) { return c == U'<' || c == U'>' || c == U'=' || c == U'^'; }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Digits from `i` on as a number; -1 when there are none.
long long read_integer(const U32& s, size_t& i) {
    // Starting at -1 keeps "no digits" apart from a written 0. The limit is tested after each
    // digit, so the value cannot overflow however many digits the pattern holds.
    long long v = -1;
    while (i < s.size() && is_digit(s[i])) {
        v = (v < 0 ? 0 : v) * 10 + (s[i] - U'0');
        if (v > MAX_WIDTH) throw Refused{};
        ++i;
    }
    return v;
}

// One parsed field format. -1 in width and precision and 0 in the character members mean "not
// given", which the format functions tell apart from a written value.
struct Spec {
    char32_t fill = U' ';
    char32_t align = 0;  // 0: the value's default
    char32_t sign = 0;
    bool no_neg_0 = false;
    bool alt = false;
    long long width = -1;
    char32_t grouping = 0;
    long long precision = -1;
    char32_t type = 0;
};

// Python's parse of a field's format (the text after ":"); `number` selects the zero flag's
// alignment ("=" for numbers, the left alignment of texts).
Spec parse_spec(const U32& s, bool number) {
    Spec sp;
    size_t i = 0;
    const size_t n = s.size();
    bool fill_given = false, align_given = false;
    // The second character is tested first because an alignment character may itself be the fill:
    // "<<8" fills with "<", and "*>8" fills with "*" and aligns right.
    if (n >= 2 && is_align(s[1])) {
        sp.fill = s[0];
        sp.align = s[1];
        fill_given = align_given = true;
        i = 2;
    } else if (n >= 1 && is_align(s[0])) {
        sp.align = s[0];
        align_given = true;
        i = 1;
    }
    if (i < n && (s[i] == U'+' || s[i] == U'-' || s[i] == U' ')) sp.sign = s[i++];
    if (i < n && s[i] == U'z') {
        sp.no_neg_0 = true;
        ++i;
    }
    if (i < n && s[i] == U'#') {
        sp.alt = true;
        ++i;
    }
    // "03d" for a number gives fill "0", alignment "=" and width 3. After an explicit fill the
    // zero is left for the width, so "*>05" reads as width 5; after a bare alignment, as in "<05",
    // it sets only the fill.
    if (!fill_given && i < n && s[i] == U'0') {
        sp.fill = U'0';
        if (!align_given && number) sp.align = U'=';
        ++i;
    }
    sp.width = read_integer(s, i);
    if (i < n && (s[i] == U',' || s[i] == U'_')) {
        sp.grouping = s[i++];
        if (i < n && (s[i] == U',' || s[i] == U'_')) throw Refused{};  // both separators
    }
    if (i < n && s[i] == U'.') {
        ++i;
        sp.precision = read_integer(s, i);
        if (sp.precision < 0) throw Refused{};  // missing precision
    }
    // i never passes n, so the unsigned difference cannot wrap. At most one character may be left,
    // the type code.
    if (n - i > 1) throw Refused{};  // invalid format specifier
    if (i < n) sp.type = s[i];
    return sp;
}

// A missing width (-1) is never above the length, so the body comes back as it is; text is never
// cut here. When centring, the odd character goes to the right: 3 characters in width 6 get 1
// before and 2 after. "=" does not arrive here, since format_text refuses it and layout_number
// handles it itself.
U32 pad(const U32& body, const Spec& sp, char32_t default_align) {
    const long long len = static_cast<long long>(body.size());
    if (sp.width <= len) return body;
    const size_t fill = static_cast<size_t>(sp.width - len);
    switch (sp.align ? sp.align : default_align) {
    case U'<':
        return body + U32(fill, sp.fill);
    case U'^':
        return U32(fill / 2, sp.fill) + body + U32(fill - fill / 2, sp.fill);
    default:
        return U32(fill, sp.fill) + body;
    }
}

// Options that only suit numbers are refused. The text is cut before it is padded: "8.3" makes
// "Muster" into "Mus" and five blanks.
U32 format_text(const U32& value, const Spec& sp) {
    if (sp.sign || sp.no_neg_0 || sp.alt || sp.align == U'=' || sp.grouping) throw Refused{};
    if (sp.type != 0 && sp.type != U's') throw Refused{};
    U32 body = value;
    // The length test matters: resize on a shorter text would lengthen it with null characters.
    if (sp.precision >= 0 && static_cast<size_t>(sp.precision) < body.size()) body.resize(static_cast<size_t>(sp.precision));
    return pad(body, sp, U'<');
}

// Python's digit grouping: separators every `every` digits from the right,
// and, for zero padding, zeros (and separators) up to `min_width`.
U32 group_digits(const U32& digits, char32_t sep, int every, long long min_width) {
    // Works from the last digit to the first, one group per round: "1234567" in threes becomes
    // "1,234,567". With "42" and min_width 7 the first group is filled to "042" and a group of
    // zeros follows, giving "000,042".
    U32 out;  // built reversed
    long long remaining = static_cast<long long>(digits.size());
    size_t pos = digits.size();
    bool use_sep = false;
    for (;;) {
        // The group takes at least one digit, so that a separator never stands in front. "42" with
        // min_width 4 therefore becomes "0,042", one character wider than asked.
        const long long l = std::min<long long>(every, std::max<long long>(std::max(remaining, min_width), 1));
        const long long zeros = std::max<long long>(0, l - remaining);
        const long long chars = std::max<long long>(0, std::min(remaining, l));
        if (use_sep) out += sep;
        for (long long k = 0; k < chars; ++k) out += digits[--pos];
        out += U32(static_cast<size_t>(zeros), U'0');
        use_sep = true;
        min_width -= l;
        remaining -= chars;
        if (remaining <= 0 && min_width <= 0) break;
        // The separator of the next group uses up one character of the width. It is deducted after
        // the exit test because the last group has none.
        min_width -= 1;
    }
    return U32(out.rbegin(), out.rend());
}

// Sign, prefix, integer digits and the rest laid out as Python lays out a
// number: grouping, zero padding through "=", alignment.
U32 layout_number(bool negative, const U32& prefix, const U32& digits, const U32& rest, const Spec& sp, int every) {
    U32 sign;
    if (negative) sign = U"-";
    else if (sp.sign == U'+') sign = U"+";
    else if (sp.sign == U' ') sign = U" ";
    U32 grouped = digits;
    if (sp.grouping) {
        // Only zero padding is grouped along with the digits; sign, prefix and rest are taken off
        // the width first. -1234 with "010," leaves 9 characters, "0,001,234", and gives
        // "-0,001,234". Other fills are added after grouping, without separators.
        long long min_width = 0;
        if (sp.fill == U'0' && sp.align == U'=' && sp.width > 0)
            min_width = sp.width - static_cast<long long>(sign.size() + prefix.size() + rest.size());
        grouped = group_digits(digits, sp.grouping, every, min_width);
    }
    const U32 lead = sign + prefix, body = grouped + rest;
    // "=" puts the fill between the sign or prefix and the digits: -7 with "05d" gives "-0007",
    // where right alignment with zeros would give "000-7".
    if ((sp.align ? sp.align : U'>') == U'=') {
        const long long len = static_cast<long long>(lead.size() + body.size());
        if (sp.width > len) return lead + U32(static_cast<size_t>(sp.width - len), sp.fill) + body;
        return lead + body;
    }
    return pad(lead + body, sp, U'>');
}

// std::to_chars ignores the locale, so the decimal separator is a point on every system;
// format_float relies on that when it searches for ".".
std::string to_chars_text(double v, std::chars_format fmt, int precision) {
    std::string buf(static_cast<size_t>(precision) + 400, '\0');  // 309 integer digits at most
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, fmt, precision);
    if (r.ec != std::errc()) throw Refused{};
    buf.resize(static_cast<size_t>(r.ptr - buf.data()));
    return buf;
}

// The number formatted as a float of Python's types e, f, g and % (and
// their capitals).
U32 format_float(double v, const Spec& sp) {
    // Reached from format_integer for the types e, f, g and %, in either case. The number is first
    // written as plain text, then split so that layout_number can group and pad it.
    char32_t type = sp.type;
    int p = sp.precision < 0 ? 6 : static_cast<int>(sp.precision);
    std::string s;
    std::string tail;
    // The percent sign is held back in `tail` until the digits are done: 7 with ".1%" is formatted
    // as 700.0 and ends as "700.0%".
    if (type == U'%') {
        v *= 100.0;
        type = U'f';
        tail = "%";
    }
    const char t = static_cast<char>(type | 0x20);  // lower case
    if (t == 'f') {
        s = to_chars_text(v, std::chars_format::fixed, p);
        if (sp.alt && p == 0) s += '.';
    } else if (t == 'e') {
        s = to_chars_text(v, std::chars_format::scientific, p);
        if (sp.alt && p == 0) s.insert(s.find('e'), ".");
    } else {
        // For g the precision counts significant digits, and 0 is treated as 1; this also keeps p
        // - 1 below from going negative.
        if (p == 0) p = 1;
        if (!sp.alt) {
            s = to_chars_text(v, std::chars_format::general, p);
        } else {
            // %#g: the digits of the precision kept, always a point.
            const std::string sci = to_chars_text(v, std::chars_format::scientific, p - 1);
            // The exponent is read after rounding, since rounding can raise it. With p = 6, 7 has
            // exponent 0 and becomes "7.00000", while 1234567 has exponent 6 and stays
            // "1.23457e+06".
            const int exp = std::atoi(sci.c_str() + sci.find('e') + 1);
            if (exp >= -4 && exp < p) {
                s = to_chars_text(v, std::chars_format::fixed, p - 1 - exp);
                if (s.find('.') == std::string::npos) s += '.';
            } else {
                s = sci;
                if (s.find('.') == std::string::npos) s.insert(s.find('e'), ".");
            }
        }
    }
    if (type == U'E' || type == U'F' || type == U'G')
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    // Only the leading digits may get separators. Point, decimals, exponent and percent sign go
    // into `rest`, which layout_number appends untouched.
    const size_t cut = s.find_first_not_of("0123456789");
    const std::string digits = s.substr(0, cut);
    const std::string rest = (cut == std::string::npos ? std::string() : s.substr(cut)) + tail;
    return layout_number(negative, {}, u32(digits), u32(rest), sp, 3);
}

// Checks which options suit the type before formatting. The float types leave first because they
// alone accept a precision and "z"; for the others, as in "{nr:.2d}", these refuse the whole
// pattern.
U32 format_integer(long long v, const Spec& sp) {
    const char32_t type = sp.type ? sp.type : U'd';
    switch (type) {
    case U'e': case U'E': case U'f': case U'F': case U'g': case U'G': case U'%':
        return format_float(static_cast<double>(v), sp);
    // Binary, octal and hexadecimal digits may be grouped with "_" only, and then in fours instead
    // of threes (see the last line).
    case U'b': case U'o': case U'x': case U'X':
        if (sp.grouping == U',') throw Refused{};
        break;
    case U'd':
        break;
    case U'c': case U'n':
        if (sp.grouping) throw Refused{};
        break;
    default:
        throw Refused{};  // a text type code, or none Python knows
    }
    if (sp.precision >= 0 || sp.no_neg_0) throw Refused{};
    if (type == U'c') {
        if (sp.sign || sp.alt) throw Refused{};
        if (v < 0 || v > 0x10FFFF) throw Refused{};
        return layout_number(false, {}, U32(1, static_cast<char32_t>(v)), {}, sp, 3);
    }
    int base = 10;
    U32 prefix;
    if (type == U'b') base = 2, prefix = U"0b";
    else if (type == U'o') base = 8, prefix = U"0o";
    else if (type == U'x') base = 16, prefix = U"0x";
    else if (type == U'X') base = 16, prefix = U"0X";
    if (!sp.alt) prefix.clear();
    const bool negative = v < 0;
    // Negating as unsigned also works for the smallest long long, whose positive value does not
    // fit the signed type.
    unsigned long long mag = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // Base 2 needs the most room, 64 digits for a 64-bit value, so the conversion cannot run out
    // of space.
    char buf[80];
    const auto r = std::to_chars(buf, buf + sizeof buf, mag, base);
    std::string digits(buf, r.ptr);
    if (type == U'X')
        for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return layout_number(negative, prefix, u32(digits), {}, sp, base == 10 ? 3 : 4);
}

// Expands one pattern. The values are converted to code points once, and the original pattern is
// kept for the text of PatternError.
class Filler {
public:
    Filler(const QString& pattern, const NameValues& v)
        : pattern_(pattern), date_(u32(v.date)), vendor_(u32(v.vendor)), brutto_(u32(v.brutto)), nr_(v.nr) {}

    // Python's str.format over the text, nested field formats included.
    U32 fill(const U32& s, int depth) {
        // `depth` limits nesting. The pattern itself runs at 2 and a field inside a format at 1,
        // so "{nr:{nr}d}" works (nr 7 gives the format "7d"), but a third level arrives with 0 and
        // is refused.
        if (depth <= 0) throw Refused{};  // field formats nested too deep
        U32 out;
        size_t i = 0;
        const size_t n = s.size();
        while (i < n) {
            const char32_t c = s[i];
            if (c != U'{' && c != U'}') {
                out += c;
                ++i;
                continue;
            }
            if (i + 1 < n && s[i + 1] == c) {  // "{{" or "}}"
                out += c;
                i += 2;
                continue;
            }
            if (c == U'}' || i + 1 >= n) throw Refused{};  // a single brace
            i = field(s, i + 1, depth, out);
        }
        return out;
    }

private:
    // The field starting after its "{" at `i`; returns the index after its "}".
    size_t field(const U32& s, size_t i, int depth, U32& out) {
        // Finds the end of the name, then the optional conversion, then the format, and leaves the
        // evaluation to finish. The end must be the field's own closing brace, as fill continues
        // from the returned index.
        const size_t n = s.size();
        const size_t name_start = i;
        char32_t c = 0;
        bool reaches = false;  // "." or "[" after the name
        for (; i < n; ++i) {
            c = s[i];
            if (c == U'{') throw Refused{};
            if (c == U'[') {
                reaches = true;
                while (i + 1 < n && s[i + 1] != U']') ++i;
                if (i + 1 < n) ++i;
                continue;
            }
            if (c == U'.') reaches = true;
            if (c == U'}' || c == U':' || c == U'!') break;
        }
        if (i >= n) throw Refused{};  // no closing brace
        const U32 name = s.substr(name_start, i - name_start);
        ++i;
        bool converts = false;
        U32 spec;
        if (c == U'!' || c == U':') {
            if (c == U'!') {
                if (i >= n) throw Refused{};
                converts = true;
                ++i;  // the conversion character
                if (i < n) {
                    const char32_t after = s[i++];
                    // A conversion is refused in finish and not here, so that "{0!r}" still raises
                    // PatternError for its position number.
                    if (after == U'}') return finish(name, reaches, converts, spec, depth, out, i);
                    if (after != U':') throw Refused{};
                }
            }
            const size_t spec_start = i;
            // Counts braces so that the format of "{nr:{nr}d}" ends at the last brace, not at the
            // one closing the inner field.
            int level = 1;
            for (; i < n; ++i) {
                if (s[i] == U'{') ++level;
                else if (s[i] == U'}' && --level == 0) break;
            }
            if (i >= n) throw Refused{};  // unmatched "{" in the field's format
            spec = s.substr(spec_start, i - spec_start);
            ++i;
        }
        return finish(name, reaches, converts, spec, depth, out, i);
    }

    size_t finish(const U32& name, bool reaches, bool converts, const U32& spec, int depth, U32& out, size_t next) {
        // The value is looked up first: a missing name or a position number
        // fails before anything the field goes on to ask.
        const size_t head = name.find_first_of(U".[");
        const U32 arg = name.substr(0, head);
        // An empty name stays positional because the loop does not run, so "{}" and "{:d}" are
        // treated like "{0}". Only the part before "." or "[" counts: "{0[1]}" is positional too.
        bool positional = true;
        for (char32_t ch : arg) positional = positional && is_digit(ch);
        if (positional) throw PatternError(pattern_, qstr(name));
        const int which = arg == U"date" ? 0 : arg == U"nr" ? 1 : arg == U"vendor" ? 2 : arg == U"brutto" ? 3 : -1;
        if (which < 0 || reaches || converts) throw Refused{};
        // Inner fields are filled before the format is parsed, because their text may supply any
        // part of it, such as the width.
        const U32 expanded = spec.find(U'{') == U32::npos ? spec : fill(spec, depth - 1);
        if (which == 1) out += format_integer(nr_, parse_spec(expanded, true));
        else out += format_text(which == 0 ? date_ : which == 2 ? vendor_ : brutto_, parse_spec(expanded, false));
        return next;
    }

    QString pattern_;
    U32 date_, vendor_, brutto_;
    long long nr_;
};

// A missing or invalid date gives "unbekannt". Month and day are padded to two digits, so dated
// names sort by day as plain text.
QString date_part(const ReceiptEntry& entry) {
    const auto d = entry.date();
    if (!d || !d->date.isValid()) return QStringLiteral("unbekannt");
    return QStringLiteral("%1-%2-%3")
        .arg(d->date.year(), 4, 10, QLatin1Char('0'))
        .arg(d->date.month(), 2, 10, QLatin1Char('0'))
        .arg(d->date.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace

QString _safe(const QString& s, int max_len) { return report::_safe(s, max_len); }

bool is_usable_file_name(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // Tested on the filled name, not the pattern, since a control character can also come from a
    // value, for instance through "{nr:c}" with a small number.
    for (char32_t c : name.toUcs4())
        if (c == U'/' || c == U'\\' || QChar::category(c) == QChar::Other_Control) return false;
    return true;
}

// Catches Refused only; PatternError goes on to the caller.
std::optional<QString> fill_name_pattern(const QString& pattern, const NameValues& values) {
    try {
        Filler f(pattern, values);
        return qstr(f.fill(u32(pattern), 2));
    } catch (const Refused&) {
        return std::nullopt;
    }
}

QString make_filename(const ReceiptEntry& entry, int nr) {
    NameValues v;
    v.date = date_part(entry);
    v.nr = nr;
    // The replacement is chosen before _safe runs, so it depends on the vendor as entered, not on
    // what _safe makes of it.
    v.vendor = _safe(entry.vendor.isEmpty() ? QStringLiteral("Unbekannt") : entry.vendor);
    v.brutto = fixed_text_q(entry.brutto, 2);
    QString pattern = get_config().filename_template;
    if (pattern.isEmpty()) pattern = DEFAULT_FILENAME_TEMPLATE;
    const auto filled = fill_name_pattern(pattern, v);
    // A pattern can be filled without error and still be unusable: "{vendor}/{nr}" contains a
    // slash and falls back too. No extension is added here, so a pattern without ".pdf" gives a
    // name without it.
    if (filled && is_usable_file_name(*filled)) return *filled;
    // The result can be dereferenced because the default pattern uses only known names and a
    // format valid for nr; a change to that pattern must keep this true. The width in "03d" is a
    // minimum: 7 gives "007", 1000 stays "1000".
    return *fill_name_pattern(DEFAULT_FILENAME_TEMPLATE, v);
}

}  // namespace belvaro::builder
