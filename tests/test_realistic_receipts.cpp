// A realistic set of Swiss receipts, drawn as PDFs, read the way the
// receipts page reads them: every field that the month table shows.
#include "extractor/ocr.h"
#include "extractor_fixtures.h"
#include "money.h"
#include "processor.h"
#include "receipt_pages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

namespace belvaro::processor {
namespace {

// Puts the whole list into one string, so a single comparison covers the count, order, amounts and
// rates of the parts. Amounts get two decimals while rates keep their short form: 12.90 at 8.1 and
// 44.45 at 2.6 give "(12.90, 8.1)(44.45, 2.6)", and an empty list gives "".
std::string show_splits(const std::vector<VatPart>& splits) {
    std::ostringstream out;
    for (const auto& s : splits) out << "(" << fixed_text(s.amount, 2) << ", " << float_repr(s.rate) << ")";
    return out.str();
}

// The rows fill this by position, so the field order must match them. Swapping two neighbours of
// one type, such as date and vendor, would still compile and put the values into the wrong checks.
struct Expected {
    const char* file;
    QStringList pages;
    QString date;
    QString vendor;
    double brutto;
    // -1 in the rows that expect splits, where no single rate applies to the whole receipt.
    double rate;
    // In the form show_splits returns, empty for a receipt with one rate.
    std::string splits;
    // Currency is empty for the receipts in CHF, the currency handed to process_pdf, and set only
    // for the Italian one in EUR.
    QString currency, category, status;
    QStringList reasons;
    QString note;
};

TEST(RealisticReceipts, TextLayerReceipts) {
    // Compared word for word, dash included, so a new wording of this reason has to be copied
    // here.
    const QString estimated = QStringLiteral("MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen");
    // The figures are chosen to tie together. The supermarket's parts add up to its total, 12.90 +
    // 44.45 = 57.35. The restaurant's VAT line covers 78.00 but the card paid 85.00, so the gross
    // is 85.00, the missing 7.00 becomes a part at rate 0.0 and the note names it as the tip. The
    // card slip prints no VAT at all, which is why its rate comes with the estimate reason and the
    // status "review".
    const std::vector<Expected> cases = {
        {"supermarkt.pdf",
         {"Coop Supermarkt Bern Bahnhof\nBahnhofplatz 10, 3011 Bern\nCHE-116.268.023 MWST\n"
          "Naturaplan Milch 1l        1.95\nVollkornbrot 500g          3.40\nÄpfel Gala 1kg             4.95\n"
          "Rindshackfleisch 500g     10.90\nCoca-Cola 1.5l             2.60\nZahnpasta                  5.50\n"
          "Diverse Lebensmittel      28.05\nTotal CHF                  57.35\n"
          "MWST-Satz Betrag MWST\n8.1% 12.90 0.97\n2.6% 44.45 1.13\n"
          "Bezahlt mit Debitkarte\n12.03.2026 17:42   Kasse 3   Bon 4711"},
         "2026-03-12T17:42", "Coop", 57.35, -1, "(12.90, 8.1)(44.45, 2.6)", "", "Verpflegung", "ok", {}, ""},
        {"restaurant.pdf",
         {"Restaurant Zum Löwen\nMarktgasse 5, 8001 Zürich\nTisch 12   Bedienung: Anna\n14.03.2026 20:15\n"
          "2x Tagesmenu              39.00\n1x Mineral 5dl             6.50\n2x Espresso                9.00\n"
          "1x Dessert                23.50\nTotal CHF                 78.00\nMWST 8.1% 78.00 5.84\n"
          "Visa CHF                  85.00\nVielen Dank für Ihren Besuch"},
         "2026-03-14T20:15", "Restaurant Zum Löwen", 85.0, -1, "(78.00, 8.1)(7.00, 0.0)", "", "Verpflegung", "ok",
         {}, "Trinkgeld 7.00"},
        {"billett.pdf",
         {"SBB CFF FFS\nOnline-Billett\nZürich HB - Bern, 2. Klasse, Halbtax\nGültig am 10.03.2026\n"
          "Bestell-Nr 123456789\nPreis CHF 26.00\ninkl. MWST 8.1%\nTotal CHF 26.00",
          "Hinweis: nur gültig zusammen mit dem Halbtax-Abo und einem amtlichen Ausweis"},
         "2026-03-10", "SBB", 26.0, 8.1, "", "", "Öffentliche Verkehrsmittel", "ok", {}, ""},
        {"hotel.pdf",
         {"Hotel Bellevue Luzern\nSeestrasse 20, 6003 Luzern\nRechnung Nr. 8812\nAnreise 03.03.2026 Abreise 05.03.2026\n"
          "Übernachtung 2 Nächte à 180.00   360.00\nTotal CHF 360.00\nMWST 3.8% 360.00 13.18\n"
          "Bezahlt Mastercard 05.03.2026"},
         "2026-03-05", "Hotel", 360.0, 3.8, "", "", "Übernachtung", "ok", {}, ""},
        {"italien.pdf",
         {"Autogrill Como Nord\nVia Milano 1, 22100 Como\nP.IVA 01234567890\n08.03.2026 13:05\n"
          "Panino                     6.50\nCaffè                      1.50\nAcqua                      2.00\n"
          "Totale EUR                10.00\nIVA 10% inclusa"},
         "2026-03-08T13:05", "Autogrill Como Nord", 10.0, 8.1, "", "EUR", "Andere", "ok", {}, ""},
        {"kartenbeleg.pdf",
         {"Kartenzahlung\nMigros Bern Bahnhof\nTerminal 12345678\n12.03.2026 08:14\nVisa Debit  **** 1234\n"
          "Betrag CHF 23.40\nTransaktion bewilligt\nBeleg für den Kunden"},
         "2026-03-12T08:14", "Migros", 23.4, 2.6, "", "", "Verpflegung", "review", {estimated}, ""},
    };
    // One directory serves all rows and is deleted with its files at the end of the test; the rows
    // need different file names.
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        fixtures::write_pages_pdf(path, c.pages);
        extractor::ReadInfo info;
        // Every date in the table lies in March 2026, so no row expects a reason about a date
        // outside the month.
        const auto e = process_pdf(path, {2026, 3}, {}, QStringLiteral("CHF"), &info);
        // Shows that the fields below come from the text layer; a fallback to OCR would test
        // another path.
        EXPECT_FALSE(info.used_ocr);
        // A missing date compares as an empty string, so it shows up as a plain mismatch. Receipts
        // that print a time expect it after the "T".
        EXPECT_EQ(e->date_iso.value_or(QString()), c.date);
        EXPECT_EQ(e->vendor, c.vendor);
        EXPECT_DOUBLE_EQ(e->brutto, c.brutto);
        EXPECT_DOUBLE_EQ(e->mwst_rate, c.rate);
        EXPECT_EQ(show_splits(e->splits), c.splits);
        EXPECT_EQ(e->currency, c.currency);
        EXPECT_EQ(e->category, c.category);
        EXPECT_EQ(e->status, c.status) << e->review_reasons.join(" | ").toStdString();
        // The full list in order, so a surplus reason fails even where the status matches.
        EXPECT_EQ(e->review_reasons, c.reasons);
        EXPECT_EQ(e->note, c.note);
    }
}

TEST(RealisticReceipts, ScannedParkingTicket) {
    // Skipping leaves the test at once, before a PDF is drawn, so a machine without tesseract
    // reports a skip and not a failure.
    if (!extractor::tesseract_available()) GTEST_SKIP() << "tesseract is not installed: the scanned ticket needs OCR";
    QTemporaryDir dir;
    const QString path = dir.filePath("parkticket.pdf");
    // Drawn as an image so that the text can only come from OCR. Each pair is the left and right
    // text of a row, with the right one empty where the row has no amount.
    fixtures::write_image_pdf(path, {{"PARKHAUS CITY BERN", ""},
                                     {"Einfahrt 12.03.2026 08:00", ""},
                                     {"Ausfahrt 12.03.2026 11:30", ""},
                                     {"Parkgebühr", "CHF 12.00"},
                                     {"inkl. MWST 8.1%", ""},
                                     {"Total CHF", "12.00"}});
    extractor::ReadInfo info;
    const auto e = process_pdf(path, {2026, 3}, {}, QStringLiteral("CHF"), &info);
    EXPECT_TRUE(info.used_ocr);
    // A general name is expected here, not the heading printed on the ticket.
    EXPECT_EQ(e->vendor, QStringLiteral("Parking"));
    EXPECT_EQ(e->category, QStringLiteral("Parken"));
    EXPECT_DOUBLE_EQ(e->brutto, 12.0);
    // Only the day is checked: the ticket prints an entry at 08:00 and an exit at 11:30, and
    // either time passes.
    EXPECT_TRUE(e->date_iso.value_or(QString()).startsWith(QStringLiteral("2026-03-12"))) << e->date_iso.value_or("-").toStdString();
    EXPECT_DOUBLE_EQ(e->mwst_rate, 8.1);
    EXPECT_EQ(e->status, QStringLiteral("ok")) << e->review_reasons.join(" | ").toStdString();
}

}  // namespace
}  // namespace belvaro::processor
