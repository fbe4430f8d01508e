/*
 * Checks how a month and its receipts are read, written and compared, by running them against real
 * files in temporary folders. Expected bytes come from a golden file or from a JSON tree built
 * here, so that the fast writer under test is compared with a slower, independent route. Stamps
 * and the names of kept versions depend on the clock, which tests needing a fixed time replace
 * through the shared g_now. The remaining tests are tables of inputs and results for amounts,
 * dates and refused JSON, and checks of the file digest and of the search for receipts already
 * booked in other months.
 */
#include "errors.h"
#include "files.h"
#include "project.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace belvaro {

namespace {

// An unreadable file yields a marker text, so a comparison fails with a readable message instead
// of dereferencing an empty optional.
QByteArray bytes_of(const QString& path) { return read_file(path).value_or("<missing>"); }

// The golden month file with its output_dir pointing at `dir`.
QByteArray golden_for(const QString& dir) {
    // The golden file cannot know the temporary folder, so it carries a marker where output_dir
    // goes. The check below does not stop the test, but names the real cause when the later
    // comparisons fail.
    QByteArray text = bytes_of(QStringLiteral(BELVARO_TEST_DATA "/project_golden.json"));
    EXPECT_TRUE(text.startsWith('{')) << "golden file missing";
    // The path is dumped as a JSON string so that characters needing an escape are written as they
    // would be in the month file. The marker already stands between quotes, so mid(1) and
    // chopped(1) take off the pair the dump adds: "/tmp/a" with its quotes becomes /tmp/a.
    return text.replace("@DIR@", QByteArray::fromStdString(ojson(dir.toStdString()).dump()).mid(1).chopped(1));
}

// A clock the tests step by hand.
LocalTime g_now{QDate(2026, 10, 31), QTime(17, 5, 9)};
// A plain function, because the clock hook is given a function pointer and a capturing lambda
// would not convert to one. It reads g_now at the time of the call, so a test that changes g_now
// moves the clock at once.
LocalTime fake_now() { return g_now; }

// Installs the stepped clock for one scope. The time is set before the hook, so the first reading
// already gives the wanted moment, and the destructor takes the hook out even when a failed ASSERT
// leaves the test early. Two of these must not overlap, since they share g_now and the one hook.
struct FakeClock {
    explicit FakeClock(QDate d, QTime t) {
        g_now = {d, t};
        set_clock_for_tests(&fake_now);
    }
    ~FakeClock() { set_clock_for_tests(nullptr); }
};

// A month in memory with no receipts and its stamps still at their defaults. Nothing is written
// here, so the folder need not exist yet; several tests rely on that to watch a save create it or
// fail to.
ProjectPtr month_in(const QString& dir) {
    auto p = std::make_shared<Project>();
    p->name = QStringLiteral("Oktober 2026");
    p->year = 2026;
    p->month = 10;
    p->output_dir = dir;
    return p;
}

// Loads the golden file, spot-checks values that are easy to lose (umlauts, a missing template, a
// receipt without a date) and then demands the same bytes back. A changed key order, number format
// or indent in the writer fails here.
TEST(ProjectFile, GoldenFileRoundTripsByteForByte) {
    QTemporaryDir dir;
    const QByteArray golden = golden_for(dir.path());
    const QString state = QDir(dir.path()).filePath(STATE_FILE_NAME);
    write_direct(state, golden);

    auto p = Project::load(state);
    // ASSERT and not EXPECT, because the lines below index the three receipts.
    ASSERT_EQ(p->entries.size(), 3u);
    EXPECT_EQ(p->name, QStringLiteral("März 2026"));
    EXPECT_EQ(p->output_dir, dir.path());
    EXPECT_FALSE(p->template_path.has_value());
    EXPECT_EQ(p->entries[0]->splits, (std::vector<VatPart>{{64.5, 8.1}, {10.0, 2.6}}));
    EXPECT_DOUBLE_EQ(p->entries[1]->booked_gross(), 94.25);
    EXPECT_FALSE(p->entries[2]->date_iso.has_value());
    EXPECT_EQ(p->entries[2]->vendor, QStringLiteral("Café Zürich – Bäckerei"));

    // The stamps are part of the compared bytes, so the save used here is the one that leaves them
    // as they were loaded.
    p->save_without_touch();
    EXPECT_EQ(bytes_of(state), golden);
    EXPECT_EQ(p->to_json_bytes(), golden);
}

// The month file as the JSON tree of the month dumps it.
QByteArray tree_dump(const Project& p) {
    // Keys go in by the order the file has them, which matters because the results are compared
    // byte for byte. A field added to the month file has to be added here at the same place.
    ojson j = ojson::object();
    j["name"] = p.name;
    j["year"] = p.year;
    j["month"] = p.month;
    j["output_dir"] = p.output_dir;
    // Both branches are made ojson because a string and nullptr have no common type. A month
    // without a template still has the key, with the value null.
    j["template_path"] = p.template_path ? ojson(*p.template_path) : ojson(nullptr);
    j["created_at"] = p.created_at;
    j["updated_at"] = p.updated_at;
    j["closed_at"] = p.closed_at;
    ojson list = ojson::array();
    for (const EntryPtr& e : p.entries) list.push_back(e->to_dict());
    j["entries"] = std::move(list);
    return QByteArray::fromStdString(dump_json(j));
}

// Holds the direct writer, the comparison without writing and the saved file to one expected text,
// for an empty month, one with awkward values and one of several megabytes.
TEST(ProjectFile, WrittenBytesEqualTheDumpOfTheMonthsTree) {
    QTemporaryDir dir;
    // Gathers what a JSON writer can get wrong: the characters with short escapes, other control
    // characters, text of two to four UTF-8 bytes, and separators that look like blanks. The lone
    // surrogate 0xD800 is half a pair and has no valid UTF-8 form, so both routes must treat it
    // alike.
    const QString odd = QString::fromUtf8("\"Zitat\" \\ Pfad\b\f\n\r\t \x01\x1f\x7f Zürich € 🧾 ") + QChar(0xD800) +
                        QStringLiteral(" \u00A0\u2028 Ende");
    auto full = std::make_shared<ReceiptEntry>(odd);
    full->file_hash = QStringLiteral("ab").repeated(32);
    full->source_filename = odd;
    full->date_iso = QStringLiteral("2026-10-05T14:30");
    full->vendor = odd;
    // In binary this sum is 0.30000000000000004, not 0.3, so a writer that rounds to fewer digits
    // is caught.
    full->brutto = 0.1 + 0.2;
    full->mwst_rate = -1;
    // Extremes of the number format: a huge value, a zero with a sign, the smallest positive
    // double, a whole number above 2^53, a value with no exact binary form and one small enough
    // for an exponent. Whole numbers such as 3.0 must also match the dump.
    full->splits = {{1e300, 8.1}, {-0.0, 5e-324}, {123456789012345678.0, 2.675}, {3.0, 1e-7}};
    full->category = odd;
    full->account = QStringLiteral("6640");
    full->currency = QStringLiteral("EUR");
    full->fx_rate = 0.9412345678901234;
    full->vat_source = QStringLiteral("text");
    full->vat_note = odd;
    full->fx_manual = true;
    full->kind = QStringLiteral("fee");
    full->linked_to = odd;
    full->note = odd;
    full->status = QStringLiteral("selbst erfunden");
    full->review_reasons = {odd, QString()};
    full->warnings = {QStringLiteral("eine")};
    full->user_edited = true;
    full->raw_text = odd.repeated(3);
    auto plain = std::make_shared<ReceiptEntry>(QStringLiteral("/b.pdf"));  // every field at its default

    auto month = month_in(dir.path());
    month->template_path = odd;
    month->created_at = QStringLiteral("2026-10-01T08:00:00");
    month->closed_at = QStringLiteral("2026-11-02T09:00:00");
    month->entries = {full, plain};
    // Several write chunks, a number of each kind per receipt.
    auto big = month_in(dir.filePath("gross"));
    for (int i = 0; i < 3000; ++i) {
        // A copy of the full receipt, so the changes below do not reach the one held by the
        // smaller month.
        auto e = std::make_shared<ReceiptEntry>(*full);
        // Sevenths mostly need the full run of digits, while the rate below is a whole number, so
        // both shapes of number turn up at many positions in the output.
        e->brutto = i / 7.0;
        e->mwst_rate = double(i);
        e->raw_text = odd + QString::number(i);
        big->entries.push_back(e);
    }
    struct Case {
        const char* what;
        ProjectPtr month;
    };
    // The first two months share a folder, so the second save replaces the file of the first. The
    // third has a folder of its own, which its save has to create.
    for (const Case& c : {Case{"no receipts", month_in(dir.path())}, Case{"every kind of field", month},
                          Case{"beyond one chunk", big}}) {
        SCOPED_TRACE(c.what);
        const QByteArray expected = tree_dump(*c.month);
        EXPECT_EQ(c.month->to_json_bytes(), expected);
        EXPECT_TRUE(c.month->serialises_as(expected));
        QByteArray changed = expected;
        // The middle byte becomes x, or y if it was x already, so the text surely differs while
        // its length stays the same. The two checks after it cover the other cases: a text that is
        // one byte short and one that has a byte too many.
        changed[changed.size() / 2] = changed[changed.size() / 2] == 'x' ? 'y' : 'x';
        EXPECT_FALSE(c.month->serialises_as(changed));
        EXPECT_FALSE(c.month->serialises_as(expected.chopped(1)));
        EXPECT_FALSE(c.month->serialises_as(expected + ' '));
        c.month->save_without_touch();
        EXPECT_EQ(bytes_of(c.month->state_file()), expected);
        EXPECT_TRUE(c.month->unchanged_since_sync());
    }
    // 2 << 20 is 2,097,152 bytes. This guards the test itself: were the receipts to shrink, the
    // large case might no longer reach past one chunk.
    EXPECT_GT(big->to_json_bytes().size(), 2 << 20);
}

// Two passes over thirteen edits, 26 rounds in all. Each round edits one receipt, saves, puts the
// receipt back and saves again, so the next round starts from the same content and the edits do
// not add up.
TEST(ProjectFile, EveryKindOfEditAfterALoadOrASaveIsWrittenAndSeen) {
    // Receipts unchanged since the last read or write go out as the bytes
    // kept then; each of these edits of a kept receipt must still reach the
    // file and count as a change.
    QTemporaryDir dir;
    auto month = month_in(dir.path());
    // Enough receipts for several write chunks; the one edited lies beyond the first.
    for (int i = 0; i < 1500; ++i) {
        auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/%1.pdf").arg(i));
        e->vendor = QStringLiteral("Bäckerei");
        // Pure bulk: the 1200 receipts before the edited one bring at least 600,000 characters of
        // raw text.
        e->raw_text = QString(500, QLatin1Char('x'));
        // Gives days 01 to 09. The edited receipt has i = 1200, and 1200 % 9 + 1 is 4, so its date
        // is 2026-10-04 and the edit that sets the last digit to 9 changes it. An index whose day
        // is already 09 would make that edit a no-op.
        e->date_iso = QStringLiteral("2026-10-0%1").arg(i % 9 + 1);
        e->splits = {{10.0, 8.1}, {2.5, 2.6}};
        e->review_reasons = {QStringLiteral("Datum prüfen")};
        month->entries.push_back(e);
    }
    month->save_without_touch();
    struct Edit {
        const char* what;
        void (*apply)(ReceiptEntry&);
    };
    // Several edits write through a reference into a string or list, where no setter could note
    // the change, so it has to be found by comparing values. The zero with a sign is the trap in
    // that comparison: -0.0 == 0.0 is true, yet the two are written differently.
    const Edit edits[] = {
        {"text assigned", [](ReceiptEntry& e) { e.note = QStringLiteral("Notiz"); }},
        {"text changed in place", [](ReceiptEntry& e) { e.vendor[0] = QLatin1Char('W'); }},
        {"text appended to", [](ReceiptEntry& e) { e.raw_text.append(QStringLiteral("mehr")); }},
        {"date taken away", [](ReceiptEntry& e) { e.date_iso.reset(); }},
        {"date changed in place", [](ReceiptEntry& e) { (*e.date_iso)[9] = QLatin1Char('9'); }},
        {"gross", [](ReceiptEntry& e) { e.brutto = 12.35; }},
        {"zero with a sign", [](ReceiptEntry& e) { e.brutto = -0.0; }},
        {"split amount", [](ReceiptEntry& e) { e.splits[1].amount = 2.55; }},
        {"split taken away", [](ReceiptEntry& e) { e.splits.pop_back(); }},
        {"reason added", [](ReceiptEntry& e) { e.review_reasons << QStringLiteral("Betrag prüfen"); }},
        {"reason changed in place", [](ReceiptEntry& e) { e.review_reasons[0][0] = QLatin1Char('d'); }},
        {"flag", [](ReceiptEntry& e) { e.user_edited = !e.user_edited; }},
        {"whole receipt replaced", [](ReceiptEntry& e) { e = ReceiptEntry(QStringLiteral("/neu.pdf")); }},
    };
    for (const bool reloaded : {false, true}) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(edit.what) + (reloaded ? ", after a load" : ", after a save"));
            // In the second pass the kept bytes come from reading the file and not from writing
            // it. The load replaces the month and its receipts, so the reference to the receipt
            // must be taken after it.
            if (reloaded) month = Project::load(month->state_file());
            EXPECT_TRUE(month->unchanged_since_sync());
            ReceiptEntry& e = *month->entries[1200];
            const ReceiptEntry before = e;
            edit.apply(e);
            // Guards the table: an edit that leaves the stored form alone would make the checks
            // below meaningless.
            ASSERT_NE(dump_json(e.to_dict()), dump_json(before.to_dict())) << "the edit changes nothing";
            EXPECT_FALSE(month->unchanged_since_sync());
            // The month differs from the file, but the file is still what this month last read or
            // wrote. An edit in memory must not be mistaken for a change made on disk by someone
            // else.
            EXPECT_TRUE(month->set_aside_foreign_file().isEmpty());
            month->save_without_touch();
            EXPECT_EQ(bytes_of(month->state_file()), tree_dump(*month));
            EXPECT_TRUE(month->unchanged_since_sync());
            EXPECT_TRUE(month->set_aside_foreign_file().isEmpty());
            // Undone, the receipt is what the file held before the save.
            e = before;
            // The file now holds the edited receipt, so going back to the old values is a change
            // too. What counts is the file's present content, not what the receipt once was.
            EXPECT_FALSE(month->unchanged_since_sync());
            // Brings the file back to the state before the edit, which the next round, and a
            // reload in it, starts from.
            month->save_without_touch();
        }
    }
    // A file changed elsewhere is still told from the one this month wrote.
    QByteArray other = bytes_of(month->state_file());
    // Replaces the vendor in the bytes behind the month's back. The month itself is unedited, so
    // the difference can come from the file alone and a non-empty result is expected.
    other.replace("Bäckerei", "Baeckerei");
    write_direct(month->state_file(), other);
    EXPECT_FALSE(month->set_aside_foreign_file().isEmpty());
}

TEST(ProjectFile, OldCategoryNameComesBackMigrated) {
    QTemporaryDir dir;
    const QByteArray golden = golden_for(dir.path());
    const QString state = QDir(dir.path()).filePath(STATE_FILE_NAME);
    // The replacement works in place, so it is done on a copy; the untouched golden bytes are
    // needed for the last comparison. The quotes in the pattern keep it to whole string values.
    write_direct(state, QByteArray(golden).replace("\"Verpflegung\"", "\"Verflegung\""));

    auto p = Project::load(state);
    EXPECT_EQ(p->entries[0]->category, QStringLiteral("Verpflegung"));
    p->save_without_touch();
    EXPECT_EQ(bytes_of(state), golden);
}

TEST(ReceiptEntry, BookedPartsAndGross) {
    // One row of input and the expected result. The first group of fields goes into the receipt,
    // while parts and gross are what booked_parts() and booked_gross() must return.
    struct Case {
        const char* what;
        double brutto, rate;
        std::vector<VatPart> splits;
        const char* currency;
        double fx;
        std::vector<VatPart> parts;
        double gross;
    };
    // Splits replace brutto: 64.5 + 10.0 gives 74.5 although brutto says 80. The rate counts once
    // a currency is set: 100 × 0.9425 = 94.25. A VAT rate of -1 without splits is booked at 0.
    // Rounding to cents looks at the exact binary value: 10.125 is a true tie and goes to the even
    // 10.12, 10.375 to 10.38, while 2.675 is stored slightly below the half and gives 2.67. The
    // sum is rounded as well, so 0.1 + 0.2 yields 0.3.
    const Case cases[] = {
        {"base currency", 100.0, 8.1, {}, "", 1.0, {{100.0, 8.1}}, 100.0},
        {"no currency ignores fx_rate", 100.0, 8.1, {}, "", 0.5, {{100.0, 8.1}}, 100.0},
        {"EUR at 0.9425", 100.0, 8.1, {}, "EUR", 0.9425, {{94.25, 8.1}}, 94.25},
        {"EUR at rate 0", 100.0, 8.1, {}, "EUR", 0.0, {{0.0, 8.1}}, 0.0},
        {"several rates without splits", 50.0, -1.0, {}, "", 1.0, {{50.0, 0.0}}, 50.0},
        {"splits win, brutto plays no part", 80.0, 8.1, {{64.5, 8.1}, {10.0, 2.6}}, "", 1.0,
         {{64.5, 8.1}, {10.0, 2.6}}, 74.5},
        {"splits in a foreign currency", 0.0, -1.0, {{10.0, 8.1}, {20.0, 2.6}}, "EUR", 0.5,
         {{5.0, 8.1}, {10.0, 2.6}}, 15.0},
        {"0.1 + 0.2", 0.0, -1.0, {{0.1, 8.1}, {0.2, 8.1}}, "", 1.0, {{0.1, 8.1}, {0.2, 8.1}}, 0.3},
        {"tie to even down", 10.125, 8.1, {}, "", 1.0, {{10.12, 8.1}}, 10.12},
        {"tie to even up", 10.375, 8.1, {}, "", 1.0, {{10.38, 8.1}}, 10.38},
        {"binary below the half", 2.675, 8.1, {}, "", 1.0, {{2.67, 8.1}}, 2.67},
        {"binary above the half", 12.345, 8.1, {}, "", 1.0, {{12.35, 8.1}}, 12.35},
        {"credit note", -10.125, 8.1, {}, "", 1.0, {{-10.12, 8.1}}, -10.12},
        {"card fee", 2.5, 0.0, {}, "", 1.0, {{2.5, 0.0}}, 2.5},
    };
    for (const Case& c : cases) {
        ReceiptEntry e(QStringLiteral("/x.pdf"));
        e.brutto = c.brutto;
        e.mwst_rate = c.rate;
        e.splits = c.splits;
        e.currency = QString::fromLatin1(c.currency);
        e.fx_rate = c.fx;
        EXPECT_EQ(e.booked_parts(), c.parts) << c.what;
        EXPECT_EQ(e.booked_gross(), c.gross) << c.what;  // exact: the cent value, not a near miss
    }
}

TEST(ReceiptEntry, DateReadingAndWriting) {
    // For a text that is refused, date and time stay empty and are not compared.
    struct Read {
        const char* text;
        bool ok;
        QDate date;
        QTime time;
    };
    // Accepted are a date alone or with hours and minutes, then optional seconds and a fraction.
    // Digits beyond milliseconds are cut: .5 reads as 500 ms and .123456 as 123 ms. Refused are a
    // blank instead of the T, a zone letter, hour 24, a bare point after the seconds, a month of
    // one digit and days that do not exist, such as 30 February.
    const Read reads[] = {
        {"2026-10-05", true, QDate(2026, 10, 5), QTime(0, 0)},
        {"2026-10-05T14:30", true, QDate(2026, 10, 5), QTime(14, 30)},
        {"2026-10-05T14:30:45", true, QDate(2026, 10, 5), QTime(14, 30, 45)},
        {"2026-10-05T14:30:45.5", true, QDate(2026, 10, 5), QTime(14, 30, 45, 500)},
        {"2026-10-05T14:30:45.123456", true, QDate(2026, 10, 5), QTime(14, 30, 45, 123)},
        {"", false, {}, {}},
        {"05.10.2026", false, {}, {}},
        {"2026-10-05 14:30", false, {}, {}},
        {"2026-02-30", false, {}, {}},
        {"2026-10-05T24:00", false, {}, {}},
        {"2026-10-05T14:30:45.", false, {}, {}},
        {"2026-10-05T14", false, {}, {}},
        {"2026-10-05T14:30Z", false, {}, {}},
        {"2026-1-05", false, {}, {}},
    };
    for (const Read& r : reads) {
        ReceiptEntry e(QStringLiteral("/x.pdf"));
        e.date_iso = QString::fromLatin1(r.text);
        auto d = e.date();
        // Stops the test on a mismatch, because the lines below dereference the result.
        ASSERT_EQ(d.has_value(), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(d->date, r.date) << r.text;
            EXPECT_EQ(d->time, r.time) << r.text;
        }
        // Runs for the refused texts as well: a date that cannot be read stays in the receipt as
        // it was and is not dropped or tidied.
        EXPECT_EQ(*e.date_iso, QString::fromLatin1(r.text)) << "reading must not change the text";
    }
    // A receipt with no date text at all gives the same answer as one with an empty or unreadable
    // text.
    ReceiptEntry none(QStringLiteral("/x.pdf"));
    EXPECT_FALSE(none.date().has_value());

    struct Write {
        QTime time;
        const char* stored;
    };
    // Seconds are not stored: 14:30:45 becomes T14:30. Midnight is written as the date alone, and
    // half a second past it still counts as midnight, but 00:00:30 does not and keeps its T00:00.
    const Write writes[] = {{QTime(0, 0), "2026-10-05"},
                            {QTime(14, 30, 45), "2026-10-05T14:30"},
                            {QTime(0, 0, 30), "2026-10-05T00:00"},
                            {QTime(0, 0, 0, 500), "2026-10-05"}};
    for (const Write& w : writes) {
        ReceiptEntry e(QStringLiteral("/x.pdf"));
        e.set_date(LocalTime{QDate(2026, 10, 5), w.time});
        EXPECT_EQ(e.date_iso, std::optional<QString>(QString::fromLatin1(w.stored))) << w.stored;
    }
    ReceiptEntry e(QStringLiteral("/x.pdf"));
    e.date_iso = QStringLiteral("2026-10-05");
    e.set_date(std::nullopt);
    EXPECT_FALSE(e.date_iso.has_value());
    // Without a date the key stays in the dictionary with the value null, as the fixed set of keys
    // requires.
    EXPECT_TRUE(e.to_dict()["date_iso"].is_null());
}

TEST(ReceiptEntry, NonexistentLocalTimeReadsBackAsWritten) {
    // 02:30 on the night summer time starts does not exist in Zurich; a
    // receipt date has no time zone and must come back unchanged.
    const char* old = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer getenv returned. From here on
    // the pointer just tells whether TZ was set, so that an unset variable can be unset again and
    // is not left empty.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Zurich", 1);
    // Makes the C library take up the new zone; changing the variable alone need not affect
    // local-time functions that have already read it.
    tzset();
    ReceiptEntry e(QStringLiteral("/x.pdf"));
    e.date_iso = QStringLiteral("2026-03-29T02:30");
    auto d = e.date();
    ASSERT_TRUE(d.has_value());
    // In Zurich the clock jumps from 02:00 to 03:00 that night. A conversion through local time
    // would have to move 02:30 to some other time, so getting it back shows that none takes place.
    EXPECT_EQ(d->time, QTime(2, 30));
    e.set_date(d);
    EXPECT_EQ(*e.date_iso, QStringLiteral("2026-03-29T02:30"));
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

// What a receipt read from JSON may leave out, what it may hold and what makes it refused,
// followed by the way back through to_dict.
TEST(ReceiptEntry, FromDictRules) {
    // The path is the one key a receipt cannot do without; the others take their defaults when
    // absent.
    ojson only_path = {{"source_path", "/a.pdf"}};
    EXPECT_EQ(ReceiptEntry::from_dict(only_path), ReceiptEntry(QStringLiteral("/a.pdf")));

    // An unknown status is kept as text and not refused or replaced. The split amount is the JSON
    // integer 10 here, which must be accepted as 10.0.
    ojson odd = {{"source_path", "/a.pdf"}, {"status", "weird"}, {"splits", {{10, 8.1}}}};
    auto e = ReceiptEntry::from_dict(odd);
    EXPECT_EQ(e.status, QStringLiteral("weird"));
    EXPECT_EQ(e.splits, (std::vector<VatPart>{{10.0, 8.1}}));

    // Each row has one reason to fail: an unknown key, a missing or null path, splits that are not
    // pairs, a number given as text, numbers out of range, or no object at all. The range is a
    // rule of reading alone: the writer test above puts out a split of 1e300 without complaint.
    const ojson refused[] = {
        {{"source_path", "/a.pdf"}, {"extra", 1}},
        {{"vendor", "x"}},
        {{"source_path", "/a.pdf"}, {"splits", {1, 2}}},
        {{"source_path", "/a.pdf"}, {"splits", {{1, 2, 3}}}},
        {{"source_path", "/a.pdf"}, {"brutto", "12.50"}},
        {{"source_path", "/a.pdf"}, {"brutto", 1e300}},
        {{"source_path", "/a.pdf"}, {"fx_rate", -1e12}},
        {{"source_path", "/a.pdf"}, {"splits", {{1e12, 8.1}}}},
        {{"source_path", nullptr}},
        ojson::array(),
    };
    for (const ojson& d : refused) EXPECT_THROW(ReceiptEntry::from_dict(d), LoadError) << d.dump();

    // Every field set away from its default survives the round trip, and the
    // lists are the entry's own.
    ReceiptEntry full(QStringLiteral("/b.pdf"));
    full.file_hash = QStringLiteral("ab");
    full.date_iso = QStringLiteral("2026-10-05T08:00");
    full.brutto = 12.3;
    full.splits = {{1.5, 8.1}};
    full.category = QStringLiteral("Parken");
    full.fx_manual = true;
    full.kind = QStringLiteral("fee");
    full.review_reasons = {QStringLiteral("a")};
    full.warnings = {QStringLiteral("b")};
    full.user_edited = true;
    full.raw_text = QStringLiteral("x\ny");
    ojson d = full.to_dict();
    // Few fields were set above, yet the whole set of 23 keys is present: fields at their default
    // are written too. The next two checks pin both ends of the stored order.
    EXPECT_EQ(d.size(), 23u);
    EXPECT_EQ(d.begin().key(), "source_path");
    EXPECT_EQ((--d.end()).key(), "raw_text");
    EXPECT_EQ(ReceiptEntry::from_dict(d), full);
    // The dictionary holds copies, so adding a warning to it must leave the receipt with its
    // single one.
    d["warnings"].push_back("c");
    EXPECT_EQ(full.warnings.size(), 1);
}

// A value of field `f` unlike its default; `n` makes each field's value its own.
template <entry_fields::Kind K>
typename entry_fields::ValueOf<K>::type other_value(const entry_fields::Field<K>& f, int n) {
    using enum entry_fields::Kind;
    // The default is read from a receipt with the same path as the usual one below, so that
    // "unlike the default" also holds for the path. The branches return different types, which is
    // why they are chosen at compile time. With n = 3 an optional text becomes 2026-10-03T08:30
    // and a number its default plus 3.1, so two mixed-up fields of these kinds show up as
    // different values.
    const auto usual = ReceiptEntry(QStringLiteral("/usual.pdf")).*f.member;
    if constexpr (K == text || K == category)
        return QStringLiteral("Wert %1 «%2»\n\"").arg(n).arg(QLatin1String(f.key));
    else if constexpr (K == optional_text)
        return QStringLiteral("2026-10-%1T08:30").arg(n, 2, 10, QLatin1Char('0'));
    else if constexpr (K == real)
        return usual + 0.1 + n;
    else if constexpr (K == truth)
        return !usual;
    else if constexpr (K == texts)
        return QStringList{QStringLiteral("Grund %1").arg(n), QString()};
    else
        return std::vector<VatPart>{{10.05 + n, 8.1}, {-2.5, 2.6}};
}

// Both receipts: one with every stored field away from its default, one
// with every default.
struct TwoReceipts {
    // Shared pointers, so a month given these receipts holds the same objects and not copies.
    EntryPtr unusual, usual;
};
TwoReceipts unusual_and_usual() {
    auto unusual = std::make_shared<ReceiptEntry>();
    auto usual = std::make_shared<ReceiptEntry>(QStringLiteral("/usual.pdf"));
    int n = 0;
    // Walks the field list itself, so a field added there is covered by the tests below without a
    // change here. The check inside catches a kind whose made-up value happens to be the default.
    entry_fields::for_each([&](const auto& f) {
        (*unusual).*f.member = other_value(f, ++n);
        EXPECT_NE((*unusual).*f.member, (*usual).*f.member) << f.key << " keeps its default";
    });
    return {unusual, usual};
}

// Sends both receipts through the file and one through its dictionary, then compares field by
// field, so a failure names the field. The usual receipt shows that defaults come back as
// defaults.
TEST(ReceiptEntry, EveryStoredFieldRoundTripsThroughTheMonthFileAndItsJson) {
    QTemporaryDir dir;
    const TwoReceipts two = unusual_and_usual();
    const EntryPtr& unusual = two.unusual;
    const EntryPtr& usual = two.usual;
    auto month = month_in(dir.path());
    month->entries = {unusual, usual};
    month->save_without_touch();
    EXPECT_EQ(bytes_of(month->state_file()), tree_dump(*month));
    const auto loaded = Project::load(month->state_file());
    ASSERT_EQ(loaded->entries.size(), 2u);
    const ReceiptEntry via_json = ReceiptEntry::from_dict(unusual->to_dict());
    // A named copy, since the iterator taken from it below must not outlive the dictionary it
    // walks.
    const ojson dict = unusual->to_dict();
    auto key = dict.begin();
    // Must hold before the walk below: the iterator moves on once per field, and a dictionary with
    // fewer keys would take it past the end.
    ASSERT_EQ(dict.size(), entry_fields::count);
    entry_fields::for_each([&](const auto& f) {
        SCOPED_TRACE(f.key);
        EXPECT_EQ((*loaded->entries[0]).*f.member, (*unusual).*f.member);
        EXPECT_EQ((*loaded->entries[1]).*f.member, (*usual).*f.member);
        EXPECT_EQ(via_json.*f.member, (*unusual).*f.member);
        EXPECT_EQ((key++).key(), f.key);  // stored order
    });
    EXPECT_EQ(*loaded->entries[0], *unusual);
}

TEST(ReceiptEntry, AChangeOfAnyStoredFieldMakesTheSavedFormStale) {
    // After a save and after a load, each field set to the other receipt's
    // value alone: the receipt's saved bytes may no longer stand for it.
    QTemporaryDir dir;
    auto month = month_in(dir.path());
    const TwoReceipts two = unusual_and_usual();
    month->entries = {two.unusual, two.usual};
    month->save_without_touch();
    for (const bool reloaded : {false, true}) {
        if (reloaded) month = Project::load(month->state_file());
        for (size_t i : {0u, 1u}) {
            ReceiptEntry& e = *month->entries[i];
            // In the first pass the month holds the very objects of the pair, so e and other are
            // its two receipts. That works because each field is put back before the next one,
            // leaving the other receipt as it was built.
            const ReceiptEntry& other = *(i == 0 ? two.usual : two.unusual);
            entry_fields::for_each([&](const auto& f) {
                SCOPED_TRACE(std::string(f.key) + (i == 0 ? ", unusual to usual" : ", usual to unusual") +
                             (reloaded ? ", after a load" : ", after a save"));
                // The starting point each field needs. Without a saved form here, finding none
                // after the change would prove nothing.
                ASSERT_TRUE(e.saved_form());
                // A copy and not a reference, or the assignment below would overwrite the value to
                // be restored.
                const auto was = e.*f.member;
                e.*f.member = other.*f.member;
                // Has to come before the check of the month, because that check renews the saved
                // form and this one would then find it again.
                EXPECT_FALSE(e.saved_form());
                EXPECT_FALSE(month->unchanged_since_sync());
                // Back as it was: the month is what the file holds (the
                // check above made the changed receipt's form the saved one).
                e.*f.member = was;
                // Also renews the receipt's saved form, which the next field finds at its start.
                EXPECT_TRUE(month->unchanged_since_sync());
            });
        }
    }
}

TEST(ProjectFile, LoadAcceptsAndRefuses) {
    QTemporaryDir dir;
    const QString state = QDir(dir.path()).filePath(STATE_FILE_NAME);
    const QByteArray entry = R"({"source_path": "/a.pdf"})";
    struct Case {
        const char* what;
        QByteArray text;
        bool ok;
    };
    // Keys such as the name or the stamps may be missing, but year, month and output_dir may not.
    // An extra key is tolerated at the top level, whereas in a receipt it refuses the whole file,
    // even next to a good receipt. Broken, empty or wrongly encoded text ends in the same
    // LoadError.
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"year\": 2026, \"month\": 3, \"output_dir\": \"/x\"}", true},
        {"no entries", "{\"year\": 2026, \"month\": 3, \"output_dir\": \"/x\"}", true},
        {"extra key", "{\"year\": 2026, \"month\": 3, \"output_dir\": \"/x\", \"legacy\": 1}", true},
        {"no year", "{\"month\": 3, \"output_dir\": \"/x\"}", false},
        {"no output_dir", "{\"year\": 2026, \"month\": 3}", false},
        {"year as text", "{\"year\": \"2026\", \"month\": 3, \"output_dir\": \"/x\"}", false},
        {"entry with unknown key",
         "{\"year\": 2026, \"month\": 3, \"output_dir\": \"/x\", \"entries\": [" + entry +
             ", {\"source_path\": \"/b\", \"bogus\": 1}]}",
         false},
        {"entry no object", "{\"year\": 2026, \"month\": 3, \"output_dir\": \"/x\", \"entries\": [1]}", false},
        {"top level array", "[]", false},
        {"empty file", "", false},
        {"truncated", "{\"year\": 2026, \"mon", false},
        {"invalid UTF-8", "{\"year\": 2026, \"month\": 3, \"output_dir\": \"\xff\"}", false},
    };
    for (const Case& c : cases) {
        write_direct(state, c.text);
        if (!c.ok) {
            EXPECT_THROW(Project::load(state), LoadError) << c.what;
            continue;
        }
        auto p = Project::load(state);
        EXPECT_EQ(p->year, 2026) << c.what;
        EXPECT_TRUE(p->entries.empty()) << c.what;
        // The loaded text names a folder that is not ours, and the save goes where output_dir
        // points.
        p->output_dir = dir.path();
        p->save_without_touch();
        // What loading tolerated is not written back: the unknown key is gone, and so is the
        // byte-order mark checked next.
        EXPECT_FALSE(bytes_of(state).contains("legacy")) << c.what;
        EXPECT_FALSE(bytes_of(state).startsWith("\xEF")) << c.what;
    }
    EXPECT_THROW(Project::load(dir.filePath("missing.json")), LoadError);
}

TEST(ProjectFile, ControlCharactersAndBrokenTextSaveAndReload) {
    QTemporaryDir dir;
    auto p = month_in(dir.path());
    auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/a.pdf"));
    // Bytes that are no UTF-8 already become replacement characters in fromUtf8, so the broken
    // part that reaches the writer is the lone surrogate. What it turns into is left open below;
    // the text around it must survive.
    e->raw_text = QString::fromUtf8("Total\x01\x1f\x7f \xff\xfe ende") + QChar(0xD800) + QStringLiteral("x");
    // The literal is split because \x00 would otherwise swallow the c after it as one more hex
    // digit. The zero character inside the vendor has to come back from the file.
    e->vendor = QString::fromUtf8("Bä\x00" "ckerei", 9);
    p->entries.push_back(e);
    p->save();
    auto back = Project::load(p->state_file());
    ASSERT_EQ(back->entries.size(), 1u);
    EXPECT_TRUE(back->entries[0]->raw_text.startsWith(QString::fromUtf8("Total\x01\x1f\x7f ")));
    EXPECT_TRUE(back->entries[0]->raw_text.endsWith(QStringLiteral("x")));
    EXPECT_EQ(back->entries[0]->vendor, e->vendor);
}

// Follows one month through saves that succeed, one whose backup fails and two that must fail as a
// whole, and checks which files are left with which bytes.
TEST(ProjectFile, SafeSaveSequence) {
    QTemporaryDir dir;
    const QString month_dir = dir.filePath("kunden/a/perioden/2026-10");
    auto p = month_in(month_dir);
    const QString state = p->state_file();
    const QString bak = state + ".bak";

    p->save();  // creates the month folder with its parents
    const QByteArray first = bytes_of(state);
    // A backup holds the version being replaced, and a first save replaces none.
    EXPECT_FALSE(QFile::exists(bak));
    const ojson j = ojson::parse(first.toStdString());
    // A new month already has the full set of nine keys: no template is null, no receipts an empty
    // list, not closed an empty text. The first save gives both stamps the same value.
    EXPECT_EQ(j.size(), 9u);
    EXPECT_TRUE(j["template_path"].is_null());
    EXPECT_EQ(j["entries"], ojson::array());
    EXPECT_EQ(j["created_at"], j["updated_at"]);
    EXPECT_EQ(j["closed_at"], "");

    p->entries.push_back(std::make_shared<ReceiptEntry>(QStringLiteral("/a.pdf")));
    p->save();
    EXPECT_EQ(bytes_of(bak), first);

    // A backup that cannot be written does not stop the save.
    ASSERT_TRUE(QFile::remove(bak));
    // A folder under the backup's name is a simple way to make writing that file fail, whatever
    // rights the test runs with. The same trick blocks the temporary file below.
    ASSERT_TRUE(QDir(month_dir).mkdir(QFileInfo(bak).fileName()));
    p->entries.back()->vendor = QStringLiteral("Coop");
    p->save();
    EXPECT_TRUE(bytes_of(state).contains("Coop"));

    // A temporary file that cannot be written stops it, and the state file
    // keeps its bytes.
    const QByteArray before = bytes_of(state);
    ASSERT_TRUE(QDir(month_dir).mkdir(QFileInfo(state).fileName() + ".tmp"));
    p->entries.back()->vendor = QStringLiteral("Denner");
    EXPECT_THROW(p->save(), WriteError);
    // The new version goes to the temporary file first, so a failure there comes before the month
    // file is touched.
    EXPECT_EQ(bytes_of(state), before);

    // A month folder that cannot be created: nothing is written.
    auto blocked = month_in(dir.filePath("file/2026-10"));
    // A plain file stands where a parent folder is needed, so the path to the month folder cannot
    // be made.
    write_direct(dir.filePath("file"), "x");
    EXPECT_THROW(blocked->save(), WriteError);
}

// Copies the files directly in folder `from` into the new folder `to`.
void copy_folder(const QString& from, const QString& to) {
    // Hidden files are included because the names of kept versions begin with a dot, and so would
    // be left out of the copy otherwise. A failed ASSERT ends this function, not the test that
    // called it.
    ASSERT_TRUE(QDir().mkpath(to));
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name))) << name.toStdString();
}

// When the new version cannot take the month file's place it must not be lost. It is kept in a
// file of its own, the error names that file, and a later query reports each such file once.
TEST(ProjectFile, ASaveThatCannotReplaceTheMonthFileKeepsItsVersionUnderANameOfItsOwnNamedOnce) {
    QTemporaryDir dir;
    FakeClock clock(QDate(2026, 10, 31), QTime(17, 5, 9));
    const QString month_dir = dir.filePath("2026-10");
    auto p = month_in(month_dir);
    p->entries.push_back(std::make_shared<ReceiptEntry>(QStringLiteral("/a.pdf")));
    p->save();
    const QByteArray saved = bytes_of(p->state_file());
    EXPECT_TRUE(take_unnamed_kept_versions(month_dir).isEmpty());

    // A folder where the month file is: the new version cannot take its place.
    ASSERT_TRUE(QFile::remove(p->state_file()));
    // The folder gets a subfolder so that it is not empty; a rename cannot put a file in its
    // place.
    ASSERT_TRUE(QDir().mkpath(p->state_file() + "/sperre"));
    const QString kept = QDir(month_dir).filePath(".spesen_projekt.ungespeichert-20261031-170509.json");
    // The clock stands still, so both failures fall in the same second and the second file needs
    // the suffix -2 to leave the first one alone.
    const QString kept2 = QDir(month_dir).filePath(".spesen_projekt.ungespeichert-20261031-170509-2.json");
    QByteArray versions[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        p->entries.push_back(std::make_shared<ReceiptEntry>(QStringLiteral("/b%1.pdf").arg(i)));
        // Taken before the save, which leaves the stamps alone, so these are the bytes the kept
        // file must hold.
        versions[i] = p->to_json_bytes();
        try {
            p->save_without_touch();
            ADD_FAILURE() << "the save reported success";
        } catch (const WriteError& e) {
            EXPECT_TRUE(e.reason().endsWith(QDir::toNativeSeparators(i == 0 ? kept : kept2)))
                << e.reason().toStdString();
        }
        // Not in the temporary file, which the next save would overwrite.
        EXPECT_FALSE(QFileInfo::exists(p->state_file() + ".tmp"));
    }
    EXPECT_EQ(bytes_of(kept), versions[0]);
    EXPECT_EQ(bytes_of(kept2), versions[1]);
    // A kept version is a complete month file. This one has /a.pdf from the first save and the two
    // receipts added in the loop.
    EXPECT_EQ(Project::load(kept2)->entries.size(), 3u);
    // Tried again unchanged, the save names the version kept already.
    try {
        p->save_without_touch();
        ADD_FAILURE() << "the save reported success";
    } catch (const WriteError& e) {
        EXPECT_TRUE(e.reason().endsWith(QDir::toNativeSeparators(kept2))) << e.reason().toStdString();
    }
    // The third failure had the same content as the second, so it must not add another file: still
    // two.
    EXPECT_EQ(QDir(month_dir).entryList({".spesen_projekt.ungespeichert-*"}, QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(p->state_file() + ".tmp"));

    // Mended, the month saves again and leaves the kept versions as they are.
    ASSERT_TRUE(QDir(p->state_file()).removeRecursively());
    // Puts back the bytes last saved, so the next save finds the file it expects and not a foreign
    // one.
    write_direct(p->state_file(), saved);
    p->entries.push_back(std::make_shared<ReceiptEntry>(QStringLiteral("/c.pdf")));
    p->save();
    p->save();
    // The receipt from the first save, the two whose saves failed and the new one make four: the
    // failures cost the month in memory nothing.
    EXPECT_EQ(Project::load(p->state_file())->entries.size(), 4u);
    EXPECT_EQ(bytes_of(kept), versions[0]);
    EXPECT_EQ(bytes_of(kept2), versions[1]);

    // Each is named once.
    EXPECT_EQ(take_unnamed_kept_versions(month_dir),
              (QStringList{QDir::toNativeSeparators(kept), QDir::toNativeSeparators(kept2)}));
    EXPECT_TRUE(take_unnamed_kept_versions(month_dir).isEmpty());
    // The month folder remembers it: a copy of it (a moved working folder,
    // or another run) names none again, but one kept later.
    const QString copy = dir.filePath("kopie/2026-10");
    copy_folder(month_dir, copy);
    EXPECT_TRUE(take_unnamed_kept_versions(copy).isEmpty());
    // Placed in the copy after its earlier versions were named, so this is the one name still to
    // be reported.
    const QString later = QDir(copy).filePath(".spesen_projekt.ungespeichert-20261101-080000.json");
    write_direct(later, versions[1]);
    EXPECT_EQ(take_unnamed_kept_versions(copy), QStringList{QDir::toNativeSeparators(later)});
    EXPECT_TRUE(take_unnamed_kept_versions(copy).isEmpty());
    // Other names are no kept versions.
    const QString other_copy = dir.filePath("andere/2026-10");
    // Each name below misses the pattern in one respect: a time stamp that is too short, an extra
    // ending, another word in the middle, or no leading dot.
    ASSERT_TRUE(QDir().mkpath(other_copy));
    for (const char* name : {".spesen_projekt.ungespeichert-2026.json", ".spesen_projekt.ungespeichert-20261031-170509.json.tmp",
                             ".spesen_projekt.extern-20261031-170509.json", "spesen_projekt.ungespeichert-20261031-170509.json"})
        write_direct(QDir(other_copy).filePath(name), "x");
    EXPECT_TRUE(take_unnamed_kept_versions(other_copy).isEmpty());
}

TEST(ProjectFile, SaveWithoutTouchOnANeverSavedMonthKeepsCreatedAtEmpty) {
    QTemporaryDir dir;
    auto p = month_in(dir.path());
    p->save_without_touch();
    auto back = Project::load(p->state_file());
    // An empty text read from the file and a default QString compare equal, so this holds for
    // either. A save that leaves the stamps alone does not fill in the creation time, even for a
    // first file.
    EXPECT_EQ(back->created_at, QString());
    EXPECT_EQ(back->updated_at, QString());
}

TEST(ProjectFile, NumberJsonCannotHoldIsRefused) {
    QTemporaryDir dir;
    auto p = month_in(dir.path());
    auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/a.pdf"));
    p->entries.push_back(e);
    p->save();
    const QByteArray before = bytes_of(p->state_file());
    // Neither NaN nor infinity has a form in JSON. The save must fail before it replaces the file,
    // so the bytes of the good version are checked after each attempt.
    for (double bad : {std::nan(""), HUGE_VAL}) {
        e->fx_rate = bad;
        EXPECT_THROW(p->save(), WriteError);
        EXPECT_EQ(bytes_of(p->state_file()), before);
    }
}

TEST(ProjectFile, RefusedSaveWritesNothing) {
    QTemporaryDir dir;
    auto p = month_in(dir.filePath("2026-10"));
    // A non-empty text from this callback refuses the save and gives the reason. Both kinds of
    // save have to ask it, and before any effect: no new stamp, not even the month folder.
    p->save_refusal = [] { return QStringLiteral("archiviert"); };
    EXPECT_THROW(p->save(), WriteError);
    EXPECT_THROW(p->save_without_touch(), WriteError);
    EXPECT_TRUE(p->updated_at.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("2026-10")));
}

TEST(ProjectClosing, ClosingAndLaterEdits) {
    QTemporaryDir dir;
    FakeClock clock(QDate(2026, 10, 31), QTime(17, 5, 9));
    // Closing takes two saves. The first stamps updated_at, which may differ from the closing time
    // just set; closed_at then takes that stamp, and the second save stores it without making a
    // new one. Equal stamps are what marks a month as unchanged since its closing.
    auto close = [](Project& p) {
        p.closed_at = now_iso();
        p.save();
        p.closed_at = p.updated_at;
        p.save_without_touch();
    };
    auto p = month_in(dir.path());
    EXPECT_FALSE(p->is_closed());
    EXPECT_FALSE(p->changed_since_close());
    close(*p);
    EXPECT_TRUE(p->is_closed());
    EXPECT_FALSE(p->changed_since_close());
    auto stored = Project::load(p->state_file());
    EXPECT_EQ(stored->closed_at, stored->updated_at);
    EXPECT_FALSE(stored->changed_since_close());

    // Saved again without a change, it stays unchanged since its closing.
    p->save();
    EXPECT_FALSE(p->changed_since_close());
    EXPECT_FALSE(Project::load(p->state_file())->changed_since_close());

    // The counter makes each note differ from the one before. An edit with the same text might
    // leave the month as the file has it, and a save without a change does not count as one.
    int edits = 0;
    const auto edit = [&edits](Project& month) {
        month.entries = {std::make_shared<ReceiptEntry>(QStringLiteral("/a.pdf"))};
        month.entries[0]->note = QStringLiteral("Notiz %1").arg(++edits);
        month.save();
    };
    // An edit in the very second of the closing.
    edit(*p);
    // The clock still shows the second of the closing, so the time alone could not tell the two
    // apart. The save must give a stamp that differs from closed_at all the same.
    EXPECT_TRUE(p->changed_since_close());
    EXPECT_TRUE(Project::load(p->state_file())->changed_since_close());

    // An edit a second later, after closing again.
    close(*p);
    g_now.time = g_now.time.addSecs(1);
    edit(*p);
    EXPECT_TRUE(p->changed_since_close());

    // The clock went back (the repeated hour when summer time ends).
    close(*p);
    // From 17:05:10 the clock goes back to 16:35:10, earlier than the closing. The edit must still
    // count as made after it.
    g_now.time = g_now.time.addSecs(-1800);
    edit(*p);
    EXPECT_TRUE(p->changed_since_close());

    // Closing at the last second of a day: the edit lands on the next day.
    g_now = {QDate(2026, 12, 31), QTime(23, 59, 58)};
    close(*p);
    edit(*p);
    // The clock stays at 23:59:58 through the closing and the edit, so this stamp is not its
    // reading: it has been moved past the closing. The carry has to run through day, month and
    // year.
    EXPECT_EQ(p->updated_at, QStringLiteral("2027-01-01T00:00:00"));
}

// Opening a copied month from its new folder changes output_dir, and that alone must not look like
// an edit of a closed month.
TEST(ProjectClosing, AMonthOpenedFromAnotherFolderStaysUnchangedSinceItsClosing) {
    QTemporaryDir dir;
    FakeClock clock(QDate(2026, 10, 31), QTime(17, 5, 9));
    auto p = month_in(dir.filePath("alt/2026-10"));
    p->entries = {std::make_shared<ReceiptEntry>(QStringLiteral("/a.pdf"))};
    p->closed_at = now_iso();
    p->save();
    p->closed_at = p->updated_at;
    p->save_without_touch();
    // Kept to show below that a save in the new folder leaves the old stamp standing.
    const QString stamp = p->updated_at;

    // The working folder copied elsewhere, the month opened from there.
    const QString moved = dir.filePath("neu/2026-10");
    ASSERT_TRUE(QDir().mkpath(moved));
    ASSERT_TRUE(QFile::copy(p->state_file(), QDir(moved).filePath(STATE_FILE_NAME)));
    auto copy = Project::load(QDir(moved).filePath(STATE_FILE_NAME));
    // The copied file still names the old folder. The month is pointed at the new one, and the
    // next check expects that difference not to count.
    copy->output_dir = moved;
    EXPECT_TRUE(copy->unchanged_since_sync());
    // An hour later a fresh stamp would be clearly different, so finding the old one proves that
    // the save made none.
    g_now.time = g_now.time.addSecs(3600);
    copy->save();
    EXPECT_EQ(copy->updated_at, stamp);
    EXPECT_FALSE(copy->changed_since_close());
    EXPECT_FALSE(Project::load(copy->state_file())->changed_since_close());

    // An edit there is a change.
    copy->entries[0]->note = QStringLiteral("Notiz");
    EXPECT_FALSE(copy->unchanged_since_sync());
    copy->save();
    EXPECT_TRUE(Project::load(copy->state_file())->changed_since_close());
}

// With one stamp missing there is nothing to compare: a month not closed has not changed since,
// and a closed one without an update stamp is not reported as changed either.
TEST(ProjectClosing, ChangedSinceCloseNeedsBothStamps) {
    Project p;
    p.updated_at = QStringLiteral("2026-10-31T17:05:09");
    EXPECT_FALSE(p.changed_since_close());
    p.updated_at.clear();
    p.closed_at = QStringLiteral("2026-10-31T17:05:09");
    EXPECT_TRUE(p.is_closed());
    EXPECT_FALSE(p.changed_since_close());
}

TEST(ProjectFile, FindByHashTakesTheFirst) {
    Project p;
    for (const char* h : {"aa", "bb", "bb"}) {
        auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/%1").arg(p.entries.size()));
        e->file_hash = QString::fromLatin1(h);
        p.entries.push_back(e);
    }
    // Compares pointers, so it is the second receipt itself that must come back and not the equal
    // hash after it. An unknown hash gives a null pointer.
    EXPECT_EQ(p.find_by_hash(QStringLiteral("bb")), p.entries[1]);
    EXPECT_EQ(p.find_by_hash(QStringLiteral("cc")), nullptr);
}

TEST(ContentHash, StreamedDigestEqualsOnePiece) {
    QTemporaryDir dir;
    // Sizes around 65,536 are where reading in blocks goes wrong by one: just short of a block,
    // exactly one, one byte more. The empty file and one of several blocks complete the range.
    for (int size : {0, 1, 65535, 65536, 65537, 200000}) {
        QByteArray data(size, Qt::Uninitialized);
        // A repeatable pattern of changing bytes: 7, 138, then 269 & 255 = 13. A block that is
        // lost or cut short changes the digest.
        for (int i = 0; i < size; ++i) data[i] = char((i * 131 + 7) & 0xff);
        const QString path = dir.filePath(QStringLiteral("f%1.pdf").arg(size));
        write_direct(path, data);
        EXPECT_EQ(file_sha256(path),
                  QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()))
            << size;
    }
    // The known SHA-256 of empty input, written out so that one case does not rest on the
    // library's own result.
    EXPECT_EQ(file_sha256(dir.filePath("f0.pdf")),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    write_direct(dir.filePath("copy.pdf"), bytes_of(dir.filePath("f1.pdf")));
    // The digest depends on the content alone, so the same bytes under another name must match.
    EXPECT_EQ(file_sha256(dir.filePath("copy.pdf")), file_sha256(dir.filePath("f1.pdf")));
    EXPECT_THROW(file_sha256(dir.filePath("missing.pdf")), LoadError);
    // A folder can exist and still have no content to read; it must be refused like a missing
    // file, not given the digest of nothing.
    EXPECT_THROW(file_sha256(dir.path()), LoadError);
}

// Sets up a folder of months in good and bad condition and checks which receipt hashes are
// reported and under which label. A damaged month is skipped without failing the search.
TEST(CrossMonthDupes, OnlyOkHashesOfOtherMonths) {
    QTemporaryDir dir;
    QDir root(dir.path());
    auto month = [&](const char* folder, const QByteArray& body) {
        root.mkpath(folder);
        write_direct(root.filePath(QString::fromLatin1(folder) + "/" + STATE_FILE_NAME), body);
    };
    auto entry = [](const char* hash, const char* status) {
        return QByteArray("{\"source_path\": \"/x\", \"file_hash\": \"") + hash + "\", \"status\": \"" + status + "\"}";
    };
    // Of these five, h1 alone counts: the others have a status other than ok or an empty hash. The
    // month's name is empty, so its folder name serves as the label.
    month("2026-09", "{\"name\": \"\", \"entries\": [" + entry("h1", "ok") + "," + entry("h2", "review") + "," +
                         entry("", "ok") + "," + entry("h3", "excluded") + "," + entry("h4", "cross_month_dupe") + "]}");
    month("2026-08", "\xEF\xBB\xBF{\"name\": \"August 2026\", \"entries\": [" + entry("h5", "ok") + "]}");
    month("2026-10 alt", "{\"name\": \"Kopie\", \"entries\": [" + entry("h6", "ok") + "]}");
    month("2026-10", "{\"name\": \"Oktober 2026\", \"entries\": [" + entry("h7", "ok") + "]}");
    month("2026-07", "{\"name\": \"Juli\", \"entr");                                   // damaged
    month("2026-06", "[1, 2]");                                                              // no object
    month("2026-05", "{\"name\": \"Mai\", \"entries\": [3, " + entry("h8", "ok") + "]}");  // an entry no object
    month("2026-04", "{\"name\": \"April\", \"entries\": {}}");                         // entries no list
    month("2026-03", "{\"name\": \"März\"}");                                             // no entries
    root.mkpath("2026-02");                                                                  // no state file
    write_direct(root.filePath("stray.json"), "{}");

    const QByteArray before = bytes_of(root.filePath("2026-07/" + STATE_FILE_NAME));
    // The current month is given as an unclean path to the same folder.
    const DupeMap got = find_cross_month_dupes(dir.path(), dir.path() + "/./2026-10/");
    // h5 is found despite the byte-order mark, and h6 although its folder is not named as a plain
    // month. h7 belongs to the current month, which has to be recognised through the unclean path.
    // h8 is missing because one entry that is no object discards its whole month.
    const DupeMap want{{"h1", "2026-09"}, {"h5", "August 2026"}, {"h6", "Kopie"}};
    EXPECT_EQ(got, want);
    // The search must leave a damaged file as it found it, with no repair and no rewriting.
    EXPECT_EQ(bytes_of(root.filePath("2026-07/" + STATE_FILE_NAME)), before);

    // A root folder that does not exist gives an empty result, not an error.
    EXPECT_TRUE(find_cross_month_dupes(dir.filePath("missing"), dir.filePath("missing/2026-10")).isEmpty());
}

}  // namespace
}  // namespace belvaro
