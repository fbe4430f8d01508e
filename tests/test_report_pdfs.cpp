// The month's PDF documents read back with Poppler: house style (footer,
// header block, tables), the booking proposal and the employees' overview.
#include "report/documents.h"
#include "report/style.h"
#include "workspace/client.h"
#include "workspace/employee.h"

#include "errors.h"
#include "files.h"
#include "i18n.h"
#include "pdf_read.h"
#include "report_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace belvaro;
using namespace belvaro::report;
using belvaro::testing::EntrySpec;
using belvaro::testing::make_entry;
using belvaro::testing::make_month;
using belvaro::testing::read_pdf;
using belvaro::testing::read_pdf_file;
using pdf::MM;

namespace {

// The footer prints this moment as "15.12.2026 20:15". The odd 33 seconds would show up if the
// format ever included seconds.
LocalTime fixed_clock() { return {QDate(2026, 12, 15), QTime(20, 15, 33)}; }

// Holds the clock still for one scope, so that the footer text can be compared exactly. The
// destructor also runs when a failed ASSERT leaves the test early.
struct FixedClock {
    FixedClock() { set_clock_for_tests(&fixed_clock); }
    ~FixedClock() { set_clock_for_tests(nullptr); }
};

// Goes back to German rather than to the language found before, so it only fits tests that start
// out in German.
struct English {
    English() { set_language(QStringLiteral("en")); }
    ~English() { set_language(QStringLiteral("de")); }
};

// The top of the first word with this text on a page, -1 when missing.
double top_of(const belvaro::testing::PdfRead& r, int page, const QString& text, double below = -1) {
    // Takes the first match in the order Poppler lists the words. The comparison with below is
    // strict and y grows downwards, so passing the top of a heading skips that line and everything
    // above it.
    for (const auto& w : r.words(page))
        if (w.text == text && w.box.top() > below) return w.box.top();
    return -1;
}

// Three receipts and one fee are ok. They give 6640 at 8.1% with 108.10 + 60 = 168.10, 6640 at
// 2.6% with 40, 6840 at 0% with 2, and 50 without an account. The receipt in review and the
// excluded one must stay out of every sum.
Project proposal_month() {
    Project p = make_month(2026, 3);
    auto split = make_entry({.file = "split.pdf", .date = "2026-03-04", .brutto = 100, .rate = -1, .account = "6640"});
    split->splits = {{60.0, 8.1}, {40.0, 2.6}};
    p.entries = {
        make_entry({.file = "hotel.pdf", .date = "2026-03-02", .brutto = 108.10, .rate = 8.1, .account = "6640"}),
        split,
        make_entry({.file = "kiosk.pdf", .date = "2026-03-06", .brutto = 50, .rate = 0, .account = ""}),
        make_entry({.file = "offen.pdf", .status = "review", .brutto = 70, .account = "6640"}),
        make_entry({.file = "weg.pdf", .status = "excluded", .brutto = 80, .account = "6640"}),
        make_entry({.file = "hotel.pdf", .brutto = 2, .rate = 0, .account = "6840", .kind = "fee", .linked_to = "hotel.pdf"}),
    };
    return p;
}

}  // namespace

TEST(ReportStyle, FooterAndHeaderBlockOnPortraitAndLandscape) {
    FixedClock clock;
    for (auto o : {pdf::Orientation::Portrait, pdf::Orientation::Landscape}) {
        const auto st = _styles();
        Project p = make_month(2026, 3);
        pdf::Story story = _header_block(st, QStringLiteral("Titel"), QString(), p, {QStringLiteral("Extra <b>1</b>")});
        // Ninety lines overflow one page in both orientations, so the footer is also checked on a
        // page that has no header block.
        for (int i = 0; i < 90; ++i) story.push_back(pdf::Paragraph(QStringLiteral("Zeile %1").arg(i), st.at("body")));
        auto r = read_pdf(pdf::render(house_setup(QStringLiteral("Titel"), QString(), o), story));
        ASSERT_GE(r.pages(), 2);
        for (int page = 0; page < r.pages(); ++page) {
            const QSizeF size = r.page_size(page);
            bool number = false;
            for (const auto& w : r.words(page)) {
                // Body lines such as "Zeile 1" contain the same digits, so only words in the
                // lowest 20 mm of the page count as the page number.
                if (w.text != QString::number(page + 1) || w.box.top() < size.height() - 20 * MM) continue;
                number = true;
                // Measured from the real page size, so the same check covers both orientations:
                // the number ends at the 18 mm side margin and sits 10 mm above the lower edge.
                EXPECT_NEAR(w.box.right(), size.width() - 18 * MM, 1.0);
                EXPECT_NEAR(w.box.bottom(), size.height() - 10 * MM, 2.5);
            }
            // Without this flag a page lacking its number would pass, since the checks in the loop
            // would simply not run.
            EXPECT_TRUE(number) << "page " << page;
            // An empty firm leaves the separator at the start.
            EXPECT_TRUE(r.flat_text(page).contains(QStringLiteral("· Belvaro 6.4.0 · 15.12.2026 20:15")));
            EXPECT_TRUE(r.flat_text(page).contains(QStringLiteral("Seite %1").arg(page + 1)));
        }
        const QString first = r.flat_text(0);
        // The extra line is printed as plain text, so its tags appear literally instead of turning
        // the 1 bold. Next to the empty firm name only the separator and the month are left under
        // the title.
        EXPECT_TRUE(first.startsWith(QStringLiteral("Titel · März 2026 Extra <b>1</b> Zeile 0"))) << first.toStdString();
    }
}

TEST(ReportStyle, SharedTextsWithoutOwner) {
    // With no owner each helper falls back to a fixed text: effective method, CHF, account 1171
    // without a name, and no contra account.
    EXPECT_EQ(_vat_method_text(nullptr), QStringLiteral("Effektiv"));
    EXPECT_EQ(_currency(nullptr), QStringLiteral("CHF"));
    EXPECT_EQ(input_vat_text(nullptr), QStringLiteral("Vorsteuer (MWST-Betrag) auf Konto 1171"));
    EXPECT_EQ(_contra_text(nullptr), QStringLiteral("(kein Konto)"));
    EXPECT_EQ(creator_text(), QStringLiteral("Belvaro 6.4.0"));
    const auto st = _styles();
    for (const char* key : {"title", "sub", "body", "banner", "warn", "cell", "small"}) EXPECT_TRUE(st.count(key)) << key;
    EXPECT_EQ(st.at("title").font, pdf::HELVETICA_BOLD);
    EXPECT_DOUBLE_EQ(st.at("cell").size, 8.5);
}

TEST(ReportStyle, HouseTableRightAlignsColumnsAndStylesTheTotalRow) {
    // The arguments after the rows are the column widths, the indexes of the columns to align
    // right, and whether the last row is a total.
    auto t = _table({{QStringLiteral("Konto"), QStringLiteral("Betrag")},
                     {QStringLiteral("6640"), QStringLiteral("1'234.50")},
                     {QStringLiteral("Total"), QStringLiteral("1'234.50")}},
                    {40 * MM, 40 * MM}, {1}, true);
    ASSERT_EQ(t.row_styles.size(), 3u);
    EXPECT_EQ(t.row_styles[0].font, pdf::HELVETICA_BOLD);
    EXPECT_EQ(t.row_styles[1].font, pdf::HELVETICA);
    EXPECT_EQ(t.row_styles[2].font, pdf::HELVETICA_BOLD);
    // The total row is set apart by a line above it as well as by its bold font.
    EXPECT_DOUBLE_EQ(t.row_styles[2].above.width, 0.8);
    auto r = read_pdf(pdf::render(house_setup(QStringLiteral("T"), QStringLiteral("F")), {t}));
    // Centred 80 mm table: the right column ends 6 pt inside its right edge,
    // header included.
    const double right_edge = 105 * MM + 40 * MM - 6;
    std::vector<double> rights;
    for (const auto& w : r.words(0))
        if (w.text == QStringLiteral("Betrag") || w.text == QStringLiteral("1'234.50")) rights.push_back(w.box.right());
    // The heading once and the amount twice. Fewer hits would mean that a cell was wrapped or
    // lost.
    ASSERT_EQ(rights.size(), 3u);
    for (double x : rights) EXPECT_NEAR(x, right_edge, 0.8);
}

TEST(ReportProposal, MonthWithAllKindsOfReceipts) {
    FixedClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Buchungsvorschlag_2026-03.pdf"));
    // The firm name holds & and angle brackets on purpose. It has to come out unchanged both on
    // the page and in the Author field.
    const int n = build_overview_pdf(proposal_month(), nullptr, QStringLiteral("Muster & Co <AG>"), path);
    EXPECT_EQ(n, 4);  // 6640 @ 8.1, 6640 @ 2.6, 6840 @ 0, (kein Konto) @ 0
    auto r = read_pdf_file(path);
    ASSERT_EQ(r.pages(), 1);
    EXPECT_EQ(r.info("Title"), QStringLiteral("Buchungsvorschlag März 2026"));
    EXPECT_EQ(r.info("Author"), QStringLiteral("Muster & Co <AG>"));
    EXPECT_EQ(r.info("Creator"), QStringLiteral("Belvaro 6.4.0"));
    const QString text = r.flat_text(0);
    // The first row is hotel.pdf plus the 60 of the split: 108.10 + 60 = 168.10 with 8.10 + 4.50 =
    // 12.60 tax. The totals are 168.10 + 40 + 2 + 50 = 260.10 and 12.60 + 1.01 = 13.61. The total
    // count is 5 for four entries because the split receipt counts in two rows. The excluded
    // receipt is not among those still to review.
    for (const char* want :
         {"Buchungsvorschlag März 2026", "Muster & Co <AG> · März 2026",
          "Gegenkonto: (kein Konto) · MWST-Methode: Effektiv · Währung: CHF",
          "Vorsteuer (MWST-Betrag) auf Konto 1171", "Eine Zeile = eine Buchung. Nur Belege mit Status OK.",
          "6640 8.1% 168.10 12.60 2 6640_2026-03.pdf", "6640 2.6% 40.00 1.01 1", "6840 0% 2.00 0.00 1",
          "0% 50.00 0.00 1 Ohne-Konto_2026-03.pdf", "Total 260.10 13.61 5", "MWST-Zusammenfassung",
          "OK-Belege ohne Konto: 1", "Noch zu prüfen: 1"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
    }
    // "(kein Konto)" stays on one line inside its narrow column, in the row
    // of its file.
    const double kein = top_of(r, 0, QStringLiteral("(kein"), top_of(r, 0, QStringLiteral("Bezeichnung"))),
                 konto = top_of(r, 0, QStringLiteral("Konto)"), kein - 1);
    // The search for "(kein" starts below the column heading because the contra account line near
    // the top holds the same words. The one for "Konto)" starts 1 pt higher than the match, as the
    // strict comparison would otherwise skip a word on the same line.
    const double file = top_of(r, 0, QStringLiteral("Ohne-Konto_2026-03.pdf"));
    EXPECT_GT(kein, 0);
    EXPECT_NEAR(konto, kein, 1);
    // The file name may sit a little higher or lower within the same row, so the tolerance is
    // wider than for two words of one cell.
    EXPECT_NEAR(kein, file, 6);
    EXPECT_LT(text.indexOf(QStringLiteral("OK-Belege ohne Konto")), text.indexOf(QStringLiteral("Noch zu prüfen")));
    EXPECT_FALSE(text.contains(QStringLiteral("weg.pdf")));
    // VAT summary below its heading: 8.1 %, 2.6 %, then 0 % last.
    const double head = top_of(r, 0, QStringLiteral("MWST-Zusammenfassung"));
    // The rates also stand in the booking table further up. With head at -1 the searches below
    // would find those and compare the wrong table.
    ASSERT_GT(head, 0);
    const double r81 = top_of(r, 0, QStringLiteral("8.1%"), head), r26 = top_of(r, 0, QStringLiteral("2.6%"), head),
                 r0 = top_of(r, 0, QStringLiteral("0%"), head);
    ASSERT_GT(r81, head);
    EXPECT_LT(r81, r26);
    EXPECT_LT(r26, r0);
    // The summary adds up by rate across accounts: 0% joins the 2.00 of 6840 and the 50.00 without
    // an account to 52.00.
    EXPECT_TRUE(text.contains(QStringLiteral("8.1% 168.10 12.60 2.6% 40.00 1.01 0% 52.00 0.00"))) << text.toStdString();
}

TEST(ReportProposal, EmptyMonthStillWritesItsFileAndEnglishTexts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("leer.pdf"));
    // The return value is the number of booking rows, so an empty month returns 0 although the
    // file is written.
    EXPECT_EQ(build_overview_pdf(make_month(2026, 2), nullptr, QStringLiteral("Firma"), path), 0);
    auto r = read_pdf_file(path);
    ASSERT_EQ(r.pages(), 1);
    const QString text = r.flat_text(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Total 0.00 0.00 0"))) << text.toStdString();
    // The hints about open receipts and missing accounts are left out when their count is zero,
    // instead of being printed with a 0.
    EXPECT_FALSE(text.contains(QStringLiteral("Noch zu prüfen")));
    EXPECT_FALSE(text.contains(QStringLiteral("OK-Belege")));

    // English applies from here to the end of the test. The second document goes to the same path
    // and replaces the German one.
    English en;
    build_overview_pdf(proposal_month(), nullptr, QStringLiteral("Firma"), path);
    auto e = read_pdf_file(path);
    EXPECT_EQ(e.info("Title"), QStringLiteral("Booking proposal March 2026"));
    const QString et = e.flat_text(0);
    // The file name printed in the row is translated along with the texts, so it agrees with the
    // name that account_file_name gives in that language.
    for (const char* want : {"Contra account: (no account) · VAT method: Effective · Currency: CHF", "VAT summary",
                             "0% 50.00 0.00 1 No-account_2026-03.pdf", "OK receipts without account: 1", "Still to review: 1", "Page 1"})
        EXPECT_TRUE(et.contains(QString::fromUtf8(want))) << want << "\n" << et.toStdString();
}

TEST(ReportProposal, LongTableContinuesUnderItsHeaderAndFailedWritesRaise) {
    Project p = make_month();
    // Each receipt has its own account, 6100 to 6189, and so its own row. That makes 90 rows,
    // enough to run over the page end.
    for (int i = 0; i < 90; ++i)
        p.entries.push_back(make_entry({.file = QStringLiteral("r%1.pdf").arg(i), .brutto = 10.0 + i,
                                        .account = QStringLiteral("6%1").arg(100 + i)}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lang.pdf"));
    EXPECT_EQ(build_overview_pdf(p, nullptr, QStringLiteral("F"), path), 90);
    auto r = read_pdf_file(path);
    ASSERT_GE(r.pages(), 2);
    // Finding the column heading on every page shows that the header row is repeated after each
    // page break.
    for (int page = 0; page < r.pages(); ++page)
        EXPECT_GT(top_of(r, page, QStringLiteral("Bezeichnung")), 0) << "page " << page;

    // A directory at the target: WriteError; an existing file keeps its bytes
    // when the folder is missing.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked.pdf")));
    EXPECT_THROW(build_overview_pdf(p, nullptr, QStringLiteral("F"), dir.filePath(QStringLiteral("blocked.pdf"))),
                 WriteError);
    // The folder "no" does not exist, and the function reports that as a WriteError instead of
    // creating it.
    EXPECT_THROW(build_overview_pdf(p, nullptr, QStringLiteral("F"), dir.filePath(QStringLiteral("no/x.pdf"))), WriteError);
}

namespace {

// Sets only the name and the chart. Method, currency and contra account keep the defaults of
// Client, which the tests read as Effektiv, CHF and 2850, so a change of those defaults shows up
// here.
std::shared_ptr<Client> sample_client() {
    auto c = std::make_shared<Client>();
    c->name = QStringLiteral("Muster AG");
    // 1171 stands first on purpose: a later test removes the input VAT account by erasing the
    // first element.
    c->accounts = {{QStringLiteral("1171"), QStringLiteral("Vorsteuer Material")},
                   {QStringLiteral("2850"), QStringLiteral("Privat")},
                   {QStringLiteral("6640"), QStringLiteral("Reise / Verpflegung")}};
    return c;
}

// An empty nr means an employee without a personnel number. The employee refers to the given
// company object, so changes made to it later take effect for the employee too.
std::shared_ptr<Employee> employee_of(const std::shared_ptr<Client>& company, const QString& name, const QString& nr) {
    auto e = std::make_shared<Employee>();
    e->name = name;
    e->personnel_no = nr;
    e->company = company;
    return e;
}

}  // namespace

TEST(ReportStyle, SharedTextsOfClientsAndEmployees) {
    auto c = sample_client();
    EXPECT_EQ(_vat_method_text(c), QStringLiteral("Effektiv"));
    EXPECT_EQ(input_vat_text(c), QStringLiteral("Vorsteuer (MWST-Betrag) auf Konto 1171 Vorsteuer Material"));
    EXPECT_EQ(_contra_text(c), QStringLiteral("2850 Privat"));
    EXPECT_EQ(_currency(c), QStringLiteral("CHF"));
    struct M {
        const char* method;
        const char* text;
        bool note;
    };
    // Unknown or empty methods are shown as Effektiv, but the input VAT note depends on the exact
    // text "effektiv". With "Effektiv" in a capital or an empty value the label is the same and
    // the note is empty.
    for (const M& m : {M{"saldo", "Saldosteuersatz", false}, M{"keine", "Nicht MWST-pflichtig", false},
                       M{"Effektiv", "Effektiv", false}, M{"", "Effektiv", false}, M{"effektiv", "Effektiv", true}}) {
        c->vat_method = QString::fromUtf8(m.method);
        EXPECT_EQ(_vat_method_text(c), QString::fromUtf8(m.text)) << m.method;
        EXPECT_EQ(input_vat_text(c).isEmpty(), !m.note) << m.method;
    }
    // The loop ended with "effektiv", which this step relies on, since the other methods give no
    // note at all. Without the chart entry the number 1171 remains and only its name disappears.
    c->accounts.erase(c->accounts.begin());  // no input-VAT account in the chart
    EXPECT_EQ(input_vat_text(c), QStringLiteral("Vorsteuer (MWST-Betrag) auf Konto 1171"));
    // An empty currency counts as not set and falls back to CHF, as with no owner.
    c->base_currency.clear();
    EXPECT_EQ(_currency(c), QStringLiteral("CHF"));
    c->base_currency = QStringLiteral("EUR");
    c->contra_account.clear();
    EXPECT_EQ(_contra_text(c), QStringLiteral("(kein Konto)"));

    // An employee answers through its company; its contra account is its own.
    auto e = employee_of(c, QStringLiteral("Anna"), QString());
    // Set on the company after the employee was created, and still visible through the employee,
    // which keeps no copy of its own.
    c->vat_method = QStringLiteral("saldo");
    EXPECT_EQ(_currency(e), QStringLiteral("EUR"));
    EXPECT_EQ(_vat_method_text(e), QStringLiteral("Saldosteuersatz"));
    // Neither the employee nor the company's employee setting names an account, and the company's
    // own contra account was cleared above, so nothing is left to show.
    EXPECT_EQ(_contra_text(e), QStringLiteral("(kein Konto)"));
    c->employee_contra = QStringLiteral("2850");
    // The company-wide account for employees applies as long as the employee has no override.
    EXPECT_EQ(_contra_text(e), QStringLiteral("2850 Privat"));
    e->contra_override = QStringLiteral("2999");
    // The override wins over the company's setting. 2999 is not in the chart, so the number stands
    // without a name.
    EXPECT_EQ(_contra_text(e), QStringLiteral("2999"));
    // Passed as a pointer to the base type, the employee must still be recognised as one and give
    // the same answer.
    EXPECT_EQ(_contra_text(Owner(std::shared_ptr<PeriodOwner>(e))), QStringLiteral("2999"));
}

TEST(ReportProposal, AccountNamesComeFromTheClientsChart) {
    auto c = sample_client();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.pdf"));
    Project p = proposal_month();
    auto groups = account_groups(p, c);
    // 6640, 6840 and the group without an account. The split receipt adds a rate to 6640 but no
    // group.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, QStringLiteral("Reise / Verpflegung"));
    EXPECT_TRUE(groups[1].name.isEmpty());  // 6840 is not in the chart
    build_overview_pdf(p, c, QStringLiteral("Firma"), path);
    const QString text = read_pdf_file(path).flat_text(0);
    // The table shows the name as it stands in the chart, while the file name uses the cleaned
    // form with hyphens.
    EXPECT_TRUE(text.contains(QStringLiteral("6640 Reise / Verpflegung 8.1% 168.10 12.60 2 6640_Reise-Verpflegung_2026-03.pdf")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("6840 0% 2.00 0.00 1 6840_2026-03.pdf"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Gegenkonto: 2850 Privat · MWST-Methode: Effektiv · Währung: CHF")));
    EXPECT_TRUE(text.contains(QStringLiteral("Vorsteuer (MWST-Betrag) auf Konto 1171 Vorsteuer Material")));

    c->vat_method = QStringLiteral("saldo");
    build_overview_pdf(p, c, QStringLiteral("Firma"), path);
    const QString saldo = read_pdf_file(path).flat_text(0);
    // Without the effective method the whole input VAT line goes, and the explanation follows
    // directly after the currency, as the next check shows.
    EXPECT_FALSE(saldo.contains(QStringLiteral("Vorsteuer")));
    EXPECT_TRUE(saldo.contains(QStringLiteral("Saldosteuersatz · Währung: CHF Eine Zeile = eine Buchung.")));
}

TEST(ReportTeam, OverviewWithClosedOpenBrokenAndCardPaidEmployees) {
    FixedClock clock;
    auto company = sample_client();
    company->card_account = QStringLiteral("1021");
    auto anna = employee_of(company, QStringLiteral("<b>Anna</b> & Co"), QStringLiteral("1001"));
    auto bert = employee_of(company, QStringLiteral("Bert"), QStringLiteral("1002"));
    // The override equals the company's card account, and that equality is what makes pays_out()
    // false. The ASSERT below confirms it before the table relies on it.
    bert->contra_override = QStringLiteral("1021");  // paid with the company card
    auto cora = employee_of(company, QStringLiteral("Cora"), QString());
    auto dora = employee_of(company, QStringLiteral("Dora"), QStringLiteral("1004"));
    ASSERT_FALSE(bert->pays_out());

    // The rows are filled by hand, so this test covers only how the figures are laid out and added
    // up, not how they are gathered from the months.
    std::vector<TeamRow> rows(4);
    rows[0].employee = anna;
    rows[0].count = 3;
    rows[0].gross = 120.5;
    rows[0].vat = 8.0;
    rows[0].payout = 120.5;
    rows[0].closed = true;
    rows[1].employee = bert;
    rows[1].pays_out = false;
    rows[1].count = 2;
    rows[1].gross = 1234.5;
    rows[1].vat = 50.25;
    rows[2].employee = cora;
    // Cora and Dora stand for months that could not be read. Their figures stay at zero and add
    // nothing to the totals.
    rows[2].error = true;
    rows[3].employee = dora;
    rows[3].error = true;
    // The fields are debit account, credit account, rate, gross, tax and count. The second booking
    // has neither account, to show how the gaps are printed.
    std::vector<TeamBooking> bookings = {{QStringLiteral("6640"), QStringLiteral("2850"), 8.1, 1355.0, 58.25, 5},
                                         {QString(), QString(), 0.0, 0.0, 0.0, 0}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Uebersicht_Mitarbeitende_2026-03.pdf"));
    build_team_overview_pdf(company.get(), 2026, 3, QStringLiteral("Treuhand & Partner"), rows, bookings, path);
    auto r = read_pdf_file(path);
    ASSERT_EQ(r.pages(), 1);
    EXPECT_EQ(r.info("Title"), QStringLiteral("Spesen Mitarbeitende März 2026"));
    EXPECT_EQ(r.info("Author"), QStringLiteral("Treuhand & Partner"));
    const QString text = r.flat_text(0);
    // The totals are 3 + 2 = 5 receipts, 120.50 + 1234.50 = 1355.00 gross and 8.00 + 50.25 = 58.25
    // tax, with only Anna's 120.50 paid out. Just Bert counts as not yet closed, because the two
    // damaged months are named in their own line instead. The tags in Anna's name are printed as
    // they are, and a missing debit account gets a text where a missing credit account gets a
    // dash.
    for (const char* want :
         {"Spesen Mitarbeitende März 2026", "Treuhand & Partner · Währung: CHF",
          "<b>Anna</b> & Co 1001 3 120.50 8.00 120.50 2850 · Überweisung ja",
          "Bert 1002 2 1'234.50 50.25 0.00 1021 · Firmenkarte nein", "Cora 0 0.00 0.00 0.00 2850 · Überweisung nein",
          "Total 5 1'355.00 58.25 120.50", "Monatsdatei defekt, nicht berücksichtigt: Cora, Dora",
          "Noch nicht abgeschlossen: 1", "Buchungsvorschlag März 2026", "Soll Haben MWST Brutto MWST-Betrag Anzahl",
          "6640 2850 8.1% 1'355.00 58.25 5", "(kein Konto) — 0% 0.00 0.00 0"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
    }
    // The header of the narrow last column is one word, set smaller.
    const auto words = r.words(0);
    // A heading broken inside the word would be read back in pieces, and none of them would equal
    // the full text.
    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](const auto& w) { return w.text == "Abgeschlossen"; }));

    // The same rows and bookings are written again, so any difference to the first document comes
    // from the language alone.
    English en;
    build_team_overview_pdf(company.get(), 2026, 3, QStringLiteral("F"), rows, bookings, path);
    const QString et = read_pdf_file(path).flat_text(0);
    for (const char* want : {"Employee expenses March 2026", "F · Currency: CHF", "1021 · Company card no",
                             "2850 · Bank transfer yes", "Month file damaged, not included: Cora, Dora",
                             "Not yet closed: 1", "Booking proposal March 2026", "Debit Credit VAT Gross VAT amount Count",
                             "(no account) —", "Page 1"})
        EXPECT_TRUE(et.contains(QString::fromUtf8(want))) << want << "\n" << et.toStdString();
}

TEST(ReportTeam, NoRowsGivesTheEmptyTablesWithoutWarnings) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("leer.pdf"));
    // A null company is allowed, and both lists may be empty. The table then consists of its
    // header and a total of zeros.
    build_team_overview_pdf(nullptr, 2026, 1, QStringLiteral("F"), {}, {}, path);
    const QString text = read_pdf_file(path).flat_text(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Total 0 0.00 0.00 0.00"))) << text.toStdString();
    // Both warnings depend on rows that are damaged or still open, so without rows neither line
    // may appear.
    EXPECT_FALSE(text.contains(QStringLiteral("Monatsdatei")));
    EXPECT_FALSE(text.contains(QStringLiteral("Noch nicht")));
    // The folder "x" is missing. The failed write has to raise here as it does for the booking
    // proposal.
    EXPECT_THROW(build_team_overview_pdf(nullptr, 2026, 1, QStringLiteral("F"), {}, {}, dir.filePath(QStringLiteral("x/y.pdf"))),
                 WriteError);
}
