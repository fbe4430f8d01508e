#include "extractor/dates.h"

#include <gtest/gtest.h>

namespace belvaro::extractor {
namespace {

struct DateCase {
    const char* text;
    std::optional<TargetMonth> target;
    std::optional<ReceiptDate> expected;
};

ReceiptDate d(int day, int month, int year, int hour = 0, int minute = 0) {
    return {QDate(year, month, day), QTime(hour, minute)};
}

std::string show(const std::optional<ReceiptDate>& r) {
    if (!r) return "absent";
    return (r->date.toString(Qt::ISODate) + QLatin1Char(' ') + r->time.toString(QStringLiteral("HH:mm"))).toStdString();
}

TEST(Dates, FindDateTimeCases) {
    // The time 25 and 26 characters after the end of the date (written out:
    // GCC 12 at -O3 reports a false -Warray-bounds for short strings joined with +).
    const char* const near = "03.05.2026 xxxxxxxxxxxxxxxxxxxxxxx 12:30";
    const char* const far = "03.05.2026 xxxxxxxxxxxxxxxxxxxxxxxx 12:30";
    // 25 characters after the date, one of them outside the BMP (two UTF-16 units).
    const char* const emoji = "03.05.2026 \xF0\x9F\x98\x80xxxxxxxxxxxxxxxxxxxxxx 12:30";

    const std::vector<DateCase> cases = {
        // every date form, no time
        {"14.05.2026", {}, d(14, 5, 2026)},
        {"14/05/26", {}, d(14, 5, 2026)},
        {"14-05-2026", {}, d(14, 5, 2026)},
        {"14,05.2026", {}, d(14, 5, 2026)},
        {"14 . 05 . 2026", {}, d(14, 5, 2026)},
        {"2026-05-14", {}, d(14, 5, 2026)},
        {"14. Mai 2026", {}, d(14, 5, 2026)},
        {"14Mai2026", {}, d(14, 5, 2026)},
        {"May 14, 2026", {}, d(14, 5, 2026)},
        {"14. M\xC3\xA4rz 2026", {}, d(14, 3, 2026)},
        {"3.Sept.2026", {}, d(3, 9, 2026)},
        {"3. juillet 2026", {}, d(3, 7, 2026)},
        // eight digits before a time; date fused with a time
        {"14052026 13:48", {}, d(14, 5, 2026, 13, 48)},
        {"14/05/2610:03", {}, d(14, 5, 2026)},
        // times
        {"Datum 14.05.2026\nZeit 13:45", {}, d(14, 5, 2026, 13, 45)},
        {"14.05.2026 14:05", {}, d(14, 5, 2026, 14, 5)},
        {"14/05/2026 10:03:22", {}, d(14, 5, 2026, 10, 3)},
        {"14.05.2026 09;15", {}, d(14, 5, 2026, 9, 15)},
        {"1.5.26 9:05", {}, d(1, 5, 2026, 9, 5)},
        {"14.05.2026 12.30", {}, d(14, 5, 2026)},
        {"14.05.2026 12.30 Kasse 13:45", {}, d(14, 5, 2026, 12, 30)},
        {"14.05.2026 15.05.2026 12:30", {}, d(14, 5, 2026, 15, 5)},
        {"Datum 14.05.26 Zeit 25:10", {}, d(14, 5, 2026)},
        {"14.05.2026 9:5", {}, d(14, 5, 2026)},
        {"14.05.2026 00:00", {}, d(14, 5, 2026)},
        // the 40-character window
        {near, {}, d(3, 5, 2026, 12, 30)},
        {far, {}, d(3, 5, 2026)},
        {emoji, {}, d(3, 5, 2026, 12, 30)},
        // impossible dates and the year range
        {"31.02.2026", {}, std::nullopt},
        {"29.02.2026", {}, std::nullopt},
        {"14.05.2019", {}, std::nullopt},
        {"14.05.36", {}, std::nullopt},
        {"29.02.2028", {}, d(29, 2, 2028)},
        {"14.05.35", {}, d(14, 5, 2035)},
        // month names that are not keys, month-first forms, commas
        {"14 Maerz 2026", {}, std::nullopt},
        {"Juin 3, 2026", {}, std::nullopt},
        {"14 May, 2026", {}, std::nullopt},
        // ties and counts
        {"Datum 2026-05-14 Lieferung 15.05.2026", {}, d(15, 5, 2026)},
        {"15.05.2026 x 14.05.2026 y 14.05.2026", {}, d(14, 5, 2026)},
        // target month
        {"14.04.2026 Zeit 12:30 und 03.05.2026", {}, d(14, 4, 2026, 12, 30)},
        {"14.04.2026 Zeit 12:30 und 03.05.2026", TargetMonth{2026, 6}, d(14, 4, 2026, 12, 30)},
        {"14.04.2026 Zeit 12:30 und 03.05.2026", TargetMonth{2026, 5}, d(3, 5, 2026)},
        // nothing to find
        {"", {}, std::nullopt},
        {"Kassenbon ohne Ziffern", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = find_date_time(QString::fromUtf8(c.text), c.target);
        EXPECT_EQ(show(got), show(c.expected)) << "text: " << c.text;
    }
}

TEST(Dates, EachFormYieldsOneCandidateAtItsPosition) {
    for (const char* text : {"14.05.2026", "14/05/26", "14-05-2026", "14,05.2026", "14 . 05 . 2026", "2026-05-14",
                             "14. Mai 2026", "14Mai2026", "May 14, 2026"}) {
        const auto all = all_dates(QStringLiteral("Beleg ") + QString::fromUtf8(text));
        ASSERT_EQ(all.size(), 1u) << text;
        EXPECT_EQ(all[0], (DateCandidate{QDate(2026, 5, 14), 6})) << text;
    }
    // Positions count code points: the emoji before the date is one character.
    const auto all = all_dates(QString::fromUtf8("\xF0\x9F\x98\x80 14.05.2026"));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].position, 2);
}

TEST(Dates, CodePointPositionsAcrossPassesAndWindows) {
    const QString e = QString::fromUtf8("\U0001F4B3");
    // The ISO date stands between the two numeric ones; its pass comes later.
    const auto all = all_dates(e + " 15.05.2026 " + e + " 2026-05-14 " + e + " 16.05.2026");
    const std::vector<DateCandidate> expected = {
        {QDate(2026, 5, 15), 2}, {QDate(2026, 5, 16), 28}, {QDate(2026, 5, 14), 15}};
    EXPECT_EQ(all, expected);
    // The time window is 40 characters, not 40 UTF-16 units: 25 characters
    // outside the Basic Multilingual Plane between date and time still fit.
    EXPECT_EQ(show(find_date_time(e + e + "03.05.2026" + e.repeated(25) + "12:30")),
              show(ReceiptDate{QDate(2026, 5, 3), QTime(12, 30)}));
    EXPECT_EQ(show(find_date_time(e + e + "03.05.2026" + e.repeated(26) + "12:30")),
              show(ReceiptDate{QDate(2026, 5, 3), QTime(0, 0)}));
}

TEST(Dates, CandidatesKeepPassOrderAndRepeats) {
    const auto all = all_dates(QStringLiteral("2026-05-14 und 15.05.2026 und 15.05.2026"));
    const std::vector<DateCandidate> expected = {
        {QDate(2026, 5, 15), 15}, {QDate(2026, 5, 15), 30}, {QDate(2026, 5, 14), 0}};
    EXPECT_EQ(all, expected);
}

}  // namespace
}  // namespace belvaro::extractor
