// The receipt copies of a closing: folders, names and numbers, copies equal
// to their sources in bytes and time, nothing ever replaced, a second run
// that changes nothing, and the review note.
#include "builder/copies.h"

#include "builder/file_names.h"
#include "config.h"
#include "errors.h"
#include "files.h"
#include "report_fixtures.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace belvaro;
using namespace belvaro::builder;
using belvaro::testing::make_entry;

namespace {

// The 250 milliseconds matter: expect_copy_of compares modification times exactly, so a copy that
// kept whole seconds but dropped the fraction would fail.
const QDateTime OLD(QDate(2026, 9, 1), QTime(8, 30, 15, 250));

// Fixture with a temporary folder per test. Sources lie under "quelle", copies go to "ablage", and
// the month's own output folder is "monat", so a test can tell which base was used. Entries are
// gathered in `month`, which the tests hand to write_sorted_files.
class CopiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The template sits in the process-wide configuration, and the expected names below are
        // spelled out for the default one. The old value is kept so that TearDown can put it back
        // for later tests.
        saved = get_config().filename_template;
        get_config().filename_template = DEFAULT_FILENAME_TEMPLATE;
        month = belvaro::testing::make_month(2026, 10);
        month.output_dir = dir.filePath("monat");
    }

    void TearDown() override { get_config().filename_template = saved; }

    QString src(const QString& rel) const { return dir.filePath("quelle/" + rel); }
    // Creates a source file with the given bytes and the modification time OLD, making its parent
    // folders first so that names such as "x/scan.pdf" work.
    void draw(const QString& rel, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(src(rel)).absolutePath());
        QFile f(src(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        f.close();
        // The file is closed before its time is set, since a later flush of buffered bytes would
        // move the time again. It is reopened with ReadWrite because WriteOnly alone would
        // truncate it to nothing.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(OLD, QFileDevice::FileModificationTime));
    }
    // Appends an entry to the month and returns the shared pointer, so changes made afterwards,
    // such as turning it into a fee, are seen through the month too. With empty bytes no file is
    // drawn: the entry then either shares a source drawn by an earlier call or points to one that
    // doesn't exist.
    EntryPtr add(const QString& rel, const QString& status, std::optional<QString> date, const QString& vendor,
                 double brutto, const QByteArray& bytes = {}) {
        if (!bytes.isEmpty()) draw(rel, bytes);
        EntryPtr e = make_entry({.file = QFileInfo(rel).fileName(), .status = status, .date = date, .brutto = brutto,
                                 .path = src(rel)});
        e->vendor = vendor;
        month.entries.push_back(e);
        return e;
    }
    QString out() const { return dir.filePath("ablage"); }
    // Every file below `out` with the SHA-256 of its bytes.
    std::map<QString, QByteArray> hashes() const {
        // Keys are paths relative to `out`, and the map keeps them sorted. Hidden files are
        // included so that a temporary file left behind by a copy would show up as well.
        std::map<QString, QByteArray> h;
        QDirIterator it(out(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            h[QDir(out()).relativeFilePath(path)] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        }
        return h;
    }
    // Checks bytes and modification time of one copy. The time is compared with OLD rather than
    // with the source's own time, so `source` has to come from draw().
    void expect_copy_of(const QString& copy, const QString& source) const {
        QFile a(QDir(out()).filePath(copy)), b(source);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << copy.toStdString();
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll()) << copy.toStdString();
        EXPECT_EQ(QFileInfo(a).lastModified(), OLD) << copy.toStdString();
    }

    QTemporaryDir dir;
    Project month;
    QString saved;
};

}  // namespace

// One month with every kind of case at once: shared sources, missing sources, missing dates and
// vendors, a negative amount and colliding names. The complete list of resulting files is
// compared, so a superfluous copy fails the test just like a missing one.
TEST_F(CopiesTest, EveryStatusGoesToItsFolderUnderItsName) {
    add("a.pdf", "ok", "2026-10-14", "Kiosk Zentrum", 10.0, "receipt a");
    add("b.pdf", "ok", "2026-10-03", "SBB", 25.5, "receipt b");
    // The fee points to the same file as the first entry. It gets no copy, no number and no place
    // in the count: the receipt of 2026-10-14 is 003 and the next one, of 2026-10-20, is 004.
    auto fee = add("a.pdf", "ok", "2026-10-14", "Gebühr", 1.5);
    fee->kind = "fee";
    fee->linked_to = "a.pdf";
    // Two entries share one file, and each gets a full copy under its own name. They are added in
    // reverse date order to show that numbers follow the date: Coop of the 20th is 004, Migros of
    // the 21st is 005.
    add("two.pdf", "ok", "2026-10-21", "Migros", 7.0, "two receipts in one file");
    add("two.pdf", "ok", "2026-10-20", "Coop", 8.0);
    add("undated.pdf", "ok", std::nullopt, "Post", 5.0, "undated");
    // The source is missing, so no copy appears, yet the entry keeps its place in the numbering:
    // 001 is SBB, 002 stays unused and 003 is the Kiosk receipt.
    add("gone.pdf", "ok", "2026-10-05", "Weg", 3.0);
    // Review copies keep the source's file name. Both sources are called scan.pdf but differ in
    // bytes, so the second one becomes scan_1.pdf.
    add("x/scan.pdf", "review", "2026-10-07", "Kiosk", 12.5, "first scan");
    add("y/scan.pdf", "cross_month_dupe", "2026-10-08", "Bahnhof", 4.0, "second scan, other bytes");
    add("double.pdf", "review", "2026-10-09", "Erster", 1.0, "two under review");
    add("double.pdf", "review", "2026-10-10", "Zweiter", 2.0);
    add("lost.pdf", "review", "2026-10-11", "Weg", 1.0);
    // Without a vendor the copy keeps its source name, but the entry still uses up number 001 of
    // its month, which is why the hotel receipt is 002. Each month folder counts for itself: the
    // undated taxi receipt starts again at 001.
    add("sept.pdf", "other_month", "2026-09-01", "", 40.0, "september without vendor");
    add("hotel.pdf", "other_month", "2026-09-02", "Hotel", 80.0, "september hotel");
    add("nodate.pdf", "other_month", std::nullopt, "Taxi", 20.0, "no date");
    // A negative amount also leaves the copy under its source name instead of a built one.
    add("credit.pdf", "other_month", "2026-08-15", "Shop", -5.0, "a credit of august");
    add("gone-too.pdf", "other_month", "2026-08-16", "Shop", 5.0);
    add("ex.pdf", "excluded", "2026-10-01", "Ex", 1.0);
    add("dup.pdf", "duplicate", "2026-10-01", "Dup", 1.0);

    const SortedCounts counts = write_sorted_files(month, out());
    // Seven entries are "ok"; the fee is left out, while the one with the missing source counts,
    // which gives 6.
    EXPECT_EQ(counts.ok, 6);
    // Of five review entries, lost.pdf is not counted because its source is missing. This differs
    // from "ok" and "other_month", where gone.pdf and gone-too.pdf are counted.
    EXPECT_EQ(counts.review, 4) << "both entries of double.pdf";
    EXPECT_EQ(counts.other_month, 5);
    EXPECT_EQ(counts.excluded, 2);

    // Copy name to source, relative to `out`. Entries with a missing source and the excluded and
    // duplicate ones don't appear here, and the comparison of the whole list proves that nothing
    // was written for them.
    const std::map<QString, QString> copies = {
        {"Belege/2026-10-03_001_SBB_25.50.pdf", src("b.pdf")},
        {"Belege/2026-10-14_003_Kiosk-Zentrum_10.00.pdf", src("a.pdf")},
        {"Belege/2026-10-20_004_Coop_8.00.pdf", src("two.pdf")},
        {"Belege/2026-10-21_005_Migros_7.00.pdf", src("two.pdf")},
        {"Belege/unbekannt_006_Post_5.00.pdf", src("undated.pdf")},
        {"Manuelle_Sichtung/scan.pdf", src("x/scan.pdf")},
        {"Manuelle_Sichtung/scan_1.pdf", src("y/scan.pdf")},
        {"Manuelle_Sichtung/double.pdf", src("double.pdf")},
        {"Andere_Monate/2026-09/2026-09-02_002_Hotel_80.00.pdf", src("hotel.pdf")},
        {"Andere_Monate/2026-09/sept.pdf", src("sept.pdf")},
        {"Andere_Monate/ohne-datum/unbekannt_001_Taxi_20.00.pdf", src("nodate.pdf")},
        {"Andere_Monate/2026-08/credit.pdf", src("credit.pdf")},
    };
    std::vector<QString> expected;
    for (const auto& [copy, source] : copies) {
        expect_copy_of(copy, source);
        expected.push_back(copy);
    }
    for (const char* note : {"Manuelle_Sichtung/scan_INFO.txt", "Manuelle_Sichtung/scan_1_INFO.txt",
                             "Manuelle_Sichtung/double_INFO.txt"})
        expected.push_back(note);
    // The notes were appended behind the copies, so the list must be sorted to match the key order
    // of the map from hashes().
    std::sort(expected.begin(), expected.end());
    std::vector<QString> found;
    for (const auto& [path, hash] : hashes()) found.push_back(path);
    EXPECT_EQ(found, expected);

    // Each note describes its own copy; the later entry of a shared file wins.
    auto note = [&](const char* rel) {
        QFile f(QDir(out()).filePath(rel));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    };
    EXPECT_TRUE(note("Manuelle_Sichtung/scan_INFO.txt").contains("Vendor:    Kiosk\n"));
    EXPECT_TRUE(note("Manuelle_Sichtung/scan_1_INFO.txt").startsWith("Beleg: scan.pdf\nStatus: cross_month_dupe\n"));
    EXPECT_TRUE(note("Manuelle_Sichtung/double_INFO.txt").contains("Vendor:    Zweiter\n"));

    // Closing again writes no further copy and changes no byte.
    const auto before = hashes();
    const SortedCounts again = write_sorted_files(month, out());
    EXPECT_EQ(again.ok, 6);
    EXPECT_EQ(again.review, 4);
    // Comparing the maps covers names and bytes together: an added, lost or rewritten file would
    // all make them differ.
    EXPECT_EQ(hashes(), before);
}

// Both contents are nine bytes long, so a comparison by size alone would take the foreign file for
// the copy. The bytes must decide, and the foreign file must survive untouched.
TEST_F(CopiesTest, AnOtherFileOfTheSameNameAndSizeIsKeptBeside) {
    add("a.pdf", "ok", "2026-10-03", "Kiosk", 12.5, "receipt A");
    const QString name = "Belege/2026-10-03_001_Kiosk_12.50.pdf";
    ASSERT_TRUE(QDir().mkpath(out() + "/Belege"));
    QFile other(QDir(out()).filePath(name));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("receipt B");  // same size, other bytes
    other.close();

    write_sorted_files(month, out());
    expect_copy_of("Belege/2026-10-03_001_Kiosk_12.50_1.pdf", src("a.pdf"));
    QFile kept(QDir(out()).filePath(name));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("receipt B"));
    // The copy under "_1" is found again, no "_2" is made.
    write_sorted_files(month, out());
    // The second run passes the plain name, whose bytes differ, and stops at "_1", whose bytes
    // match.
    EXPECT_FALSE(QFileInfo::exists(QDir(out()).filePath("Belege/2026-10-03_001_Kiosk_12.50_2.pdf")));
}

// Names are tried in order up to the first free one, which takes the copy;
// a byte-equal file met on the way is the copy already there.
TEST_F(CopiesTest, CopiesGoToTheFirstFreeNameUnlessTheCopyIsMetBefore) {
    draw("a.pdf", "receipt");
    // Each case fills a folder and then copies "receipt" to scan.pdf. In the second case
    // scan_2.pdf already holds the same bytes, but scan_1.pdf is free and comes first, so a third
    // file is made. In the third case scan_1.pdf matches and the folder stays at two files.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, QByteArray>> present;  // name -> bytes
        const char* copy;
        int files_after;
    } cases[] = {
        {"free name, the same bytes further on", {{"scan_3.pdf", "receipt"}}, "scan.pdf", 2},
        {"taken name, next free", {{"scan.pdf", "other"}, {"scan_2.pdf", "receipt"}}, "scan_1.pdf", 3},
        {"taken name, then the copy", {{"scan.pdf", "other"}, {"scan_1.pdf", "receipt"}}, "scan_1.pdf", 2},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own per case keeps the files of one case from taking names in the next.
        const QDir folder(out() + QStringLiteral("/f%1").arg(n++));
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        for (const auto& [name, bytes] : c.present) {
            QFile f(folder.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // The return value is the path that really holds the copy, which can differ from the
        // requested one.
        EXPECT_EQ(_safe_copy(src("a.pdf"), folder.filePath("scan.pdf")), folder.filePath(c.copy));
        EXPECT_EQ(read_file(folder.filePath(c.copy)).value_or(""), QByteArray("receipt"));
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).size(), c.files_after);
    }
}

// The names tried are scan.pdf and scan_1.pdf to scan_99.pdf, 100 in all. With all of them holding
// other bytes, _safe_copy has to throw.
TEST_F(CopiesTest, AllAlternativesTakenStopsWithoutReplacing) {
    draw("a.pdf", "receipt");
    const QString target = out() + "/scan.pdf";
    ASSERT_TRUE(QDir().mkpath(out()));
    for (int k = 0; k <= 99; ++k) {
        QFile f(k == 0 ? target : out() + QStringLiteral("/scan_%1.pdf").arg(k));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("other");
    }
    try {
        _safe_copy(src("a.pdf"), target);
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        // The error names the requested target, not the last alternative that was tried.
        EXPECT_EQ(e.path(), target);
    }
    QDir folder(out());
    // Still 100 files: neither a "_100" nor a temporary file was left, hidden ones included.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).size(), 100);
    QFile first(target);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("other"));
}

// The fee has a real source file but causes no "Belege" folder. The review entry has no source, so
// its folder is made but stays empty, without even a note.
TEST_F(CopiesTest, FoldersOnlyForReceiptsThatGoThere) {
    auto fee = add("a.pdf", "ok", "2026-10-14", "Gebühr", 1.5, "statement");
    fee->kind = "fee";
    add("lost.pdf", "review", "2026-10-11", "Weg", 1.0);
    const SortedCounts counts = write_sorted_files(month, {});
    EXPECT_EQ(counts.ok, 0);
    EXPECT_EQ(counts.review, 0);
    // Without a base the month's own folder takes the copies.
    const QDir base(month.output_dir);
    EXPECT_FALSE(base.exists("Belege"));
    EXPECT_FALSE(base.exists("Andere_Monate"));
    ASSERT_TRUE(base.exists("Manuelle_Sichtung"));
    EXPECT_TRUE(QDir(base.filePath("Manuelle_Sichtung")).isEmpty());
}

// A placeholder without a name can't be filled, so the error must reach the caller of
// write_sorted_files. TearDown restores the template.
TEST_F(CopiesTest, PatternWithoutFieldNameStopsTheCopying) {
    add("a.pdf", "ok", "2026-10-03", "Kiosk", 12.5, "receipt A");
    get_config().filename_template = "{}.pdf";
    EXPECT_THROW(write_sorted_files(month, out()), PatternError);
}

// Compares the note character by character, once with all sections filled and once with the bare
// minimum.
TEST(ReviewNote, GoldenText) {
    // The time of day is dropped from the printed date, and a rate of -1 is printed as it stands,
    // as "-1.0%". Without a currency its separating space remains, hence five spaces before 12.50
    // instead of the four before "EUR 12.50".
    EntryPtr e = make_entry({.file = "scan.pdf", .status = "review", .date = "2026-10-03T14:30", .brutto = 12.5,
                             .rate = -1});
    e->vendor = "Kiosk Zentrum";
    e->category = "Verpflegung";
    // Pairs of amount and rate: amounts are printed with two decimals, rates with one.
    e->splits = {{10.0, 8.1}, {2.5, 2.6}};
    e->review_reasons = {"Betrag unsicher", "MWST fehlt"};
    e->warnings = {"Hoher Betrag"};
    EXPECT_EQ(info_text(*e), QStringLiteral("Beleg: scan.pdf\n"
                                            "Status: review\n"
                                            "\n"
                                            "Erkannte Daten:\n"
                                            "  Datum:     03.10.2026\n"
                                            "  Vendor:    Kiosk Zentrum\n"
                                            "  Brutto:     12.50\n"
                                            "  MWST:      -1.0%\n"
                                            "  Kategorie: Verpflegung\n"
                                            "  Splits:\n"
                                            "    - 10.00 @ 8.1%\n"
                                            "    - 2.50 @ 2.6%\n"
                                            "\n"
                                            "Gründe für Sichtung:\n"
                                            "  - Betrag unsicher\n"
                                            "  - MWST fehlt\n"
                                            "\n"
                                            "Warnungen:\n"
                                            "  \u26A0 Hoher Betrag\n"));

    EntryPtr bare = make_entry({.file = "b.pdf", .status = "cross_month_dupe", .brutto = 12.5, .rate = 0});
    bare->currency = "EUR";
    bare->category = "Andere";
    EXPECT_EQ(info_text(*bare), QStringLiteral("Beleg: b.pdf\n"
                                               "Status: cross_month_dupe\n"
                                               "\n"
                                               "Erkannte Daten:\n"
                                               "  Datum:     ???\n"
                                               "  Vendor:    ???\n"
                                               "  Brutto:    EUR 12.50\n"
                                               "  MWST:      0.0%\n"
                                               "  Kategorie: Andere\n"));

    QTemporaryDir dir;
    // The note's name comes from the path of the copy, not from the entry's file: scan.pdf gives
    // scan_INFO.txt although the entry says b.pdf. That keeps the notes of scan.pdf and scan_1.pdf
    // apart.
    _write_info(dir.filePath("scan.pdf"), *bare);
    QFile f(dir.filePath("scan_INFO.txt"));
    // Opened without text mode, so a carriage return in the file would reach the check below
    // instead of being translated away.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, info_text(*bare).toUtf8()) << "UTF-8 without byte-order mark";
    EXPECT_FALSE(bytes.contains('\r'));
}
