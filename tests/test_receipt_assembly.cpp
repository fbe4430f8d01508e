// Receipt assembly: pages grouped into receipts, repeated receipts, order by
// date, and one receipt built from its text (VAT table, tip, currency,
// confidence).
#include "extractor/pdf_text.h"
#include "extractor/receipt.h"
#include "money.h"
#include "extractor_fixtures.h"
#include "receipt_pages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

namespace belvaro::extractor {
namespace {

// Puts all parts into one string so that a failed comparison prints the whole list. A part of 60
// at 8.1 becomes "(60.00, 8.1)" and a part of 5 at zero "(5.00, 0.0)". Nothing separates the parts
// and their order counts; an empty list gives "", which the cases use for a receipt that isn't
// split.
std::string show_splits(const std::vector<VatPart>& splits) {
    std::ostringstream out;
    for (const auto& s : splits) out << "(" << fixed_text(s.amount, 2) << ", " << float_repr(s.rate) << ")";
    return out.str();
}

// Leaves a blank after each number, the last included, so expected strings end in one: pages 1 and
// 2 give "1 2 ".
std::string show_pages(const std::vector<int>& pages) {
    std::ostringstream out;
    for (int p : pages) out << p << " ";
    return out.str();
}

// A page with enough text that its text layer is used as it is.
QString page(const QString& body) {
    // The closing line goes after the body, so the body's first line stays first on the page. It
    // holds no digits, so it adds no date or amount, but it does add 50 characters with its line
    // break, which counts where a page's length decides.
    return body + QStringLiteral("\nBesten Dank für Ihren Einkauf und auf Wiedersehen");
}

// Each row is a pair of neighbouring pages and whether the second belongs to the first. The rows
// cover three links: the same identification number on both pages, a ticket followed by a short
// page, and the vending text followed by a thank-you. For the ticket, 299 characters still
// continue and 300 do not. Blanks at the ends don't count: the padded row has 304 characters in
// all and is still a continuation.
TEST(ReceiptAssembly, ContinuationCases) {
    // Three rows share this ticket text. A ticket page without the order number line and the
    // longer heading is expected not to take even a short page, so shortening this text would
    // change what those rows test.
    const QString sbb = QStringLiteral("SBB CFF FFS Billett\nBestell-Nr 12345");
    const struct {
        QString prev, next;
        bool out;
    } cases[] = {
        {"Rechnung Identifizierungsnummer  A77\nSeite 1", "Identifizierungsnummer A77 Seite 2", true},
        {"Identifizierungsnummer A77", "Identifizierungsnummer A78", false},
        {"identifizierungsnummer A77", "identifizierungsnummer A77", false},  // case-sensitive
        {"Identifizierungsnummer A77", "Seite 2", false},
        {sbb, QString(299, QLatin1Char('x')), true},
        {sbb, QStringLiteral("  \n") + QString(299, QLatin1Char('x')) + QStringLiteral("\n "), true},
        {sbb, QString(300, QLatin1Char('x')), false},
        {QStringLiteral("SBB Billett"), QStringLiteral("kurz"), false},
        {QStringLiteral("FOODIES Automat"), QStringLiteral("Thank you!"), true},
        {QStringLiteral("FOODIES Automat"), QStringLiteral("thank you"), false},
    };
    // A failed row doesn't stop the loop. The message shows the first 20 characters of the next
    // page, since some rows fill it with 300 of the same letter.
    for (const auto& c : cases)
        EXPECT_EQ(detect_continuation(c.prev, c.next), c.out) << c.prev.toStdString() << " | " << c.next.left(20).toStdString();
}

// A cancellation needs both the word and a CHF amount, in any case. The two may stand on different
// lines, and a minus sign may come before the number, with or without blanks around it.
TEST(ReceiptAssembly, StornoAndDuplicateTests) {
    EXPECT_TRUE(is_storno(QStringLiteral("Storno CHF 12.50")));
    EXPECT_TRUE(is_storno(QStringLiteral("STORNO\nchf - 12.50")));
    EXPECT_TRUE(is_storno(QStringLiteral("storno CHF-5")));
    // Each of these two texts lacks one half: the first has no currency before the amount, the
    // second no cancellation word.
    EXPECT_FALSE(is_storno(QStringLiteral("Storno 12.50")));
    EXPECT_FALSE(is_storno(QStringLiteral("Total CHF 12.50")));

    // The reference receipt for the duplicate checks. Before each new field is tested, b is set
    // back to a, so that a single difference decides the result.
    Receipt a;
    a.date = ReceiptDate{QDate(2026, 3, 15), QTime(12, 30)};
    a.brutto = 45.0;
    a.vendor = QStringLiteral("Coop");
    Receipt b = a;
    // Amounts need not be identical: 45.009 against 45.00 is the same receipt, 45.02 is another.
    // The exact limit between the two is left open here.
    b.brutto = 45.009;
    EXPECT_TRUE(detect_duplicate(b, {a}));
    b.brutto = 45.02;
    EXPECT_FALSE(detect_duplicate(b, {a}));
    b = a;
    // Vendor names are compared with their case, so the same name in capitals is another vendor.
    b.vendor = QStringLiteral("COOP");
    EXPECT_FALSE(detect_duplicate(b, {a}));
    b = a;
    // One minute apart is enough to make two receipts, even with the same day, amount and vendor.
    b.date->time = QTime(12, 31);
    EXPECT_FALSE(detect_duplicate(b, {a}));
    // Without a date a receipt is no duplicate, not even of an exact copy of itself. Two undated
    // pages with equal text therefore both stay unmarked in RepeatedReceiptsAndOrder.
    Receipt undated = a;
    undated.date.reset();
    EXPECT_FALSE(detect_duplicate(undated, {undated}));
}

// Each row is the full text of a receipt with the fields expected from it. The rows differ in
// small ways on purpose, so a change to one rule should fail the few rows that depend on it.
TEST(ReceiptAssembly, BuildReceiptCases) {
    // Gives a row its name, address and date, so that these don't lower the confidence. The last
    // two rows do without it: one has no date and gets "medium", the other is just an amount and
    // gets "low".
    const QString head = QStringLiteral("Laden Muster AG\nBahnhofstrasse 1\n15.03.2026 12:30\n");
    // A rate of -1 goes with a receipt split over several rates, where the splits carry the rates
    // instead. Otherwise splits is "" and rate holds the single rate. An empty note or currency
    // means the field must be empty, not that it goes unchecked.
    struct Case {
        QString name, text;
        double brutto;
        double rate;
        std::string splits;
        QString vat_source, vat_note, currency, note, confidence;
    };
    // The note quotes both sums, so a row that expects it needs table rows adding up to 100.00 and
    // a printed total of 105.00.
    const QString mismatch = QStringLiteral("MWST-Tabelle (100.00) passt nicht zum Total (105.00) – Aufteilung prüfen");
    // Expected when an unchecked table does agree with the total: 60.00 + 40.00 is within 0.05 of
    // 100.03.
    const QString unsure = QStringLiteral("MWST-Tabelle unsicher gelesen – Aufteilung prüfen");
    const QString uncovered = QStringLiteral("MWST-Tabelle deckt nicht das ganze Total ab – Satz prüfen");
    const QString no_amounts = QStringLiteral("Mehrere MWST-Sätze ohne lesbare Beträge – Aufteilung prüfen");
    const QString bank = QStringLiteral("Sieht aus wie ein Kontoauszug mit mehreren Buchungen – Betrag prüfen");
    // Both rows prove themselves when the amount includes the tax: 60.00 × 8.1 / 108.1 = 4.50 and
    // 40.00 × 2.6 / 102.6 = 1.01. Such a table outranks the printed total, so the gross is 100.00
    // even where 105.00 or 100.05 is printed.
    const QString two_rates = QStringLiteral("MWST-Satz Betrag MWST\n8.1% 60.00 4.50\n2.6% 40.00 1.01\n");
    // The second tax amount is wrong on purpose. 40.00 at 2.6% gives 1.01 if tax is included and
    // 1.04 if it is added, so 1.50 fits neither. The split is still expected, but the gross stays
    // at the printed total.
    const QString two_rates_unchecked = QStringLiteral("MWST-Satz Betrag MWST\n8.1% 60.00 4.50\n2.6% 40.00 1.50\n");
    // For a single rate the row is held against the total. With 74.01 and 5.99 the row holds the
    // net, and their sum is the total of 80.00, so no note is due. With 50.00 and 3.75 the tax is
    // already inside the amount, which leaves 30.00 of the 80.00 uncovered. In the tip row the
    // card payment of 50.00 exceeds the total of 45.00, and the 5.00 between them becomes a part
    // at rate 0.
    const std::vector<Case> cases = {
        {"two checked rates give the gross; the printed total they miss is noted",
         head + "Depot 5.00\nTotal CHF 105.00\n" + two_rates, 100.0, -1, "(60.00, 8.1)(40.00, 2.6)", "table",
         mismatch, "CHF", "", "high"},
        {"two checked rates within 0.05 of the printed total", head + "Total CHF 100.05\n" + two_rates, 100.0, -1,
         "(60.00, 8.1)(40.00, 2.6)", "table", "", "CHF", "", "high"},
        {"two checked rates without a printed total", head + two_rates, 100.0, -1, "(60.00, 8.1)(40.00, 2.6)",
         "table", "", "", "", "high"},
        {"unchecked row: the total stays, mismatch noted", head + "Total CHF 105.00\n" + two_rates_unchecked, 105.0,
         -1, "(60.00, 8.1)(40.00, 2.6)", "table", mismatch, "CHF", "", "high"},
        {"unchecked row within 0.05: table unsure", head + "Total CHF 100.03\n" + two_rates_unchecked, 100.03, -1,
         "(60.00, 8.1)(40.00, 2.6)", "table", unsure, "CHF", "", "high"},
        {"same rate twice: first row only, no split",
         head + "Total CHF 60.00\nMWST-Satz Betrag MWST\n8.1% 60.00 4.50\n8.1% 40.00 3.00\n", 60.0, 8.1, "", "table",
         "", "CHF", "", "high"},
        {"one rate, row covers part of the total",
         head + "Total CHF 80.00\nMWST-Satz Betrag MWST\n8.1% 50.00 3.75\n", 80.0, 8.1, "", "table", uncovered, "CHF",
         "", "high"},
        {"one rate, row holds the net", head + "Total CHF 80.00\nMWST-Satz Betrag MWST\n8.1% 74.01 5.99\n", 80.0, 8.1,
         "", "table", "", "CHF", "", "high"},
        {"several rates without amounts keep the vendor's rate",
         "COOP City\n15.03.2026 12:30\nTotal CHF 20.00\nMWST-Satz\n8.1%\n2.6%\n", 20.0, 2.6, "", "table", no_amounts,
         "CHF", "", "high"},
        {"bank statement: the mismatch note replaces its note",
         head + "Saldo Valuta Belastung\nTotal CHF 105.00\n" + two_rates_unchecked, 105.0, -1,
         "(60.00, 8.1)(40.00, 2.6)", "table", mismatch, "CHF", "", "high"},
        {"bank statement: the unsure note does not replace its note",
         head + "Saldo Valuta Belastung\nTotal CHF 100.03\n" + two_rates_unchecked, 100.03, -1,
         "(60.00, 8.1)(40.00, 2.6)", "table", bank, "CHF", "", "high"},
        {"tip becomes its own part", "Restaurant Sonne\n15.03.2026 19:45\nTotal CHF 45.00\nVisa CHF 50.00\n", 50.0,
         -1, "(45.00, 8.1)(5.00, 0.0)", "vendor", "", "CHF", "Trinkgeld 5.00", "high"},
        {"foreign without currency becomes EUR", head + "IVA 22%\nTotale 12.00\n", 12.0, 8.1, "", "guess", "", "EUR",
         "", "high"},
        {"foreign with explicit CHF stays CHF", head + "TVA 8.1%\nTotal CHF 12.00\n", 12.0, 8.1, "", "table", "", "CHF",
         "", "high"},
        {"foreign with a Swiss VAT number stays without currency", head + "CHE-123.456.789 IVA\nTotale 12.00\n", 12.0,
         8.1, "", "guess", "", "", "", "high"},
        {"USD is kept", head + "IVA 22%\nTotal USD 12.00\n", 12.0, 8.1, "", "guess", "", "USD", "", "high"},
        {"no date: medium", "Laden Muster AG\nTotal CHF 12.00\n", 12.0, 8.1, "", "guess", "", "CHF", "", "medium"},
        {"only an amount: low", "Total CHF 12.00\n", 12.0, 8.1, "", "guess", "", "CHF", "", "low"},
    };
    for (const auto& c : cases) {
        // The checks below are shared by all rows, so the row's name has to be attached for a
        // failure to tell which receipt it was.
        SCOPED_TRACE(c.name.toStdString());
        // The month matches the date in the texts, so no row here tests a receipt from outside the
        // target month.
        const Receipt r = build_receipt(c.text, {1}, TargetMonth{2026, 3});
        EXPECT_DOUBLE_EQ(r.brutto, c.brutto);
        EXPECT_DOUBLE_EQ(r.mwst_rate, c.rate);
        EXPECT_EQ(show_splits(r.splits), c.splits);
        EXPECT_EQ(r.vat_source, c.vat_source);
        EXPECT_EQ(r.vat_note, c.vat_note);
        EXPECT_EQ(r.currency, c.currency);
        EXPECT_EQ(r.note, c.note);
        EXPECT_EQ(r.confidence, c.confidence);
        // The text must be kept exactly as given, line breaks included, whatever the reading made
        // of it.
        EXPECT_EQ(r.raw_text, c.text);
    }
}

// A date the receipt contradicts is in doubt: the same moment printed after
// another date, or a date named as the document's own that is not the one
// read. The date itself stays as read.
TEST(ReceiptAssembly, DatesTheReceiptContradictsAreInDoubt) {
    // A till receipt whose header says 12 January at 17:25. Rows append a second print of 17:25,
    // on the 13th to contradict the header or on the 12th to confirm it.
    const QString till = QStringLiteral("dm-drogerie markt\nGrimmaische Str. 14\n04109 Leipzig\n"
                                        "12.01.2022 17:25 1984/3 237980\nTee 2,95\nSUMME EUR 2,95\n");
    // The field read is the date expected in the result even when doubted is true. A date printed
    // without a time is expected with 00:00.
    struct Case {
        const char* name;
        QString text;
        TargetMonth month;
        ReceiptDate read;
        bool doubted;
    };
    const QDate jan12(2022, 1, 12);
    // Keeps a date out of reach of the time on a later line.
    const QString gap = QStringLiteral("\nBesten Dank für Ihren Besuch und auf Wiedersehen\n");
    // The first seven rows must raise the doubt, the other six must not. In the first order row
    // both dates stand twice, so counting settles nothing: 04.03. is read, the invoice number's
    // label names 05.03., and that raises the doubt. In the hotel row with two labelled dates, one
    // of them is the date read, and this is enough to clear it although the other differs by a
    // day.
    const std::vector<Case> cases = {
        {"a header date a day off against the signature unit's start and end",
         till + "Start: 2022-01-13 17:25:29\nEnde: 2022-01-13 17:25:46\n", {2022, 1}, {jan12, QTime(17, 25)}, true},
        {"the same against the card slip alone", till + "Kundenbeleg\nDatum 13.01.22 17:25 Uhr\n", {2022, 1},
         {jan12, QTime(17, 25)}, true},
        {"an invoice date before the arrival whose posting has a time",
         "Hotel Adler\nRechnungsdatum : 10.01.20" + gap + "Ankunft : 12.01.20" + gap + "Abreise : 13.01.20" + gap +
             "12.01.20 20:55 Logis 89,00\nTotal EUR 89,00\n",
         {2020, 1}, {QDate(2020, 1, 12), QTime(20, 55)}, true},
        {"a UTC stamp after midnight against the invoice date",
         "Motel Eins\nDate: 14.01.2024 Room: 271" + gap + "Total Amount 79,00\nVorgangsende: 2024-01-15T00:49:41Z\n",
         {2024, 1}, {QDate(2024, 1, 15), QTime(0, 49)}, true},
        {"the order date outnumbers nothing: the invoice number's date is another",
         QStringLiteral("Versand GmbH\nBestellnr./-datum 028-1234 / 04.03.2021\nIhre Referenznr. 4711 04.03.2021\n"
                        "Rechnungsnr./-datum 210336610 / 05.03.2021\nLieferscheinnr./-datum 310336 / 05.03.2021\n"
                        "Gesamtbetrag EUR 24,99\n"),
         {2021, 3}, {QDate(2021, 3, 4), QTime(0, 0)}, true},
        {"the other combined form, in capitals",
         QStringLiteral("Versand GmbH\n04.03.2021\nRECHNUNGS-NR./DATUM 2103366 / 05.03.2021\nLieferung 04.03.2021\n"),
         {2021, 3}, {QDate(2021, 3, 4), QTime(0, 0)}, true},
        {"a date in another month is doubted all the same",
         "Hotel Adler\nRechnungsdatum 02.04.2026" + gap + "Ankunft 03.04.2026" + gap + "03.04.2026 21:10 Logis\n",
         {2026, 3}, {QDate(2026, 4, 3), QTime(21, 10)}, true},
        {"one time in the windows of two dates",
         QStringLiteral("Kiosk am Platz\nAbholung 12.03.2026 Lieferung 2026-03-13 08:15\nTotal CHF 9.00\n"),
         {2026, 3}, {QDate(2026, 3, 12), QTime(8, 15)}, false},
        {"two prints of the same moment with the same date",
         till + "Start: 2022-01-12 17:25:29\nDatum 12.01.22 17:25 Uhr\n", {2022, 1}, {jan12, QTime(17, 25)}, false},
        {"delivery, service and order dates that differ name no document date",
         "Laden Muster AG\nLieferdatum: 02.03.2026\nLeistungsdatum 03.03.2026\n"
         "Bestellnr./-datum 028-1234 / 01.03.2026\nBestell-Nr./Datum 77 / 01.03.2026\n"
         "Lieferscheinnr./-datum 310336 / 02.03.2026" + gap + "Verkauf 05.03.2026 10:12\n",
         {2026, 3}, {QDate(2026, 3, 5), QTime(10, 12)}, false},
        {"a date qualified by another word names none",
         QStringLiteral("Invoice 4711\nInvoice 05.03.2026\nDue date: 04.04.2026\nOrder date 01.03.2026\n"
                        "Date of delivery 02.03.2026\nPaid 05.03.2026\n"),
         {2026, 3}, {QDate(2026, 3, 5), QTime(0, 0)}, false},
        {"a labelled date that is the date read, beside one that is not",
         QStringLiteral("Hotel Adler\nDatum / Date : 28.08.2021 09:57\nRechnungsdatum 27.08.2021\n"), {2021, 8},
         {QDate(2021, 8, 28), QTime(9, 57)}, false},
        {"labels in any case, the date after blanks, colons and points",
         "Café Rose\nINVOICE DATE :. 05.03.2026" + gap + "Dat. 05.03.2026 Zeit 10:12\n", {2026, 3},
         {QDate(2026, 3, 5), QTime(10, 12)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Receipt r = build_receipt(c.text, {1}, c.month);
        // The date is dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(r.date);
        // Compares dates as text such as "2022-01-12 17:25", which makes a failure readable.
        // Seconds are left out, so a stamp of 17:25:29 and one of 17:25 count as equal here.
        const auto shown = [](const ReceiptDate& d) {
            return d.date.toString(Qt::ISODate) + QLatin1Char(' ') + d.time.toString(QStringLiteral("hh:mm"));
        };
        EXPECT_EQ(shown(*r.date), shown(c.read));
        EXPECT_EQ(r.ocr_doubt.date, c.doubted);
    }
}

// The test framework builds a new object for each test, so each has its own temporary folder,
// removed with its PDFs when the test ends.
class AssemblyPdf : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Each string becomes one page, and the full path comes back for the extractor. Files of one
    // test share the folder, so they need different names.
    QString write(const QString& name, const QStringList& pages) {
        const QString path = dir.filePath(name);
        fixtures::write_pages_pdf(path, pages);
        return path;
    }
};

TEST_F(AssemblyPdf, PagesGroupIntoReceipts) {
    const QString same = write("same.pdf", {page("Rechnung Muster AG\nIdentifizierungsnummer R2026\n01.03.2026"),
                                            page("Seite 2\nIdentifizierungsnummer R2026\nTotal CHF 80.00")});
    const auto one = extract_all_receipts(same, TargetMonth{2026, 3});
    // The elements are indexed next, so a wrong count must stop the test before it reads past the
    // end.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(show_pages(one[0].page_numbers), "1 2 ");
    // The texts of grouped pages are joined by a single line break. Pages are asked for from 0
    // here, while page_numbers counts from 1.
    EXPECT_EQ(one[0].raw_text,
              extract_page_text(same, 0).text + QStringLiteral("\n") + extract_page_text(same, 1).text);
    // The total stands on the second page, so it is found only if the receipt is built from the
    // joined text.
    EXPECT_DOUBLE_EQ(one[0].brutto, 80.0);

    const QString other = write("other.pdf", {page("Rechnung Muster AG\nIdentifizierungsnummer R2026"),
                                              page("Rechnung Muster AG\nIdentifizierungsnummer R2027")});
    // The two pages differ in the last digit of the number alone, which must be enough to keep
    // them apart.
    const auto two = extract_all_receipts(other);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(show_pages(two[0].page_numbers), "1 ");
    EXPECT_EQ(show_pages(two[1].page_numbers), "2 ");

    // Each page continues the one before it: one receipt of three pages.
    const QString chain = write("chain.pdf", {page("Identifizierungsnummer K1\nSeite 1"),
                                              page("Identifizierungsnummer K1\nSeite 2 FOODIES"),
                                              page("Thank you for your visit\nSeite 3")});
    // The third page shares no number with the first; it hangs on the vending word that stands on
    // page two. The chain therefore holds only when a page is compared with the one directly
    // before it, not with the receipt's first page.
    const auto three = extract_all_receipts(chain);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(show_pages(three[0].page_numbers), "1 2 3 ");

    // A ticket takes its short follow-up page, not a long one after it.
    const QString ticket =
        write("ticket.pdf", {page("SBB CFF FFS Billett Zürich HB - Bern\nBestell-Nr 998877\n12.03.2026\nCHF 52.00"),
                             page("Hinweise zum Billett: gültig nur mit Halbtax"),
                             page(QString("Allgemeine Geschäftsbedingungen der SBB, Abschnitt Bestell-Nr. ").repeated(6))});
    // Page two has under 100 characters with its closing line. Page three repeats 64 characters
    // six times, 384 in all, and so is over the limit of 300. That it names the ticket's issuer
    // and an order number itself does not attach it.
    const auto tickets = extract_all_receipts(ticket);
    ASSERT_EQ(tickets.size(), 2u);
    EXPECT_EQ(show_pages(tickets[0].page_numbers), "1 2 ");
    EXPECT_EQ(show_pages(tickets[1].page_numbers), "3 ");
}

TEST_F(AssemblyPdf, RepeatedReceiptsAndOrder) {
    // The placeholder takes the amount, so the repeated pages can differ in nothing else.
    const QString coop = QStringLiteral("COOP Bahnhof\n15.03.2026 12:30\nTotal CHF %1");
    const QString path = write("repeat.pdf", {page(coop.arg("45.00")), page(coop.arg("45.00")), page(coop.arg("45.00")),
                                              page(coop.arg("45.02")), page("Ohne Datum\nTotal CHF 9.00"),
                                              page("Ohne Datum\nTotal CHF 9.00")});
    const auto rs = extract_all_receipts(path, TargetMonth{2026, 3});
    // Duplicates are marked, not dropped: all six receipts come back.
    ASSERT_EQ(rs.size(), 6u);
    std::ostringstream marks;
    for (const auto& r : rs) marks << show_pages(r.page_numbers) << (r.is_duplicate ? "dup" : "-") << ";";
    // The first of the equal receipts stays unmarked and both later ones are marked. Page 4 is
    // 0.02 dearer and counts as new. Pages 5 and 6 are equal but undated, so neither is marked.
    EXPECT_EQ(marks.str(), "1 -;2 dup;3 dup;4 -;5 -;6 -;");

    // Earliest first, undated last in page order.
    const QString order = write("order.pdf", {page("COOP Bahnhof\n20.03.2026 10:00\nTotal CHF 1.00"),
                                              page("Ohne Datum A\nTotal CHF 2.00"),
                                              page("COOP Bahnhof\n05.03.2026 10:00\nTotal CHF 3.00"),
                                              page("Ohne Datum B\nTotal CHF 4.00")});
    const auto sorted = extract_all_receipts(order, TargetMonth{2026, 3});
    std::ostringstream seq;
    for (const auto& r : sorted) seq << show_pages(r.page_numbers);
    // Page numbers keep the place in the file after sorting, which lets them show the order:
    // 05.03. from page 3, 20.03. from page 1, then the undated pages 2 and 4.
    EXPECT_EQ(seq.str(), "3 1 2 4 ");
}

// A PDF without pages is a valid file with no receipts and gives an empty list. A file that can't
// be read as a PDF must throw instead, so that a caller can tell the two apart.
TEST_F(AssemblyPdf, EmptyAndUnreadableFiles) {
    const QString none = dir.filePath("none.pdf");
    fixtures::write_empty_pdf(none);
    EXPECT_TRUE(extract_all_receipts(none).empty());
    const QString junk = dir.filePath("junk.pdf");
    fixtures::write_junk_file(junk);
    EXPECT_THROW(extract_all_receipts(junk), PdfError);
}

TEST_F(AssemblyPdf, ProgressIsReportedPerPage) {
    const QString path = write("p.pdf", {page("eins"), page("zwei")});
    QStringList seen;
    // The month is passed as empty just to reach the callback, which gets the page number from 1,
    // the page count and a ready-made message.
    extract_all_receipts(path, std::nullopt, [&](int p, int n, const QString& text) {
        seen << QStringLiteral("%1/%2 %3").arg(p).arg(n).arg(text);
    });
    // The whole list is compared, so a missing, extra or reordered call fails as well as a changed
    // message.
    EXPECT_EQ(seen, QStringList({"1/2 Lese Seite 1/2...", "2/2 Lese Seite 2/2..."}));
}

}  // namespace
}  // namespace belvaro::extractor
