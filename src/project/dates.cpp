/*
 * Turns receipt dates between their stored text and LocalTime. Parsing moves one position through
 * the text with two small readers, each stepping on only when it succeeds, and a full check of the
 * calendar date and clock time comes last. Formatting is the shorter way back and writes nothing
 * finer than minutes.
 */
#include "project.h"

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

// ---------------------------------------------------------------- dates

namespace {

// Digits only in ASCII: a receipt date never holds other scripts' digits.
bool take_number(const QString& s, qsizetype& pos, int width, int& out) {
    // Testing the length first keeps s[pos + i] in range; on failure pos and out stay as they
    // were.
    if (pos + width > s.size()) return false;
    int v = 0;
    for (int i = 0; i < width; ++i) {
        QChar c = s[pos + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
    }
    pos += width;
    out = v;
    return true;
}

bool take_char(const QString& s, qsizetype& pos, char c) {
    if (pos >= s.size() || s[pos] != QLatin1Char(c)) return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<LocalTime> parse_receipt_date(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QString& s = text;
    qsizetype pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    if (!take_number(s, pos, 4, y) || !take_char(s, pos, '-') || !take_number(s, pos, 2, mo) ||
        !take_char(s, pos, '-') || !take_number(s, pos, 2, d))
        return std::nullopt;
    // A date alone is midnight (read in place: this runs for every receipt of a month).
    const bool with_time = pos < s.size();
    if (with_time && (!take_char(s, pos, 'T') || !take_number(s, pos, 2, h) || !take_char(s, pos, ':') ||
                      !take_number(s, pos, 2, mi)))
        return std::nullopt;
    // Seconds are optional, and a fraction can only follow seconds: "2024-03-05T14:30" ends here,
    // while "2024-03-05T14:30.5" fails on the missing colon.
    if (with_time && pos < s.size()) {
        if (!take_char(s, pos, ':') || !take_number(s, pos, 2, sec)) return std::nullopt;
        if (pos < s.size()) {
            if (!take_char(s, pos, '.')) return std::nullopt;
            // 1 to 6 fraction digits; only milliseconds are kept.
            const qsizetype start = pos;
            int digit = 0;
            // Digits four to six are consumed but not added, so ".123456" gives 123 without
            // rounding. A seventh digit stays unread and fails the end test below.
            while (pos < s.size() && pos - start < 6 && take_number(s, pos, 1, digit))
                if (pos - start <= 3) ms = ms * 10 + digit;
            const qsizetype n = pos - start;
            if (n == 0 || pos != s.size()) return std::nullopt;
            // Scales short fractions to milliseconds: ".5" has n = 1, so 5 is multiplied by ten
            // twice and becomes 500.
            for (qsizetype i = n; i < 3; ++i) ms *= 10;
        }
    }
    QDate date(y, mo, d);
    // The readers check digits only, so values such as 2023-02-30 or 25:00 are refused here.
    if (y < 1 || !date.isValid() || !QTime::isValid(h, mi, sec, ms)) return std::nullopt;
    return LocalTime{date, QTime(h, mi, sec, ms)};
}

QString format_receipt_date(const LocalTime& when) {
    const QString day = when.date.toString(QStringLiteral("yyyy-MM-dd"));
    const QTime& t = when.time;
    // Midnight stands for "no time given", matching how the parser reads a bare date. Seconds are
    // not written: 14:30:45 comes out as T14:30.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return day;
    return day + QLatin1Char('T') + t.toString(QStringLiteral("HH:mm"));
}

}  // namespace belvaro
