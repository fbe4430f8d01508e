// The account document: receipts attached and stamped behind the cover,
// warnings, the size split into parts and the removal of old parts.
#include "report/account_pdf.h"

#include "errors.h"
#include "files.h"
#include "i18n.h"
#include "report_pdf_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace belvaro::report;

namespace {

// Every test gets its own temporary folder, while the size limit and the two size hooks are set
// through free functions and outlive the fixture object. Set them through SetUp, TearDown or a
// test body, so that one test's limit doesn't reach the next.
class AccountPdfTest : public ::testing::Test {
protected:
    // At limit 0 the documents come out in one file, so a test that wants splitting or measuring
    // sets its own limit. A fatal failure here keeps the test body from running without a folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        set_max_pdf_bytes_for_tests(0);
    }
    // The hooks installed by the tests capture locals by reference, and these are gone once the
    // test body returns. Clearing them here, which also happens after a failed ASSERT, keeps a
    // later document from calling into dead variables.
    void TearDown() override {
        set_max_pdf_bytes_for_tests(std::nullopt);
        set_whole_size_hook_for_tests({});
        set_item_size_hook_for_tests({});
    }
    // Inputs go into the root of the folder and documents into Konten, so folder() lists output
    // without the receipts.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString p = dir.filePath(name);
        fixtures::write(p, bytes);
        return p;
    }
    // Only the folder is created, not the file, so a test can still check that the document is
    // absent. Calling it again for the same name is harmless, because mkpath accepts an existing
    // folder.
    QString out(const QString& name = QStringLiteral("6640_Reise_2026-03.pdf")) {
        QDir(dir.path()).mkpath(QStringLiteral("Konten"));
        return dir.filePath(QStringLiteral("Konten/") + name);
    }
    // Subfolders are listed too, which lets the rerun test see the folder it puts in place of a
    // part file.
    QStringList folder() const {
        return QDir(dir.filePath(QStringLiteral("Konten"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The third field is the name a warning shows: a missing receipt is reported as missing.pdf,
    // without its folder.
    static ReceiptFile rf(int nr, const QString& path) { return {nr, path, QFileInfo(path).fileName()}; }

    QTemporaryDir dir;
    // The cover has one page, so the first receipt page of a document is page index 1.
    const QByteArray cover = fixtures::receipt_pdf(1, QStringLiteral("Cover"));
};

// Stamp texts per page ("" for an unstamped page).
std::vector<QString> stamps(Poppler::Document& doc) {
    // One entry per page in page order, so comparing the whole vector also checks the number of
    // pages.
    std::vector<QString> out;
    for (int i = 0; i < doc.numPages(); ++i) {
        auto s = fixtures::stamp_on(*doc.page(i));
        out.push_back(s ? s->text : QString());
    }
    return out;
}

}  // namespace

TEST_F(AccountPdfTest, ReceiptsAreAttachedOnceAndStampedByTheirEffectiveRotation) {
    const QString r1 = file(QStringLiteral("r1.pdf"), fixtures::receipt_pdf(1, QStringLiteral("Taxi")));
    const QString r3 = file(QStringLiteral("r3.pdf"), fixtures::receipt_pdf(3, QStringLiteral("Hotel")));
    // Two pages of which only index 0 is turned, so the same receipt shows both an unstamped and a
    // stamped page.
    const QString rot = file(QStringLiteral("rot.pdf"), fixtures::with_rotate(fixtures::receipt_pdf(2), 0, 90));
    const QString inh = file(QStringLiteral("inh.pdf"), fixtures::with_inherited_rotate(fixtures::receipt_pdf(1), 90));
    const QString off = file(QStringLiteral("off.pdf"), fixtures::with_media_box_below_origin(fixtures::receipt_pdf(1)));
    // The header looks like a PDF but the body can't be parsed, which takes the path for
    // unreadable files rather than the one for missing files.
    const QString garbage = file(QStringLiteral("garbage.pdf"), QByteArray("%PDF-1.4\nnot really a pdf\n"));
    const QString missing = dir.filePath(QStringLiteral("missing.pdf"));
    // Removing the only page leaves a readable PDF without pages. It must add neither a page nor a
    // warning.
    const QString empty = file(QStringLiteral("empty.pdf"), fixtures::qpdf_edit(fixtures::receipt_pdf(1), [](QPDF& pdf) {
                                   pdf.removePage(fixtures::page(pdf, 0));
                               }));

    const std::vector<ReceiptFile> receipts = {
        rf(1, r1),
        // The card fee of receipt 1: the same file, written another way.
        {1, dir.path() + QStringLiteral("//./r1.pdf"), QStringLiteral("r1.pdf")},
        rf(2, r3),
        rf(3, missing),
        rf(4, rot),
        rf(5, inh),
        rf(6, missing),  // a second entry of the missing file: no second warning
        rf(7, off),
        rf(8, garbage),
        rf(9, empty),
    };
    const QString path = out();
    // The list starts with an entry to show that the writer appends to it and doesn't clear it.
    QStringList parts{QStringLiteral("earlier.pdf")};
    const QStringList warnings = write_account_pdf(cover, QStringLiteral("6640"), receipts, path,
                                                   QStringLiteral("Muster AG"), &parts);

    // Ten receipts give two warnings: number 3 is missing and number 8 unreadable. The second
    // entry of the missing file and the empty PDF stay silent. A fatal check, because both entries
    // are indexed next.
    ASSERT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(warnings[0], QStringLiteral("Beleg 3 fehlt: missing.pdf"));
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("Beleg 8 nicht lesbar: "))) << warnings[1].toStdString();
    EXPECT_EQ(parts, (QStringList{QStringLiteral("earlier.pdf"), path}));
    EXPECT_EQ(folder(), QStringList{QFileInfo(path).fileName()});

    auto doc = fixtures::open_checked(path);
    ASSERT_TRUE(doc);
    // The title is the file name without its extension, so renaming the target changes the bytes
    // of the document.
    EXPECT_EQ(doc->info(QStringLiteral("Title")), QStringLiteral("6640_Reise_2026-03"));
    EXPECT_EQ(doc->info(QStringLiteral("Author")), QStringLiteral("Muster AG"));
    const QString s1 = QStringLiteral("Nr. 1 \u00B7 6640"), s2 = QStringLiteral("Nr. 2 \u00B7 6640");
    // Nine pages: index 0 the cover, 1 r1, 2 to 4 r3, 5 and 6 rot, 7 inh, 8 off. The second entry
    // of r1 adds none, although its path is spelled differently. The turned pages, 5 and 7, carry
    // no stamp, whether the rotation is their own or inherited.
    const std::vector<QString> expected = {
        {},                                  // cover
        s1,                                  // r1
        s2, s2, s2,                          // r3
        {}, QStringLiteral("Nr. 4 \u00B7 6640"),  // rot: page 1 turned by its own entry
        {},                                  // inh: turned by the page tree
        QStringLiteral("Nr. 7 \u00B7 6640"),  // off
    };
    EXPECT_EQ(stamps(*doc), expected);
    // Rotations survive the merge, and the offset page's stamp lies inside it.
    EXPECT_EQ(doc->page(5)->orientation(), Poppler::Page::Landscape);
    EXPECT_EQ(doc->page(7)->orientation(), Poppler::Page::Landscape);
    const QRectF box = fixtures::stamp_on(*doc->page(8))->bounds;
    EXPECT_TRUE(QRectF(QPointF(0, 0), doc->page(8)->pageSizeF()).contains(box));
    // The right edge lies beyond 575 and the top above 20, so the stamp sits in the top right
    // corner of the visible page even though this page's box doesn't start at the origin.
    EXPECT_GT(box.right(), 595 - 20);
    EXPECT_LT(box.top(), 20);
}

TEST_F(AccountPdfTest, StampTextAndPartNamesFollowTheLanguage) {
    // Without an account the separator goes as well, so no dangling dot is left behind the number.
    EXPECT_EQ(stamp_label(3, QString()), QStringLiteral("Nr. 3"));
    EXPECT_EQ(stamp_label(3, QStringLiteral("6640")), QStringLiteral("Nr. 3 \u00B7 6640"));
    EXPECT_EQ(part_file_name(QStringLiteral("A_2026-03"), 2, 3), QStringLiteral("A_2026-03 (Teil 2 von 3).pdf"));
    // The language holds for the whole process, so it has to be set back before the test ends.
    belvaro::set_language(QStringLiteral("en"));
    EXPECT_EQ(stamp_label(3, QStringLiteral("6640")), QStringLiteral("No. 3 \u00B7 6640"));
    EXPECT_EQ(part_file_name(QStringLiteral("A_2026-03"), 2, 3), QStringLiteral("A_2026-03 (part 2 of 3).pdf"));
    EXPECT_EQ(belvaro::tr("Alte Teildatei konnte nicht entfernt werden: {file}", {{"file", "x.pdf"}}),
              QStringLiteral("Old part file could not be removed: x.pdf"));
    // German part names are still found as old parts.
    EXPECT_TRUE(is_part_file_name(QStringLiteral("A_2026-03 (Teil 2 von 3).pdf"), QStringLiteral("A_2026-03")));
    // Other tests compare German texts. The checks above are all non-fatal, so this line is
    // reached even when one of them fails.
    belvaro::set_language(QStringLiteral("de"));
}

// Reproducible means byte for byte: the same cover, receipts, author and file name must give the
// same file.
TEST_F(AccountPdfTest, DocumentsAreReproducibleAndUnreadableCoverRaises) {
    const QString r1 = file(QStringLiteral("r1.pdf"), fixtures::receipt_pdf(2));
    const QString a = out(QStringLiteral("a.pdf"));
    QDir(dir.path()).mkpath(QStringLiteral("other"));
    // The second copy needs the same file name in another folder, because the title comes from the
    // name and would otherwise differ.
    const QString b = dir.filePath(QStringLiteral("other/a.pdf"));
    write_account_pdf(cover, QString(), {rf(1, r1)}, a, QStringLiteral("F"));
    write_account_pdf(cover, QString(), {rf(1, r1)}, b, QStringLiteral("F"));
    // Anything that varied between two runs, such as a random document ID, would show up here.
    EXPECT_EQ(belvaro::read_file(a), belvaro::read_file(b));

    // An unreadable receipt costs only a warning, but without a readable cover there is no
    // document, so the call throws and leaves no file.
    EXPECT_ANY_THROW(write_account_pdf(QByteArray("no pdf"), QString(), {rf(1, r1)}, out(QStringLiteral("c.pdf")),
                                       QStringLiteral("F")));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("c.pdf"))));
}

TEST_F(AccountPdfTest, LargeDocumentIsSplitIntoPartsOfMeasuredItems) {
    // Noise images do not compress: every receipt page weighs about the same.
    const QByteArray one = fixtures::receipt_pdf(1, QStringLiteral("A"), 110, 1);
    // The size is taken after a pass through the report's own PDF functions, so it is comparable
    // with what the writer produces rather than with the raw fixture bytes.
    const qint64 page_size = pdf_bytes(pages_of(open_pdf(one, QStringLiteral("one")))).size();
    const QString a = file(QStringLiteral("a.pdf"), one);
    const QString b = file(QStringLiteral("b.pdf"), fixtures::receipt_pdf(1, QStringLiteral("B"), 110, 2));
    const QString c = file(QStringLiteral("c.pdf"), fixtures::receipt_pdf(3, QStringLiteral("C"), 110, 3));
    const QString d = file(QStringLiteral("d.pdf"), fixtures::receipt_pdf(1, QStringLiteral("D"), 110, 4));
    // Two and a half pages: a page of 100000 bytes gives a limit of 250000. Two receipt pages can
    // then share a part, while the three-page receipt exceeds the limit by itself. Multiplying
    // before dividing keeps the half page in integer arithmetic.
    const qint64 limit = page_size * 5 / 2;
    set_max_pdf_bytes_for_tests(limit);
    std::vector<qint64> items;
    set_item_size_hook_for_tests([&](qint64 n) { items.push_back(n); });

    const QString path = out();
    // A whole document from an earlier run stands at the target. After a split it must be gone, or
    // the folder would hold the stale document beside the new parts.
    fixtures::write(path, "a document of an earlier closing");
    QStringList parts;
    const QStringList warnings = write_account_pdf(cover, QStringLiteral("6640"),
                                                   {rf(1, a), rf(2, b), rf(3, c), rf(4, d)}, path,
                                                   QStringLiteral("F"), &parts);

    const QString stem = QStringLiteral("6640_Reise_2026-03");
    ASSERT_FALSE(warnings.isEmpty());
    // The split notice comes last. Megabytes are decimal here: a limit of 250000 bytes reads as
    // 0.25.
    EXPECT_EQ(warnings.back(), belvaro::tr("{file} ist grösser als {mb} MB und wurde in {n} Teile geteilt.",
                                           {{"file", stem + QStringLiteral(".pdf")},
                                            {"mb", QString::number(limit / 1e6, 'g', 6)},
                                            {"n", static_cast<int>(parts.size())}}));
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_GE(parts.size(), 2);
    QStringList names;
    // Both numbers count from 1. Seven pages can't give more than seven parts, so the order by
    // name that folder() returns is also the order by number.
    for (int i = 1; i <= parts.size(); ++i)
        names << stem + QStringLiteral(" (Teil %1 von %2).pdf").arg(i).arg(parts.size());
    QStringList sorted_folder = folder();
    EXPECT_EQ(sorted_folder, names);

    // Every item here is one page (the three-page receipt is above the limit
    // and taken page by page): cover, a, b, c1, c2, c3, d.
    ASSERT_EQ(items.size(), 7u);
    std::vector<QString> all_stamps;
    size_t item = 0;
    for (int i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].toStdString());
        EXPECT_EQ(QFileInfo(parts[i]).fileName(), names[i]);
        auto doc = fixtures::open_checked(parts[i]);
        ASSERT_TRUE(doc);
        // Each part is titled after its own file name, part number included, not after the
        // document as a whole.
        EXPECT_EQ(doc->info(QStringLiteral("Title")), pdf_stem(parts[i]));
        qint64 sum = 0;
        // With one page per item, the page count of a part says how many measured sizes belong to
        // it. The running index carries over from part to part, so items must appear in order
        // without gaps.
        for (int p = 0; p < doc->numPages(); ++p) sum += items.at(item++);
        // A single page can't be split further and may exceed the limit alone; a part with more
        // pages may not. The sum of the items and the size on disk are checked separately, since
        // they needn't be equal.
        EXPECT_TRUE(sum <= limit || doc->numPages() == 1) << sum;
        EXPECT_TRUE(QFileInfo(parts[i]).size() <= limit || doc->numPages() == 1) << QFileInfo(parts[i]).size();
        if (item < items.size()) {
            // Parts are filled as far as they go. With a limit of 250, a part holding 200 may end
            // before an item of 100, but not before one of 40.
            EXPECT_GT(sum + items[item], limit) << "the next item would have fitted";
        }
        for (const QString& s : stamps(*doc)) all_stamps.push_back(s);
    }
    EXPECT_EQ(item, items.size());
    const QString n1 = QStringLiteral("Nr. 1 \u00B7 6640"), n2 = QStringLiteral("Nr. 2 \u00B7 6640"),
                  n3 = QStringLiteral("Nr. 3 \u00B7 6640"), n4 = QStringLiteral("Nr. 4 \u00B7 6640");
    // The three pages of receipt 3 keep their number even where the split falls between them.
    EXPECT_EQ(all_stamps, (std::vector<QString>{QString(), n1, n2, n3, n3, n3, n4}));
}

TEST_F(AccountPdfTest, SizeExactlyAtTheLimitGivesOneFile) {
    const QString a = file(QStringLiteral("a.pdf"), fixtures::receipt_pdf(1, QStringLiteral("A"), 60));
    const QString b = file(QStringLiteral("b.pdf"), fixtures::receipt_pdf(1, QStringLiteral("B"), 60, 7));
    qint64 whole = 0;
    set_whole_size_hook_for_tests([&](qint64 n) { whole = n; });
    // A limit far above the document gets the whole size reported while still giving one file.
    set_max_pdf_bytes_for_tests(1'000'000'000);
    const QString path = out();
    write_account_pdf(cover, QString(), {rf(1, a), rf(2, b)}, path, QStringLiteral("F"));
    ASSERT_GT(whole, 0);

    // The size measured is that of the file as written, title and author included.
    EXPECT_EQ(QFileInfo(path).size(), whole);

    // The limit is inclusive: a document of exactly this many bytes stays whole and gives no
    // warning.
    set_max_pdf_bytes_for_tests(whole);
    QStringList parts;
    EXPECT_TRUE(write_account_pdf(cover, QString(), {rf(1, a), rf(2, b)}, path, QStringLiteral("F"), &parts).isEmpty());
    EXPECT_EQ(parts, QStringList{path});
    EXPECT_LE(QFileInfo(path).size(), whole);

    // One byte less is enough to split the three pages into two parts, and the single file of the
    // run before has to disappear.
    set_max_pdf_bytes_for_tests(whole - 1);
    parts.clear();
    const QStringList warnings = write_account_pdf(cover, QString(), {rf(1, a), rf(2, b)}, path, QStringLiteral("F"), &parts);
    EXPECT_EQ(parts.size(), 2);
    EXPECT_EQ(warnings.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
    for (const QString& part : parts) EXPECT_LE(QFileInfo(part).size(), whole - 1) << part.toStdString();
}

TEST_F(AccountPdfTest, SplitAtTheExactLimitKeepsEveryWrittenPartWithinIt) {
    // Items alone: cover, a, b, c (one page each). A limit of exactly the sum
    // of the first two lets the split put them together; as written, with
    // their title and author, they must still fit, or part the other way.
    QStringList receipts;
    for (int i = 0; i < 3; ++i)
        receipts << file(QStringLiteral("r%1.pdf").arg(i), fixtures::receipt_pdf(1, QStringLiteral("R%1").arg(i), 60, 11 + i));
    std::vector<qint64> items;
    set_item_size_hook_for_tests([&](qint64 n) { items.push_back(n); });
    // A limit of one byte forces the split, which is what makes the writer measure the items.
    set_max_pdf_bytes_for_tests(1);
    const QString path = out();
    write_account_pdf(cover, QString(), {rf(1, receipts[0]), rf(2, receipts[1]), rf(3, receipts[2])}, path,
                      QStringLiteral("F"));
    ASSERT_EQ(items.size(), 4u);
    // The three limits are computed once, before the loop starts. The hook stays installed and
    // later runs go on appending to items, but the first four entries remain those of the
    // measuring run.
    for (const qint64 limit : {items[0] + items[1], items[1] + items[2], items[0] + items[1] + items[2]}) {
        SCOPED_TRACE(limit);
        set_max_pdf_bytes_for_tests(limit);
        QStringList parts;
        write_account_pdf(cover, QString(), {rf(1, receipts[0]), rf(2, receipts[1]), rf(3, receipts[2])}, path,
                          QStringLiteral("F"), &parts);
        ASSERT_GE(parts.size(), 2);
        int pages = 0;
        for (const QString& part : parts) {
            auto doc = fixtures::open_checked(part);
            ASSERT_TRUE(doc);
            pages += doc->numPages();
            EXPECT_TRUE(QFileInfo(part).size() <= limit || doc->numPages() == 1)
                << part.toStdString() << ": " << QFileInfo(part).size();
        }
        // Four pages over all parts: regrouping items to meet the limit must neither lose a page
        // nor write one twice.
        EXPECT_EQ(pages, 4);
    }
}

TEST_F(AccountPdfTest, RerunRemovesOldPartsOfBothLanguagesAndNothingElse) {
    const QString stem = QStringLiteral("6640_Reise_2026-03");
    const QString path = out(stem + QStringLiteral(".pdf"));
    // Leftovers of two earlier splits, one in each language and with different totals. Gaps in the
    // numbering don't matter, each file is matched by its name alone.
    const QStringList old_parts = {stem + QStringLiteral(" (Teil 1 von 3).pdf"), stem + QStringLiteral(" (Teil 3 von 3).pdf"),
                                   stem + QStringLiteral(" (part 1 of 2).pdf"), stem + QStringLiteral(" (part 2 of 2).pdf")};
    // Each name misses the pattern in one way: text after the bracket, no part number, a total of
    // 1, a letter for the number, a longer stem, another stem, another ending.
    const QStringList kept = {stem + QStringLiteral(" (Teil 1 von 2) Kopie.pdf"), stem + QStringLiteral(" (Teilzahlung).pdf"),
                              stem + QStringLiteral(" (Teil 1 von 1).pdf"),       stem + QStringLiteral(" (Teil x von 2).pdf"),
                              stem + QStringLiteral("X (Teil 1 von 2).pdf"),     QStringLiteral("6640_Auto_2026-03 (Teil 1 von 2).pdf"),
                              stem + QStringLiteral(" (Teil 1 von 2).PDF.bak")};
    for (const QString& n : old_parts + kept) fixtures::write(out(n), "x");
    // A folder in place of a part file cannot be removed.
    const QString blocker = stem + QStringLiteral(" (Teil 2 von 3).pdf");
    QDir(dir.filePath(QStringLiteral("Konten"))).mkdir(blocker);

    const QString r = file(QStringLiteral("r.pdf"), fixtures::receipt_pdf(1));
    QStringList parts;
    const QStringList warnings = write_account_pdf(cover, QString(), {rf(1, r)}, path, QStringLiteral("F"), &parts);
    // An old part that can't be removed costs a warning, not the document. Parts that were removed
    // aren't mentioned.
    EXPECT_EQ(warnings, QStringList{belvaro::tr("Alte Teildatei konnte nicht entfernt werden: {file}", {{"file", blocker}})});
    EXPECT_EQ(parts, QStringList{path});
    QStringList expected = kept;
    expected << blocker << stem + QStringLiteral(".pdf");
    // Both lists are sorted the same way before comparing, because the order from QDir needn't
    // match that of QStringList::sort.
    expected.sort();
    QStringList actual = folder();
    actual.sort();
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(is_part_file_name(stem + QStringLiteral(" (part 10 of 12).pdf"), stem));
    // A number above the total is no part name, while the two-digit 10 of 12 before it is one.
    EXPECT_FALSE(is_part_file_name(stem + QStringLiteral(" (Teil 3 von 2).pdf"), stem));
}

TEST_F(AccountPdfTest, TargetInMissingFolderRaisesAndLeavesNothing) {
    const QString r = file(QStringLiteral("r.pdf"), fixtures::receipt_pdf(1));
    const QString path = dir.filePath(QStringLiteral("nope/6640_2026-03.pdf"));
    // Taken after the receipt is written, so any difference later comes from the failed call.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList parts;
    EXPECT_THROW(write_account_pdf(cover, QString(), {rf(1, r)}, path, QStringLiteral("F"), &parts), belvaro::WriteError);
    // On failure no path is reported, so a caller doesn't get the name of a file that isn't there.
    EXPECT_TRUE(parts.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);

    // A folder standing where the file must go raises as well.
    const QString blocked = out(QStringLiteral("blocked.pdf"));
    // The target name itself becomes a folder, so its parent exists and the failure differs from
    // the one above.
    QDir().mkpath(blocked);
    EXPECT_THROW(write_account_pdf(cover, QString(), {rf(1, r)}, blocked, QStringLiteral("F")), belvaro::WriteError);
}
