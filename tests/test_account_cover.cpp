// The cover of an account document and of an employee's expense statement,
// and the whole document built from an account group.
#include "report/account_cover.h"

#include "files.h"
#include "i18n.h"
#include "report/account_pdf.h"
#include "report_fixtures.h"
#include "report_pdf_fixtures.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace belvaro;
using namespace belvaro::report;

namespace {

LocalTime fixed_clock() { return {QDate(2026, 4, 2), QTime(9, 30)}; }

// Tests fill this by position, so the order of the fields matters: a new one belongs at the end,
// or the existing initializers shift.
struct Spec {
    QString file;
    QString date;
    double brutto = 0;
    double rate = 8.1;
    QString account = QStringLiteral("6640");
    QString kind = {};
    QString linked_to = {};
    QString vendor = QStringLiteral("SBB");
};

// An empty date becomes no date at all, not an empty string. The path joins folder and file, so
// tests with real files pass their temporary folder.
EntryPtr entry(const Spec& s, const QString& folder = QStringLiteral("/belege")) {
    std::optional<QString> date;
    if (!s.date.isEmpty()) date = s.date;
    auto e = belvaro::testing::make_entry({.file = s.file, .date = date, .brutto = s.brutto, .rate = s.rate,
                                  .account = s.account, .kind = s.kind, .linked_to = s.linked_to,
                                  .path = folder + QLatin1Char('/') + s.file});
    e->vendor = s.vendor;
    // Replaces the category that make_entry gave a fee, so fee rows on these covers read "Gebühr".
    e->category = s.kind.isEmpty() ? QStringLiteral("Reise") : QStringLiteral("Gebühr");
    return e;
}

Project month() { return belvaro::testing::make_month(2026, 3); }

std::shared_ptr<Client> company() {
    auto c = std::make_shared<Client>();
    c->name = QStringLiteral("Muster AG");
    // 2870 has a name in the chart and 2880 has none. The employee test relies on this: its cover
    // shows "2870 Spesen Mitarbeitende" but a bare "2880".
    c->accounts = {{QStringLiteral("6640"), QStringLiteral("Reise")},
                   {QStringLiteral("2870"), QStringLiteral("Spesen Mitarbeitende")}};
    c->employee_contra = QStringLiteral("2870");
    c->card_account = QStringLiteral("2880");
    return c;
}

// The text lines of every page: words on one baseline joined by blanks.
std::vector<QStringList> page_lines(Poppler::Document& doc) {
    std::vector<QStringList> pages;
    for (int i = 0; i < doc.numPages(); ++i) {
        auto boxes = doc.page(i)->textList();
        // Rebuilds reading order from positions: top to bottom by the lower edge of each word, and
        // left to right where the edges differ by no more than 2 points. Table cells of one row
        // thus end up side by side.
        std::stable_sort(boxes.begin(), boxes.end(), [](const auto& a, const auto& b) {
            const double ya = a->boundingBox().bottom(), yb = b->boundingBox().bottom();
            if (std::abs(ya - yb) > 2) return ya < yb;
            return a->boundingBox().left() < b->boundingBox().left();
        });
        QStringList lines;
        double last = -100;
        for (const auto& b : boxes) {
            const double y = b->boundingBox().bottom();
            // A word starts a new line when its lower edge is more than 2 points from that of the
            // word before. Otherwise it joins the line after a blank, which turns a table row into
            // one string such as "6640 2850 8.1% 60.00 4.50 1".
            if (std::abs(y - last) > 2 || lines.isEmpty()) lines << b->text();
            else lines.last() += QLatin1Char(' ') + b->text();
            last = y;
        }
        pages.push_back(lines);
    }
    return pages;
}

QStringList all_lines(Poppler::Document& doc) {
    QStringList out;
    for (const auto& p : page_lines(doc)) out << p;
    return out;
}

// The clock is replaced outside the fixture object, so TearDown must reset it or later tests in
// the same program would still see 2 April 2026.
class AccountCoverTest : public ::testing::Test {
protected:
    void SetUp() override { set_clock_for_tests(fixed_clock); }
    void TearDown() override {
        set_clock_for_tests(nullptr);
        set_max_pdf_bytes_for_tests(std::nullopt);
    }
};

}  // namespace

TEST_F(AccountCoverTest, SplitReceiptFeeAndForeignCurrency) {
    Project p = month();
    auto a = entry({QStringLiteral("a.pdf"), QStringLiteral("2026-03-02"), 100.0, -1});
    // The parts add up to the gross amount of 100.00. Tax is contained in each: 60 × 8.1 / 108.1
    // gives 4.50 and 40 × 2.6 / 102.6 gives 1.01, the figures expected below.
    a->splits = {{60.0, 8.1}, {40.0, 2.6}};
    auto fee = entry({QStringLiteral("a.pdf"), {}, 2.0, 0.0, QStringLiteral("6640"), QStringLiteral("fee"),
                      QStringLiteral("a.pdf"), QStringLiteral("Karte")});
    auto taxi = entry({QStringLiteral("t.pdf"), QStringLiteral("2026-03-04"), 20.0, 0.0});
    taxi->currency = QStringLiteral("EUR");
    taxi->fx_rate = 0.95;
    taxi->note = QStringLiteral("Taxi");
    // Deliberately not in date order: the cover must still number the receipt of 2 March as 1 and
    // the taxi of 4 March as 2, and give the fee the number of the receipt it is linked to.
    p.entries = {fee, taxi, a};
    auto client = company();
    const auto groups = account_groups(p, client);
    // All three entries carry account 6640, so they form a single group.
    ASSERT_EQ(groups.size(), 1u);

    auto doc = fixtures::open(account_cover(p, client, QStringLiteral("Muster AG"), groups[0]));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->info(QStringLiteral("Title")), QStringLiteral("Konto 6640 Reise"));
    const QStringList lines = all_lines(*doc);
    auto has = [&](const QString& l) { return lines.contains(l); };
    EXPECT_TRUE(has(QStringLiteral("Konto 6640 Reise"))) << lines.join(QLatin1Char('\n')).toStdString();
    // For a client's own cover the contra account is 2850, neither of the two that company() sets
    // for employees and the card.
    EXPECT_TRUE(has(QStringLiteral("Gegenkonto: 2850 \u00B7 MWST-Methode: Effektiv \u00B7 Währung: CHF")));
    // Bookings: two lines of the split receipt, the fee and the taxi at 0 %.
    EXPECT_TRUE(has(QStringLiteral("6640 2850 8.1% 60.00 4.50 1")));
    EXPECT_TRUE(has(QStringLiteral("6640 2850 2.6% 40.00 1.01 1")));
    // The fee and the taxi share accounts and rate, so they merge into one booking of two
    // receipts: 2.00 + 20.00 × 0.95 = 21.00.
    EXPECT_TRUE(has(QStringLiteral("6640 2850 0% 21.00 0.00 2")));
    // Receipts: the split receipt twice under number 1, its fee as 1 too.
    EXPECT_TRUE(has(QStringLiteral("1 02.03.2026 SBB Reise 8.1% 60.00 4.50")));
    EXPECT_TRUE(has(QStringLiteral("1 02.03.2026 SBB Reise 2.6% 40.00 1.01")));
    // The fee has no date of its own, and the cover shows a dash instead of borrowing the
    // receipt's.
    EXPECT_TRUE(has(QStringLiteral("1 \u2014 Karte Gebühr 0% 2.00 0.00")));
    // The note wraps in its column: above and below the row's middle line.
    EXPECT_TRUE(has(QStringLiteral("2 04.03.2026 SBB Reise 0% 19.00 0.00")));
    // The two halves of the note sit on baselines of their own, so page_lines returns them as
    // separate lines and not as part of the taxi row.
    EXPECT_TRUE(has(QStringLiteral("Taxi (EUR 20.00 \u00D7")));
    EXPECT_TRUE(has(QStringLiteral("0.95)")));
    // Gross is 60.00 + 40.00 + 2.00 + 19.00, with the taxi in francs, and tax is 4.50 + 1.01.
    EXPECT_TRUE(has(QStringLiteral("Total 121.00 5.51")));
}

TEST_F(AccountCoverTest, EmployeeCoverShowsPayoutOrCardPaidText) {
    Project p = month();
    p.entries = {entry({QStringLiteral("a.pdf"), QStringLiteral("2026-03-02"), 108.1, 8.1}),
                 entry({QStringLiteral("b.pdf"), QStringLiteral("2026-03-03"), 12.0, 0.0, QString()})};
    auto firm = company();
    auto emp = std::make_shared<Employee>();
    emp->name = QStringLiteral("Anna Muster");
    emp->company = firm;
    // The group has neither account number nor name, as an expense statement spans accounts. Its
    // entries total 108.10 + 12.00, the 120.10 of the payout banner.
    AccountGroup g{QString(), QString(), numbered_ok_entries(p)};

    struct Case {
        const char* name;
        QString contra;
        QString banner, detail;
    };
    const std::vector<Case> cases = {
        {"paid out", QString(), QStringLiteral("Auszuzahlen an Anna Muster: CHF 120.10"),
         QStringLiteral("Gegenkonto: 2870 Spesen Mitarbeitende \u00B7 Zahlungsweg: Überweisung")},
        {"company card", QStringLiteral("2880"), QStringLiteral("Keine Auszahlung: bezahlt mit Firmenkarte"),
         QStringLiteral("Gegenkonto: 2880")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty override falls back to the company's employee_contra, 2870, and money is paid
        // out. 2880 equals the company's card_account, so the cover says that nothing is paid out.
        emp->contra_override = c.contra;
        // Checks the wording with a given amount; the cover below has to reach the same amount
        // from the group's entries.
        EXPECT_EQ(payout_lines(*emp, 120.1), (QStringList{c.banner, c.detail}));
        auto doc = fixtures::open(account_cover(p, emp, QStringLiteral("Muster AG"), g,
                                                QStringLiteral("Spesenabrechnung Anna Muster März 2026"),
                                                emp->person_lines()));
        ASSERT_TRUE(doc);
        const QStringList lines = page_lines(*doc).at(0);
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("Spesenabrechnung Anna Muster März 2026"));
        EXPECT_EQ(lines[1], c.banner) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(lines[2], c.detail);
        EXPECT_EQ(lines[3], QStringLiteral("Muster AG \u00B7 März 2026"));
        // No group account: bookings follow the entries' own accounts.
        const QString haben = c.contra.isEmpty() ? QStringLiteral("2870") : c.contra;
        // The gross amount contains the tax: 108.10 × 8.1 / 108.1 = 8.10.
        EXPECT_TRUE(lines.contains(QStringLiteral("6640 %1 8.1% 108.10 8.10 1").arg(haben)));
        // The second entry has no account, so its booking shows a dash on the debit side rather
        // than being dropped.
        EXPECT_TRUE(lines.contains(QStringLiteral("\u2014 %1 0% 12.00 0.00 1").arg(haben)));
    }
    // A client given person lines shows them, without payout lines.
    auto doc = fixtures::open(account_cover(p, firm, QStringLiteral("Muster AG"), g, QStringLiteral("T"),
                                            QStringList{QStringLiteral("Mitarbeiter/in: X")}));
    const QStringList lines = page_lines(*doc).at(0);
    // With a client the company line follows the title directly, where an employee's cover has the
    // two payout lines first.
    EXPECT_EQ(lines.value(1), QStringLiteral("Muster AG \u00B7 März 2026"));
    EXPECT_EQ(lines.value(2), QStringLiteral("Mitarbeiter/in: X"));
}

TEST_F(AccountCoverTest, SignatureBlockStaysWholeOnTheLastPage) {
    auto firm = company();
    auto emp = std::make_shared<Employee>();
    emp->name = QStringLiteral("Anna Muster");
    emp->company = firm;
    // Counts the lengths that gave more than one page. Without the final check on it, a denser
    // layout could keep every cover on one page and the test would pass without meeting a page
    // break.
    int multi_page = 0;
    // Enough receipts to push the block across the first page break at one
    // of these lengths.
    for (int n = 30; n <= 52; n += 2) {
        SCOPED_TRACE(n);
        Project p = month();
        for (int i = 0; i < n; ++i)
            p.entries.push_back(entry({QStringLiteral("r%1.pdf").arg(i), QStringLiteral("2026-03-10"), 10.0 + i}));
        AccountGroup g{QString(), QString(), numbered_ok_entries(p)};
        auto doc = fixtures::open(account_cover(p, emp, QStringLiteral("Muster AG"), g, QStringLiteral("T"),
                                                emp->person_lines(), true));
        ASSERT_TRUE(doc);
        const auto pages = page_lines(*doc);
        if (pages.size() > 1) ++multi_page;
        const QStringList& last = pages.back();
        // Counts lines of the last page by prefix. The two signature columns share baselines, so
        // page_lines joins them and each label appears twice in one line.
        const auto find = [&](const QString& prefix) {
            return std::count_if(last.begin(), last.end(), [&](const QString& l) { return l.startsWith(prefix); });
        };
        EXPECT_EQ(find(QStringLiteral("Mitarbeiter/in Visum")), 1);
        EXPECT_EQ(find(QStringLiteral("Datum: ____________ Datum: ____________")), 1);
        EXPECT_EQ(find(QStringLiteral("Unterschrift: Unterschrift:")), 1);
        EXPECT_EQ(find(QString(34, QLatin1Char('_')) + QLatin1Char(' ') + QString(34, QLatin1Char('_'))), 1);
        // The counts above find each row of the block once on the last page; this loop makes sure
        // that no signature label was left on an earlier one.
        for (size_t i = 0; i + 1 < pages.size(); ++i)
            EXPECT_FALSE(pages[i].join(QLatin1Char('\n')).contains(QStringLiteral("Unterschrift")));
    }
    EXPECT_GT(multi_page, 0);
}

TEST_F(AccountCoverTest, AccountDocumentHasCoverThenStampedReceipts) {
    QTemporaryDir dir;
    // Only a.pdf and b.pdf are written. The entry for gone.pdf points to a file that does not
    // exist, to show that the document is still built and the gap is reported.
    fixtures::write(dir.filePath(QStringLiteral("a.pdf")), fixtures::receipt_pdf(3, QStringLiteral("Hotel")));
    fixtures::write(dir.filePath(QStringLiteral("b.pdf")), fixtures::receipt_pdf(1, QStringLiteral("Taxi")));
    Project p = month();
    p.entries = {entry({QStringLiteral("a.pdf"), QStringLiteral("2026-03-02"), 300.0}, dir.path()),
                 entry({QStringLiteral("a.pdf"), {}, 3.0, 0.0, QStringLiteral("6640"), QStringLiteral("fee"),
                        QStringLiteral("a.pdf")},
                       dir.path()),
                 entry({QStringLiteral("b.pdf"), QStringLiteral("2026-03-05"), 30.0}, dir.path()),
                 entry({QStringLiteral("gone.pdf"), QStringLiteral("2026-03-06"), 5.0}, dir.path())};
    auto client = company();
    const auto groups = account_groups(p, client);
    ASSERT_EQ(groups.size(), 1u);
    const QString path = dir.filePath(account_file_name(groups[0], p));
    QStringList parts;
    const QStringList warnings = build_account_pdf(p, client, QStringLiteral("Muster AG"), groups[0], path, {}, &parts);
    // The missing receipt keeps its number, 3, since numbers come from the entries and not from
    // the files found.
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Beleg 3 fehlt: gone.pdf")});
    // The document fits in one file, so the list of parts holds just the requested path.
    EXPECT_EQ(parts, QStringList{path});
    auto doc = fixtures::open_checked(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->info(QStringLiteral("Title")), QStringLiteral("6640_Reise_2026-03"));
    EXPECT_EQ(doc->info(QStringLiteral("Author")), QStringLiteral("Muster AG"));
    EXPECT_TRUE(doc->info(QStringLiteral("Creator")).startsWith(QStringLiteral("Belvaro ")));
    // The cover is rendered a second time on its own to learn its page count, so the checks below
    // hold when the layout needs more or fewer pages.
    const auto cover = fixtures::open(account_cover(p, client, QStringLiteral("Muster AG"), groups[0]));
    const int cover_pages = cover->numPages();
    // Three pages of a.pdf and one of b.pdf follow the cover. The fee shares a.pdf with its
    // receipt and does not add the pages again, and gone.pdf adds none.
    ASSERT_EQ(doc->numPages(), cover_pages + 3 + 1);
    for (int i = 0; i < cover_pages; ++i) EXPECT_FALSE(fixtures::stamp_on(*doc->page(i)).has_value());
    // Each page of a receipt carries the stamp, so number 1 is expected three times before number
    // 2.
    const QStringList expected = {QStringLiteral("Nr. 1 \u00B7 6640"), QStringLiteral("Nr. 1 \u00B7 6640"),
                                  QStringLiteral("Nr. 1 \u00B7 6640"), QStringLiteral("Nr. 2 \u00B7 6640")};
    for (int i = 0; i < 4; ++i) {
        auto s = fixtures::stamp_on(*doc->page(cover_pages + i));
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->text, expected[i]);
    }
}
