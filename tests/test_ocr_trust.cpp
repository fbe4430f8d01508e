// How far an OCR reading is trusted: the words of an OCR run placed in its
// text, and the doubts about gross, date and currency that a receipt's word
// confidences and its own lines give.
#include "belege_fixture.h"
#include "config.h"
#include "extractor/ocr.h"
#include "extractor/ocr_trust.h"
#include "extractor/receipt.h"
#include "extractor_fixtures.h"
#include "month_router.h"
#include "processor.h"
#include "reader_process.h"
#include "receipt_pages.h"
#include "workspace/client.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace belvaro::extractor {
namespace {

// The words of `text` as an OCR run would give them, each read with
// confidence 95 except those listed in `low` (read with 30), in `medium`
// (read with 70) and in `near` (read with 76, just under the date threshold).
std::vector<OcrWord> words_of(const QString& text, const QStringList& low, const QStringList& medium = {},
                              const QStringList& near = {}) {
    std::vector<OcrWord> out;
    // A word is a run of characters without white space, so punctuation stays on it: "8.1%",
    // "14:22" and "3,20" are one word each, while "CHF 3.55" is two.
    static const QRegularExpression token(QStringLiteral(R"(\S+)"));
    int line = 0;
    for (const QString& l : text.split(QLatin1Char('\n'))) {
        // Lines count from 1, and a blank line takes a number too although it yields no word. The
        // word number starts again at 1 on each line, as in the word table that ocr_gives writes
        // from these words.
        ++line;
        int n = 0;
        for (auto it = token.globalMatch(l); it.hasNext();) {
            const QString w = it.next().captured(0);
            OcrWord word;
            word.text = w;
            // A list entry must equal the whole token, and it applies wherever that token stands:
            // "3.55" in `low` lowers the item and the total alike. The first list that holds the
            // word wins, so a word in both `low` and `medium` gets 30.
            word.conf = low.contains(w) ? 30.0 : medium.contains(w) ? 70.0 : near.contains(w) ? 76.0 : 95.0;
            word.line = line;
            word.word = ++n;
            out.push_back(word);
        }
    }
    return out;
}

// Runs the path of an OCR page: the words are made from the same text the receipt is built from,
// so each of them can be found in it. The month being filled is fixed at April 2026, which the
// date cases of the tables rely on.
Receipt read(const QString& text, const QStringList& low, const QStringList& medium = {},
             const QStringList& near = {}) {
    std::vector<PlacedWord> placed;
    // The offset is 0 because this text is the whole receipt text. The spans of the placed words
    // must index into the very string that build_receipt gets.
    place_words(text, words_of(text, low, medium, near), 0, &placed);
    // Handing over the placed words is what makes this an OCR reading. Calls without that argument
    // are expected to report read_by_ocr as false, and a call with an empty list is still expected
    // to report true.
    return build_receipt(text, {1}, TargetMonth{2026, 4}, *recognition_settings(), &placed);
}

// The head holds no date, no amount and no currency, so a verdict comes from the body of the case.
// Its Swiss address does not settle the currency: "no currency anywhere" uses this head and
// expects a doubt. It ends in a line break so that the body starts on its own line.
const char* const kHead = "Bäckerei Sonne AG\nBahnhofstrasse 1\n8001 Zürich\n";

// Both parts are UTF-8 bytes with umlauts and currency signs and have to be decoded as such; a
// Latin-1 conversion would break "Rückgeld" and "£" and with them the words the cases depend on.
QString receipt(const char* body) { return QString::fromUtf8(kHead) + QString::fromUtf8(body); }

// Rows are filled by position, so the order of the fields is part of each table. A row may stop
// after `expected`; one that needs only `near` must still write an empty `medium` before it, or
// its words would be read at 70 instead of 76.
struct DoubtCase {
    const char* name;
    const char* body;
    QStringList low;
    // The flags stand in the order gross, date, currency, and {} expects no doubt at all. {false,
    // true, false} therefore asks for a doubt of the date and also for none of the other two.
    OcrDoubt expected;
    QStringList medium = {};
    QStringList near = {};
};

// The checks are EXPECT, not ASSERT, so one failing row does not hide the rows after it. All rows
// fail at these same lines, hence the case name in each message; the gross and currency printed
// with it show whether another figure was chosen or the same figure was judged differently.
void expect_doubt(const Receipt& r, const DoubtCase& c) {
    EXPECT_EQ(r.ocr_doubt.brutto, c.expected.brutto) << c.name << " (gross " << r.brutto << ")";
    EXPECT_EQ(r.ocr_doubt.date, c.expected.date) << c.name;
    EXPECT_EQ(r.ocr_doubt.currency, c.expected.currency) << c.name << " (" << r.currency.toStdString() << ")";
}

// Rows come in pairs that differ in one thing, so that a change of rule shows which side moved. A
// card payment of 44.00 on a total of 40.00 passes as a tip while it is read at 95, and the same
// payment read at 30 puts the gross in doubt.
TEST(OcrTrust, DoubtsOfTheFiguresThatDecideTheBooking) {
    // The contradictions are sums. Cash 5.55 less change 2.00 is 3.55, not the total of 8.55; a
    // VAT row over 19.46 does not fit 19.48; 10.00 less 5.00 change leaves the ticket's 5.00. In
    // the VAT tables 12.30 + 5.00 = 17.30, and with 17.30 itself read at 30, cash 20.00 - 2.70 =
    // 17.30 is a single good place and not enough there. A date in April 2025 is doubted because
    // April 2026 is being filled, one in May 2025 is not.
    const DoubtCase cases[] = {
        // Clean receipts stay trusted.
        {"clean strict total", "03.04.2026 14:22\nGipfeli 3.55\nTOTAL CHF 3.55\nBar 5.55\nRückgeld 2.00\n", {}, {}},
        {"clean vote with card", "03.04.2026 14:22\nMenu 19.46\nTotal CHF 19.46\nVISA 19.46\n", {}, {}},
        {"clean card with tip", "03.04.2026 14:22\nMenu 40.00\nTotal CHF 40.00\nVISA 44.00\n", {}, {}},
        {"clean VAT table",
         "03.04.2026 14:22\nTOTAL CHF 19.46\nMWST Satz Brutto MWST\n8.1% 19.46 1.46\n", {}, {}},
        {"a low word elsewhere counts not", "03.04.2026 14:22\nGipfeli 3.55\nTOTAL CHF 3.55\n", {"Gipfeli"}, {}},
        // Low confidence on the words that gave a figure.
        {"strict total read weakly", "03.04.2026 14:22\nTOTAL CHF 19.48\n", {"19.48"}, {true, false, false}},
        {"one voting line read weakly", "03.04.2026 14:22\nTotal CHF 19.46\nVISA 19.46\n", {"19.46"}, {true, false, false}},
        {"tip's payment read weakly", "03.04.2026 14:22\nTotal CHF 40.00\nVISA 44.00\n", {"44.00"},
         {true, false, false}},
        {"table sum read weakly",
         "03.04.2026 14:22\nMWST Satz Brutto MWST\n8.1% 12.30 0.92\n2.6% 5.00 0.13\nSumme CHF 17.30\n", {"0.13"},
         {true, false, false}},
        {"table sum read weakly, the total on two lines read well",
         "03.04.2026 14:22\nMWST Satz Brutto MWST\n8.1% 12.30 0.92\n2.6% 5.00 0.13\nSumme CHF 17.30\nVISA 17.30\n", {"0.13"},
         {}},
        {"table sum and total read weakly, cash less change the one place read well",
         "03.04.2026 14:22\nMWST Satz Brutto MWST\n8.1% 12.30 0.92\n2.6% 5.00 0.13\nSumme CHF 17.30\nBar 20.00\n"
         "Rückgeld 2.70\n",
         {"0.13", "17.30"}, {true, false, false}},
        {"date read weakly", "13.04.2026 14:22\nTOTAL CHF 3.55\n", {"13.04.2026"}, {false, true, false}},
        // The receipt contradicting its own total.
        {"cash paid minus change", "03.04.2026 14:22\nTOTAL CHF 8.55\nBar 5.55\nRückgeld 2.00\n", {},
         {true, false, false}},
        {"a payment line the total does not explain", "03.04.2026 14:22\nTotal CHF 19.48\nVISA 19.46\n", {},
         {true, false, false}},
        {"VAT rows summing to another amount", "03.04.2026 14:22\nTOTAL CHF 19.48\nMWST\n8.1% 19.46 1.46\n", {},
         {true, false, false}},
        {"a total line in another currency",
         "£ 03.04.2026 14:22\nKaffee 14,16 £\nSUMME EUR 14,16\nEURO Danke\n", {}, {false, false, true}},
        {"the cash handed over taken for the total",
         "03.04.2026 14:22\nParkticket 5.00\nTOTAL CHF 10.00\nRückgeld 5.00\n", {}, {true, false, false}},
        {"change that cannot be read", "03.04.2026 14:22\nZu zählen CHF 12:99\nBar 20.00\nRückgeld 7201\n", {},
         {true, false, false}},
        {"the month being filled, a year off", "03.04.2025 14:22\nTOTAL CHF 3.55\n", {}, {false, true, false}},
        {"another month of another year", "03.05.2025 14:22\nTOTAL CHF 3.55\n", {}, {}},
        // The currency decided by noise.
        {"weak symbols against a clear code", "03.04.2026 14:22\n£ Kaffee\n£ Kuchen\nKarte EUR 14,16\n", {"£"},
         {false, false, true}},
        {"weak symbols alone", "03.04.2026 14:22\nKaffee\nBetrag £ 14.16\n", {"£"}, {false, false, true}},
        {"a symbol read well alone", "03.04.2026 14:22\nKaffee\nBetrag £ 14.16\n", {}, {}},
        {"no currency anywhere", "03.04.2026 14:22\nKaffee 4.50\nTotal 4.50\nBar 4.50\n", {}, {false, false, true}},
        {"no currency, a Swiss enterprise number",
         "03.04.2026 14:22\nKaffee 4.50\nTotal 4.50\nBar 4.50\nMWST-Nr. CHE-287.689.890\n", {}, {}},
        {"dollar signs alone", "03.04.2026 14:22\nKaffee $4.50\nTotal $4.50\nCash $4.50\n", {},
         {false, false, true}},
        {"dollars by their code", "03.04.2026 14:22\nKaffee 4.50\nTotal USD 4.50\nCash $4.50\n", {}, {}},
        // A figure read at medium confidence wherever it is printed is confirmed by none.
        {"a total printed once at medium confidence", "03.04.2026 14:22\nKaffee 4.50\nTOTAL CHF 7.50\n", {},
         {true, false, false}, {"7.50"}},
        {"a total printed twice at medium confidence", "03.04.2026 14:22\nKaffee 4.50\nTOTAL CHF 7.50\nVISA 7.50\n",
         {}, {true, false, false}, {"7.50"}},
        {"a date of another month at medium confidence", "13.05.2026 14:22\nTOTAL CHF 3.55\nBar 3.55\n", {},
         {false, true, false}, {"13.05.2026"}},
        {"a date of the month at medium confidence", "13.04.2026 14:22\nTOTAL CHF 3.55\nBar 3.55\n", {},
         {false, true, false}, {"13.04.2026"}},
    };
    // Each row is read with its own confidences but the same month and settings. read_by_ocr is
    // checked first of all, since the doubts expected here are those of an OCR reading.
    for (const auto& c : cases) {
        const Receipt r = read(receipt(c.body), c.low, c.medium, c.near);
        EXPECT_TRUE(r.read_by_ocr) << c.name;
        expect_doubt(r, c);
    }
}

// An OCR figure stands only when the receipt confirms it: the gross by a
// line naming it read well, or by a second source read well; the date by
// its words read well, or by a second place. Amounts written "7,50" are
// other words than "7.50", so one line can be read at medium confidence
// while another is read well.
TEST(OcrTrust, AFigureReadByOcrStandsWhenTheReceiptConfirmsIt) {
    // Confirmation by arithmetic: 10.00 net + 0.80 VAT = 10.80, and 10.00 cash - 2.50 change =
    // 7.50. For dates the width counts: "13.04.2026" at 76 passes, "3.4.2026" at 76 does not.
    // "9.04.2026" has one digit for the day but two for the month, so a digit may be gone, whereas
    // "9.4.2026" is consistent. "3/4/2026" beside PM can be 3 April or 4 March, and printing it
    // twice leaves both readings open; in "13/4/2026" 13 can only be the day.
    const DoubtCase cases[] = {
        {"a total confirmed by its line", "13.04.2026 14:22\nKaffee 4.50\nTOTAL CHF 7.50\n", {}, {}},
        {"by a card line", "13.04.2026 14:22\nKaffee 4.50\nTOTAL CHF 7.50\nVISA 7,50\n", {}, {}, {"7.50"}},
        {"by a payment line whose word OCR wrote in mixed case",
         "13.04.2026 14:22\nKaffee 4.50\nZu zahlen CHF 7.50\nTWInT 7,50\n", {}, {}, {"7.50"}},
        {"an item with the letters of a card inside its name is no payment",
         "13.04.2026 14:22\nZu zahlen CHF 7.50\nSchreibheft 7,50\n", {}, {true, false, false}, {"7.50"}},
        {"by net plus VAT", "13.04.2026 14:22\nKaffee 10.80\nTotal CHF 10.80\nNetto 10.00\nMWST 8.1% 0.80\n", {}, {},
         {"10.80"}},
        {"by cash less change", "13.04.2026 14:22\nKaffee 7.50\nTOTAL CHF 7.50\nBar 10.00\nRückgeld 2.50\n", {}, {},
         {"7.50"}},
        {"by the VAT table", "13.04.2026 14:22\nTotal CHF 19.46\nMWST Satz Brutto MWST\n8.1% 19,46 1.46\n", {}, {},
         {"19.46"}},
        {"confirmed by nothing, an item repeating it below", "13.04.2026 14:22\nTOTAL CHF 7.50\nKaffee 7.50\n", {},
         {true, false, false}, {"7.50"}},
        {"a tip whose payment is read at medium confidence", "13.04.2026 14:22\nTotal CHF 40.00\nVISA 44.00\n", {},
         {true, false, false}, {"44.00"}},
        {"a date read once with a weak digit", "13.04.2026 14:22\nTOTAL CHF 3.55\n", {"13.04.2026"},
         {false, true, false}},
        // Within the margin under the date threshold: enough in full width.
        {"a date of full width read just under the threshold", "13.04.2026 14:22\nTOTAL CHF 3.55\n", {}, {}, {},
         {"13.04.2026"}},
        {"a day of one digit read just under the threshold", "3.4.2026 14:22\nTOTAL CHF 3.55\n", {},
         {false, true, false}, {}, {"3.4.2026"}},
        {"a date of full width read at medium confidence", "13.04.2026 14:22\nTOTAL CHF 3.55\n", {},
         {false, true, false}, {"13.04.2026"}},
        {"a date printed twice", "13.04.2026 14:22\nTOTAL CHF 3.55\nBeleg vom 13.04.2026\n", {}, {}, {"13.04.2026"}},
        // Read well, but written in a form that leaves it open.
        {"a date that lost a digit of its day", "9.04.2026 14:22\nTOTAL CHF 3.55\n", {}, {false, true, false}},
        {"a day of one digit, its month too", "9.4.2026 14:22\nTOTAL CHF 3.55\n", {}, {}},
        {"a lost digit, the date printed twice", "9.04.2026 14:22\nTOTAL CHF 3.55\nBeleg vom 9.04.2026\n", {}, {}},
        {"day and month that could swap beside a clock of twelve hours",
         "3/4/2026 2:22 PM\nTOTAL CHF 3.55\nBeleg vom 3/4/2026\n", {}, {false, true, false}},
        {"slashes beside a clock of 24 hours", "03/04/2026 14:22\nTOTAL CHF 3.55\n", {}, {}},
        {"a day above twelve beside a clock of twelve hours", "13/4/2026 2:22 PM\nTOTAL CHF 3.55\n", {}, {}},
    };
    // read_by_ocr is not checked again here; these rows take the same path through read as the
    // table before.
    for (const auto& c : cases) {
        const Receipt r = read(receipt(c.body), c.low, c.medium, c.near);
        expect_doubt(r, c);
    }
}

// A total read at medium confidence is confirmed by the receipt's own
// lines: the items above it adding up to it, the one item that gives it,
// a second line naming it as the amount paid. Every amount of them must be
// read whole, and they must give the total itself.
TEST(OcrTrust, TheReceiptsOwnLinesConfirmATotal) {
    // Sums that confirm: 3.20 + 1.85 = 5.05, and 3.20 + 3.70 - 0.50 discount - 0.30 deposit =
    // 6.10, where the 12,34 of a head line must stay out of such a sum. A discount must be
    // subtracted: 3.20 + 1.00 would give the 4.20 printed, but 3.20 - 1.00 is 2.20, so that total
    // stays in doubt. Items cannot rescue a total read at 30, while 26.00 - 0.60 = 25.40 from cash
    // and change can. An item of 7.50 confirms a total only when no other item stands beside it.
    const DoubtCase cases[] = {
        {"items adding up", "13.04.2026 14:22\nBrot 3,20\nMilch 1,85\nTOTAL CHF 5.05\n", {}, {}, {"5.05"}},
        {"items with a discount and a returned deposit",
         "13.04.2026 14:22\nBrot 3,20\nMilch 2 x 1,85 3,70\nRabatt 10% 0,50\nLeergut 0,30-\nTOTAL CHF 6.10\n", {}, {},
         {"6.10"}},
        {"items below a head with a number", "13.04.2026 14:22\nKasse 12,34\nBrot 3,20\nMilch 1,85\nSumme CHF 5.05\n", {},
         {}, {"5.05"}},
        {"one item equal to the total", "13.04.2026 14:22\nKaffee 7,50\nTOTAL CHF 7.50\n", {}, {}, {"7.50"}},
        {"a card slip's amount", "13.04.2026 14:22\nTOTAL CHF 7.50\n\nBuchung\nEndsumme CHF 7,50\n", {}, {}, {"7.50"}},
        {"a second line above the total", "13.04.2026 14:22\nEndsumme 7,50\nZu zahlen CHF 7.50\n", {}, {}, {"7.50"}},
        {"a second line read at medium confidence", "13.04.2026 14:22\nTOTAL CHF 7.50\nEndsumme CHF 7.50\n", {},
         {true, false, false}, {"7.50"}},
        {"items adding up to another amount", "13.04.2026 14:22\nBrot 3,20\nMilch 1,85\nTOTAL CHF 5.50\n", {},
         {true, false, false}, {"5.50"}},
        {"a discount counted the wrong way", "13.04.2026 14:22\nBrot 3,20\nRabatt 1,00\nTOTAL CHF 4.20\n", {},
         {true, false, false}, {"4.20"}},
        {"an item digit read weakly", "13.04.2026 14:22\nBrot 3,20\nMilch 1,85\nTOTAL CHF 5.05\n", {"1,85"},
         {true, false, false}, {"5.05"}},
        {"one item among others", "13.04.2026 14:22\nBrot 3,20\nKaffee 7,50\nTOTAL CHF 7.50\n", {},
         {true, false, false}, {"7.50"}},
        {"a subtotal is no second line", "13.04.2026 14:22\nZwischensumme 7.50\nTOTAL CHF 7.50\n", {},
         {true, false, false}, {"7.50"}},
        {"change is no second line", "13.04.2026 14:22\nTOTAL CHF 7.50\nBar 15.00\nRückgeld Betrag 7.50\n", {},
         {true, false, false}, {"7.50", "15.00"}},
        {"a second line read weakly", "13.04.2026 14:22\nTOTAL CHF 7.50\nBetrag CHF 7,50\n", {"7,50"},
         {true, false, false}, {"7.50"}},
        {"the total itself read weakly", "13.04.2026 14:22\nBrot 3,20\nMilch 1,85\nTOTAL CHF 5.05\n", {"5.05"},
         {true, false, false}},
        {"items adding up to the total of a tipped payment",
         "13.04.2026 14:22\nMenu 25.00\nWein 15.00\nTotal CHF 40.00\nVISA 44.00\n", {}, {true, false, false},
         {"40.00"}},
        {"confirmed, but contradicted", "13.04.2026 14:22\nBrot 3,20\nMilch 1,85\nTOTAL CHF 5.05\nVISA 9,05\n", {},
         {true, false, false}, {"5.05"}},
        // A total line read weakly: another place read well outweighs it.
        {"cash less change read well", "13.04.2026 14:22\nKaffee 25.40\nTOTAL CHF 25.40\nBar 26.00\nRückgeld 0.60\n",
         {"25.40"}, {}},
        {"cash less change read at medium confidence",
         "13.04.2026 14:22\nKaffee 25.40\nTOTAL CHF 25.40\nBar 26.00\nRückgeld 0.60\n", {"25.40"},
         {true, false, false}, {"0.60"}},
        {"a payment slip's amount below its heading",
         "13.04.2026 14:22\nZahlteil\nWährung Betrag Währung Betrag\n\nCHF 540.00 CHF 540.00\n", {}, {}},
        {"the same amounts without the heading", "13.04.2026 14:22\nZahlteil\n\nCHF 540.00 CHF 540.00\n", {},
         {true, false, false}},
    };
    // The items are mostly written with a comma and the total with a point, so the row's lists can
    // lower the total and leave the items at 95. Rewriting the amounts of a row in one form would
    // change what it tests.
    for (const auto& c : cases) {
        const Receipt r = read(receipt(c.body), c.low, c.medium, c.near);
        expect_doubt(r, c);
    }
}

// A date printed once is also confirmed by the same date in another form;
// read weakly and printed once, it stays doubted.
TEST(OcrTrust, ADateInAnotherFormConfirmsIt) {
    // The second form may be a two-digit year or eight digits in the order year, month, day.
    // "20260417-0042" confirms 17.04.2026 because the hyphen ends the eight digits; "1202604170"
    // holds the same digits with one more on either side and confirms nothing. The confirming
    // forms are other tokens than "17.04.2026", so they keep confidence 95.
    const DoubtCase cases[] = {
        {"a card slip's short year", "17.04.2026 14:22\nTOTAL CHF 3.55\nKarte 17.04.26 14:23\n", {}, {},
         {"17.04.2026"}},
        {"a compact form", "17.04.2026 14:22\nTOTAL CHF 3.55\nBeleg 20260417-0042\n", {}, {}, {"17.04.2026"}},
        {"another date compact", "17.04.2026 14:22\nTOTAL CHF 3.55\nBeleg 20260416-0042\n", {},
         {false, true, false}, {"17.04.2026"}},
        {"a compact form inside a longer number", "17.04.2026 14:22\nTOTAL CHF 3.55\nNr 1202604170\n", {},
         {false, true, false}, {"17.04.2026"}},
        {"printed once, read weakly", "17.04.2026 14:22\nTOTAL CHF 3.55\n", {"17.04.2026"}, {false, true, false}},
    };
    for (const auto& c : cases) {
        const Receipt r = read(receipt(c.body), c.low, c.medium, c.near);
        expect_doubt(r, c);
    }
}

// A date read in two places, one of them weakly: the place read well
// confirms it; read weakly in both, it stays doubted.
TEST(OcrTrust, ADatePlaceReadWellOutweighsOneReadWeakly) {
    // Both places print the identical token, so the lists of words_of could not lower just one of
    // them. The words are therefore all made at 95 and changed by hand in the loop.
    const QString text = receipt("13.04.2026 14:22\nTOTAL CHF 3.55\nBeleg vom 13.04.2026\n");
    for (const bool second_well : {true, false}) {
        std::vector<OcrWord> words = words_of(text, {});
        // Counts the date words met so far in this pass and must start again at 0 for each of the
        // two passes, or the first place would no longer be recognised.
        int seen = 0;
        // The text is compared before the counter moves, so other words do not count. The first
        // date word is lowered in both passes; the second only when second_well is false.
        for (OcrWord& w : words)
            if (w.text == QStringLiteral("13.04.2026") && (++seen == 1 || !second_well)) w.conf = 30.0;
        std::vector<PlacedWord> placed;
        // Placing comes after the confidences are set, since build_receipt is given the placed
        // words and not this list.
        place_words(text, words, 0, &placed);
        const Receipt r = build_receipt(text, {1}, TargetMonth{2026, 4}, *recognition_settings(), &placed);
        // With one place at 95 the date stands, with both at 30 it does not, so the expected doubt
        // is the opposite of second_well.
        EXPECT_EQ(r.ocr_doubt.date, !second_well) << "second place read well: " << second_well;
    }
}

// An OCR reading without word confidences (no word table, a scan's
// borrowed text) confirms a figure only by a second source or place.
TEST(OcrTrust, AnOcrReadingWithoutWordsNeedsASecondSource) {
    // A single print is doubted here even if nothing contradicts it, for the date as for the
    // gross. Cash 10.00 - 2.50 = 7.50 counts as the second source. An item of 7.50 above a total
    // of 7.50 does not, although a lone item read well confirms a total when word confidences are
    // there. Rows about the gross print the date twice to keep it out of the result.
    const DoubtCase cases[] = {
        {"the total and the date once", "13.04.2026 14:22\nKaffee 4.50\nTOTAL CHF 7.50\n", {}, {true, true, false}},
        {"the total twice, the date twice",
         "13.04.2026 14:22\nKaffee 4.50\nTOTAL CHF 7.50\nVISA 7.50\nBeleg vom 13.04.2026\n", {}, {}},
        {"cash less change", "13.04.2026\nKaffee 4.50\nTOTAL CHF 7.50\nBar 10.00\nRückgeld 2.50\n13.04.2026 14:22\n",
         {}, {}},
        {"a total line and an item", "13.04.2026\nKaffee 7.50\nTOTAL CHF 7.50\n13.04.2026 14:22\n", {},
         {true, false, false}},
    };
    // An empty list is not the same as no list: its address still tells build_receipt that the
    // text came from OCR, only without confidences. Leaving the argument out would turn these rows
    // into text layer cases.
    const std::vector<PlacedWord> none;
    for (const auto& c : cases) {
        const Receipt r = build_receipt(receipt(c.body), {1}, TargetMonth{2026, 4}, *recognition_settings(), &none);
        EXPECT_TRUE(r.read_by_ocr) << c.name;
        expect_doubt(r, c);
    }
}

// Cash handed over with no change printed, a payment split between cash and
// card, cash of the total rounded to 0.05: nothing contrary, neither in a
// text layer nor in an OCR reading. Cash short of the total with nothing
// making up the rest is.
TEST(OcrTrust, PaymentsThatContradictNothing) {
    // Worked rows: 20.00 cash + 30.00 card = 50.00; 3.97 rounds to 3.95 in cash, and 5.00 - 1.05
    // is 3.95 as well; 8.19 + 0.01 rounding = 8.20. The tax contained in 7.50 at 8.1% is 7.50 ×
    // 8.1 / 108.1 = 0.56, which is no rival total. "O.25" is taken as 0.25, giving 10.00 - 0.25 =
    // 9.75, while "2x5O" yields no amount and leaves the gross in doubt. Cash above the total is
    // fine, cash or card below it is not.
    const DoubtCase cases[] = {
        {"cash without change", "13.04.2026 14:22\nKaffee 3.95\nTOTAL CHF 3.95\nBar CHF 5.00\n", {}, {}},
        {"cash without change, no total pattern", "13.04.2026 14:22\nKaffee 12.50\nTotal Fr. 12.50\nBar Fr. 20.00\n",
         {}, {}},
        {"cash and card", "13.04.2026 14:22\nKaffee 50.00\nTotal CHF 50.00\nBar 20.00\nVisa 30.00\n", {}, {}},
        {"cash of the total rounded", "13.04.2026 14:22\nKaffee 3.97\nTOTAL CHF 3.97\nBar 3.95\n", {}, {}},
        {"cash with change of the total rounded",
         "13.04.2026 14:22\nKaffee 3.97\nTOTAL CHF 3.97\nBar 5.00\nRückgeld 1.05\n", {}, {}},
        {"cash short of the total", "13.04.2026 14:22\nKaffee 50.00\nTotal CHF 50.00\nBar 20.00\n", {},
         {true, false, false}},
        {"a card short of the total", "13.04.2026 14:22\nKaffee 50.00\nTotal CHF 50.00\nVisa 30.00\n", {},
         {true, false, false}},
        {"a change of nothing", "13.04.2026 14:22\nKaffee 7.50\nTOTAL CHF 7.50\nBar 7.50\nRückgeld 0.00\n", {}, {}},
        {"a change whose zero was read as the letter",
         "13.04.2026 14:22\nKaffee 9.75\nTOTAL CHF 9.75\nBar 10.00\nRückgeld CHF O.25\n", {}, {}},
        {"a change of nothing, cash short of the total",
         "13.04.2026 14:22\nKaffee 7.50\nTOTAL CHF 7.50\nBar 5.00\nRückgeld 0.00\n", {}, {true, false, false}},
        {"a change that cannot be read", "13.04.2026 14:22\nKaffee 7.50\nTOTAL CHF 7.50\nBar 10.00\nRückgeld 2x5O\n",
         {}, {true, false, false}},
        {"the tax a rate leaves in the total",
         "13.04.2026 14:22\nKaffee 7.50\nTOTAL CHF 7.50\nBar 10.00\nRückgeld 2.50\n8.1% included in total 0.56\n", {},
         {}},
        {"the total before it was rounded for cash",
         "13.04.2026 14:22\nKaffee 8.19\nTotal Amount: 8.19\nRounding: 0.01\nNett Total: CHF 8.20\nCASH 8.20\nChange 0.00\n", {},
         {}},
        {"a total including the tax, its first word misread", "13.04.2026 14:22\nKaffee 9.65\nTotal CHF Inel. of GST 9.65\n",
         {}, {}},
        {"the tax total", "13.04.2026 14:22\nKaffee 9.65\nTotal CHF GST 0.65\n", {}, {true, false, false}},
        {"an amount due that is not the total", "13.04.2026 14:22\nKaffee 7.50\nTOTAL CHF 7.50\nDue 9.50\n", {},
         {true, false, false}},
        {"a second total below the card's amount",
         "13.04.2026 14:22\nKaffee 50.00\nTotal CHF 50.00\nSumme CHF 48.00\nVisa 50.00\n", {},
         {true, false, false}},
    };
    for (const auto& c : cases) {
        // Without settings and words the same body is judged as a text layer, where the doubts can
        // come from its lines alone.
        const Receipt layer = build_receipt(receipt(c.body), {1}, TargetMonth{2026, 4});
        EXPECT_FALSE(layer.read_by_ocr);
        expect_doubt(layer, c);
        // The same expectation must hold for an OCR reading with every word at 95. A rule about
        // payments that is applied to one kind of reading only would fail here.
        expect_doubt(read(receipt(c.body), {}), c);
    }
}

// A payment line disagreeing with the total contradicts it in whatever
// letter case OCR or the till wrote its card, app or voucher; a word that
// only holds the letters of one names no payment.
TEST(OcrTrust, PaymentLinesInAnyLetterCaseAreChecked) {
    // The total is 19.48 and each line says 12.50, so a doubt of the gross appears exactly when
    // the line is recognised as a payment. That makes the flag a direct test of the word matching:
    // "Debitkarte" and "EC-Karte" count, "Kundenkarte" and "Bargeldlos" do not, although they
    // contain "karte" and "Bar".
    const struct {
        const char* line;
        bool payment;
    } cases[] = {
        {"TWInT 12.50", true},     {"Twint 12.50", true},       {"twint 12.50", true},     {"VISA 12.50", true},
        {"visa 12.50", true},      {"Maestro 12.50", true},     {"MAESTRO 12.50", true},   {"MasterCard 12.50", true},
        {"Debitkarte 12.50", true}, {"EC-Karte 12.50", true},   {"POSTFINANCE 12.50", true}, {"gutschein 12.50", true},
        {"BAR 12.50", true},       {"bezahlt 12.50", true},     {"Schreibheft 12.50", false}, {"Kundenkarte 12.50", false},
        {"Bargeldlos 12.50", false},
    };
    for (const auto& c : cases) {
        // The item repeats the total of 19.48, so that when the last line is no payment the total
        // stands confirmed and no other doubt can take its place.
        const QString body = QStringLiteral("03.04.2026 14:22\nKaffee 19.48\nTOTAL CHF 19.48\n%1\n")
                                 .arg(QString::fromUtf8(c.line));
        // expect_doubt reads the name and the expected flags, so the body and the word list stay
        // empty; the text really read is the one composed above.
        const DoubtCase expected{c.line, "", {}, {c.payment, false, false}};
        // The bytes behind constData() live until the end of the full expression, and receipt
        // copies them into a new string within it. Keeping that pointer in a variable would leave
        // it dangling.
        expect_doubt(build_receipt(receipt(body.toUtf8().constData()), {1}, TargetMonth{2026, 4}), expected);
        expect_doubt(read(receipt(body.toUtf8().constData()), {}), expected);
    }
}

// A text layer has no confidences; what its own lines say against its
// figures decides.
TEST(OcrTrust, ATextLayerIsJudgedByItsContradictions) {
    // Sums behind the rows: 496.00 + 75.04 = 571.04; 100.00 + 8.12 = 108.12, rounded to 108.10;
    // 50.00 + 9.50 = 59.50; 200.00 + 10.00 = 210.00; 80.00 + 5.90 = 85.90. 91.90 + 8.10 also makes
    // 100.00, but that is cash handed over and must not count as a larger total. In "1 116.00"
    // three digits follow the space, so the 1 may be thousands; in "3 16.00" only two do, so it
    // cannot. A final amount below the total, such as 90.00 under 100.00, is doubted too.
    const DoubtCase cases[] = {
        {"clean", "03.04.2026 14:22\nGipfeli 3.55\nTOTAL CHF 3.55\nBar 5.55\nRückgeld 2.00\n", {}, {}},
        {"cash paid minus change", "03.04.2026 14:22\nTOTAL CHF 8.55\nBar 5.55\nRückgeld 2.00\n", {},
         {true, false, false}},
        {"the net total", "03.04.2026\nNet total: 496.00 €\nVAT total: 75.04 €\nDue payable: 571.04 €\n", {},
         {true, false, false}},
        {"VAT plus the total printed", "03.04.2026\nTotal CHF 100.00\nMWST 8.1% 8.10\nBetrag inkl. MWST 108.10\n", {},
         {true, false, false}},
        {"VAT plus the total rounded to 0.05", "03.04.2026\nTotal CHF 100.00\nMWST 8.1% 8.12\nBetrag inkl. MWST 108.10\n",
         {}, {true, false, false}},
        {"a rate is no VAT amount", "03.04.2026\nTotal CHF 100.00\nMWST 8.10 % 8.10\nBar 200.00\nRückgeld 100.00\n", {},
         {}},
        {"cash handed over is no VAT sum", "03.04.2026\nTotal CHF 91.90\nMWST 8.1% 8.10\nBar 100.00\nRückgeld 8.10\n",
         {}, {}},
        {"another amount due", "03.04.2026\nTotal CHF 80.00\nDue payable 86.00\n", {}, {true, false, false}},
        {"another currency's total line", "03.04.2026\nTotal EUR 40.00\nTOTAL CHF 40.00\n", {}, {false, false, true}},
        {"a conversion line names its currency", "03.04.2026\nTOTAL CHF 40.00\nTotal in EUR 42.10\n", {}, {}},
        {"the VAT taken for the total", "03.04.2026\nKaffee 10.94\nTotal GST 0.66\n", {}, {true, false, false}},
        {"a total with the VAT included", "03.04.2026\nKaffee 10.94\nTotal inkl. MWST CHF 10.94\n", {}, {}},
        {"the total of a VAT column", "03.04.2026\nKaffee 10.20\n20% VAT Total £10.20\n", {}, {}},
        {"thousands set apart by a space", "03.04.2026\nMontant\nTotal CHF 1 116.00\n", {}, {true, false, false}},
        {"a count before the total", "03.04.2026\nTotal 3 16.00\n", {}, {}},
        // The final amount printed below the gross.
        {"a premium plus insurance tax",
         "03.04.2026\nGesamtbeitrag 50,00 €\nVersicherungsteuer 19 % 9,50 €\nRechnungsbeitrag 59,50 €\n", {},
         {true, false, false}},
        {"a premium plus stamp duty",
         "03.04.2026\nJahresprämie Total CHF 200.00\nEidg. Stempelabgabe 5 % CHF 10.00\nZu Ihren Lasten CHF 210.00\n",
         {}, {true, false, false}},
        {"a subtotal plus shipping", "03.04.2026\nTotal CHF 80.00\nVersandkosten 5.90\nBelastet 85.90\n", {},
         {true, false, false}},
        {"an invoice amount below the total", "03.04.2026\nTotal CHF 100.00\nRechnungsbetrag 90.00\n", {},
         {true, false, false}},
        {"a total amount in French", "03.04.2026\nTotal CHF 100.00\nRemise 10.00\nMontant total 90.00\n", {},
         {true, false, false}},
        {"a final amount in a compound word", "03.04.2026\nTotal CHF 100.00\nRechnungsendbetrag 104.00\n", {},
         {true, false, false}},
        // Clean invoices.
        {"a premium with its tax in the total",
         "03.04.2026\nNettoprämie 50.00\nVersicherungsteuer 9.50\nTotal CHF 59.50\nRechnungsbetrag 59.50\n", {}, {}},
        {"shipping in the total", "03.04.2026\nWaren 80.00\nVersand 5.90\nTotal CHF 85.90\nBezahlt 85.90\n", {}, {}},
        {"a fee after the total, nothing larger", "03.04.2026\nTotal CHF 80.00\nGebühr enthalten 2.00\nVisa 80.00\n",
         {}, {}},
    };
    for (const auto& c : cases) {
        // Neither words nor settings are passed, so none of the doubts in this table can stem from
        // a confidence.
        const Receipt r = build_receipt(receipt(c.body), {1}, TargetMonth{2026, 4});
        EXPECT_FALSE(r.read_by_ocr) << c.name;
        expect_doubt(r, c);
    }
}

// The currencies a receipt names on its total and amount lines, in every
// form, but not letters inside a word or a code far from any amount.
TEST(OcrTrust, TheCurrenciesAReceiptNames) {
    // Signs that belong to one currency are turned into its code: RM into MYR, Kč into CZK, zł
    // into PLN. "kr" and "¥" are shared by several currencies and are kept as printed. "Total in
    // EUR 13.10" below a total in CHF is a conversion and adds nothing to the list.
    const struct {
        const char* body;
        QStringList named;
    } cases[] = {
        {"ZU ZAHLEN EURO 14,16\n", {"EUR"}},
        {"TOTAL CZK 450.00\n", {"CZK"}},
        {"Summa 129,00 SEK\n", {"SEK"}},
        {"Total RM 50.00\n", {"MYR"}},
        {"Celkem 450,00 Kč\n", {"CZK"}},
        {"Razem 12,50 zł\n", {"PLN"}},
        {"Att betala 129,00 kr\n", {"kr"}},
        {"Gesamt ¥ 1200.00\n", {"¥"}},
        {"Summe 12.50 CHF\nTotal in EUR 13.10\n", {"CHF"}},
        // No currency: letters inside words, a code on a line without amount
        // or total word, a sign of letters standing inside a word.
        {"FIRMA RMX Kreis 4\nPLZ 8004\nKaffee 4.50\n", {}},
        {"Bestellung per CAD-Zeichnung\nArtikel 12.50\n", {}},
        {"Transport GmbH\nKm 12.50\n", {}},
    };
    for (const auto& c : cases) {
        const Receipt r = build_receipt(receipt(c.body), {1}, TargetMonth{2026, 4});
        // The lists are compared whole, so a currency named twice or one too many fails as much as
        // a missing one.
        EXPECT_EQ(r.named_currencies, c.named) << c.body;
    }
}

// "3.55" stands three times in the text, so the search for a word has to go on behind the previous
// one; starting again from the front would put all three at 6.
TEST(OcrTrust, WordsArePlacedInOrderAndMovedByThePageOffset) {
    const QString text = QStringLiteral("Total 3.55\nBar 3.55 3.55\n");
    std::vector<OcrWord> words = words_of(text, {});
    // Inserted between the first "3.55" and "Bar". A word that is not found must leave the search
    // position where it was, or the words after it would be lost as well.
    words.insert(words.begin() + 2, OcrWord{QStringLiteral("nirgends"), 10.0});  // not in the text: left out
    std::vector<PlacedWord> placed;
    place_words(text, words, 100, &placed);
    // ASSERT, because the loop below indexes the expected positions by the size of this list. Five
    // is the number of real words, without the inserted one.
    ASSERT_EQ(placed.size(), 5u);
    // Positions within the text: "Total" at 0, "3.55" at 6, "Bar" at 11 behind the line break,
    // then 15 and 20. Each is expected moved by the page offset, so "Bar" lands at 111.
    const qsizetype expected[] = {0, 6, 11, 15, 20};
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(placed[i].span.start, 100 + expected[i]) << i;
        // The inserted word had confidence 10, so this also shows that no confidence slipped onto
        // a neighbour when it was dropped.
        EXPECT_EQ(placed[i].conf, 95.0);
    }
}

TEST(OcrTrust, WordTableOfTheProgram) {
    // Besides two good rows the table holds what has to be left out or tolerated: the heading,
    // rows above word level with confidence -1 and no text, a row whose text is one space, a row
    // with "x" for its word number, a line ending in \r\n, and a last row without any line break.
    const QByteArray tsv =
        "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n"
        "1\t1\t0\t0\t0\t0\t0\t0\t600\t200\t-1\t\n"
        "4\t1\t1\t1\t1\t0\t21\t39\t252\t21\t-1\t\n"
        "5\t1\t1\t1\t1\t1\t21\t39\t83\t21\t95.893852\tTOTAL\n"
        "5\t1\t1\t1\t1\t2\t193\t39\t80\t21\t41.5\t19.46\r\n"
        "5\t1\t1\t1\t1\t3\t300\t39\t10\t21\t96\t \n"
        "5\t1\t1\t1\t2\tx\t1\t1\t1\t1\t90\tkaputt\n"
        "5\t1\t1\t1\t2\t1\t22\t99\t82\t21\t96.4\tDatum";
    const std::vector<OcrWord> words = parse_ocr_words(tsv);
    ASSERT_EQ(words.size(), 3u);
    // Compares the whole word, so a column taken from the wrong place shows up; the last four
    // values are the box: left 21, top 39, width 83, height 21.
    EXPECT_EQ(words[0], (OcrWord{QStringLiteral("TOTAL"), 95.893852, 1, 1, 1, 1, 21, 39, 83, 21}));
    // This row ends in \r\n. A carriage return left on the text would keep "19.46" from being
    // found in the page text later.
    EXPECT_EQ(words[1].text, QStringLiteral("19.46"));
    EXPECT_DOUBLE_EQ(words[1].conf, 41.5);
    // The last row has no line break behind it and must still be read; it also follows the
    // rejected row, which must not end the parsing.
    EXPECT_EQ(words[2].text, QStringLiteral("Datum"));
    EXPECT_EQ(words[2].line, 2);
}

// A receipt read by a stand-in OCR program that gives a fixed text and word
// table, read into March 2026 and filed from there.
class DoubtfulReading : public ::testing::Test {
protected:
    // Without a valid directory the script and the page files could not be written, so the
    // assertion here keeps the test body from running at all.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The OCR program chosen by ocr_gives outlives the test, but its script lies in `dir`, which
    // is removed with the fixture. Going back to the located program keeps later tests from being
    // pointed at a script that is gone.
    void TearDown() override { use_tesseract(init_ocr()); }

    // The OCR program reads `text`, the words of `low` with low confidence.
    void ocr_gives(const QString& text, const QStringList& low) {
        // The columns must match those parse_ocr_words expects. Level 5 marks a word; page, block
        // and paragraph are fixed at 1, and the box is a dummy, since these tests depend on text,
        // line and confidence.
        QByteArray tsv = "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";
        for (const OcrWord& w : words_of(text, low))
            tsv += "5\t1\t1\t1\t" + QByteArray::number(w.line) + "\t" + QByteArray::number(w.word) + "\t0\t0\t1\t1\t" +
                   QByteArray::number(w.conf) + "\t" + w.text.toUtf8() + "\n";
        // Text and table are written from the same string, so each word of the table can be found
        // in the page text. A second call in one test overwrites both files, and the next reading
        // gets the new text.
        write(dir.filePath(QStringLiteral("page.txt")), text.toUtf8());
        write(dir.filePath(QStringLiteral("page.tsv")), tsv);
        const QString program = dir.filePath(QStringLiteral("ocr"));
        // Tesseract takes the output name without its ending as second argument and adds .txt and
        // .tsv itself, so the script copies both files to "$2" with these endings. It never looks
        // at the image in "$1". Both paths go into one call of arg, so a "%2" inside the first
        // path could not be replaced by mistake.
        fixtures::write_script(program, QStringLiteral("cp '%1' \"$2.txt\"\ncp '%2' \"$2.tsv\"\n")
                                            .arg(dir.filePath(QStringLiteral("page.txt")),
                                                 dir.filePath(QStringLiteral("page.tsv"))));
        set_tesseract_program(program);
    }
    // ASSERT needs a function returning void, and on failure it leaves just this function, not the
    // test calling it. The file is closed when `f` goes out of scope, so the bytes are on disk
    // before the script copies them.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The page is an image, so its text has to come from the OCR program; the "Beleg" drawn on it
    // never shows in the result. Call ocr_gives before the file is read, otherwise the previously
    // chosen program answers.
    QString scan(const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        fixtures::write_image_pdf(path, {{"Beleg", ""}});
        return path;
    }

    // `e`, read into March 2026 and dated in April, stays in March.
    void expect_not_filed(const EntryPtr& e) {
        // The company lives under the test's own directory, so nothing of it remains for the next
        // test.
        const auto company = testing::belege_company(dir.filePath(QStringLiteral("kunden/acme")));
        const ProjectPtr march = company->open_period(2026, 3);
        // Both levels must refuse: the choice of a target month, and the routing that would act on
        // it.
        EXPECT_FALSE(month_router::target_of(*e, *march));
        EXPECT_FALSE(month_router::route_entry(e, company, *march));
        // A refusal must leave no trace either: opening April just to look would already create
        // its directory.
        EXPECT_FALSE(QFile::exists(company->period_dir(2026, 4)));
    }

    QTemporaryDir dir;
};

// Bakery receipt dated 2 April. The token "3.55" stands on the item, the total and the VAT line,
// so naming it in `low` leaves no place of the gross read well. The tax fits: 3.55 × 8.1 / 108.1 =
// 0.27, so nothing in the text contradicts the total.
const QString kApril = QStringLiteral("Bäckerei Sonne AG\nBahnhofstrasse 1\n8001 Zürich\n02.04.2026 14:22\n"
                                      "Gipfeli 3.55\nTOTAL CHF 3.55\nMWST 8.1% 3.55 0.27\n");

TEST_F(DoubtfulReading, ADoubtfulDateIsNotFiledIntoItsMonth) {
    // Only the date is lowered; the gross stays confirmed and must not appear among the reasons.
    ocr_gives(kApril, {QStringLiteral("02.04.2026")});
    const EntryPtr e = processor::process_pdf(scan("april.pdf"), {2026, 3});
    EXPECT_EQ(e->status, "review");
    // The order of the reasons is fixed: first the month the date lies outside of, then the doubt.
    // Both are kept, although the doubt is what holds the entry in review.
    EXPECT_EQ(e->review_reasons, QStringList({"Datum 02.04.2026 ausserhalb 03/2026",
                                              "Texterkennung unsicher: Datum 02.04.2026 – bitte prüfen"}));
    expect_not_filed(e);
    // Every later decision keeps it here, in review, until the date is confirmed.
    processor::reclassify(*e, {2026, 3}, {e});
    EXPECT_EQ(e->status, "review");
    // Settling removes the doubt of the named field but leaves the status to the reclassify that
    // follows. The list given there holds the entry itself, which must not count as its own
    // duplicate.
    processor::settle_doubts(*e, processor::EditedField::Date);
    processor::reclassify(*e, {2026, 3}, {e});
    // With the date confirmed the entry is simply one of another month, and the status that allows
    // filing replaces "review".
    EXPECT_EQ(e->status, "other_month");
    EXPECT_EQ(e->review_reasons, QStringList({"Datum 02.04.2026 ausserhalb 03/2026"}));
}

TEST_F(DoubtfulReading, ADoubtfulGrossIsFiledAndStaysInReviewThere) {
    ocr_gives(kApril, {QStringLiteral("3.55")});
    const EntryPtr e = processor::process_pdf(scan("april.pdf"), {2026, 3});
    const QString doubt = QStringLiteral("Texterkennung unsicher: Brutto 3.55 – bitte prüfen");
    // A doubt of the gross does not stop the filing, because the date, which picks the month, is
    // read well. That is the difference from a doubtful date, which ends in "review" here.
    EXPECT_EQ(e->status, "other_month");
    EXPECT_EQ(e->review_reasons, QStringList({"Datum 02.04.2026 ausserhalb 03/2026", doubt}));

    const auto company = testing::belege_company(dir.filePath(QStringLiteral("kunden/acme")));
    const ProjectPtr march = company->open_period(2026, 3);
    const auto routed = month_router::route_entry(e, company, *march);
    // ASSERT, as the outcome is read through `routed` in the next line.
    ASSERT_TRUE(routed);
    EXPECT_EQ(routed->outcome, month_router::MOVED);
    // April is opened through the company again, so the test sees what was stored there and not
    // just the entry in memory.
    const ProjectPtr april = company->open_period(2026, 4);
    ASSERT_EQ(april->entries.size(), 1u);
    // In April the date fits, so the reason about the month falls away; the doubt of the gross
    // remains and turns the status into "review".
    EXPECT_EQ(april->entries[0]->status, "review");
    EXPECT_EQ(april->entries[0]->review_reasons, QStringList{doubt});
    // An edit of another field there keeps it.
    april->entries[0]->note = QStringLiteral("Znüni");
    // Status and reasons are worked out anew here, so the doubt must be kept with the entry itself
    // and not only in the list of reasons.
    processor::reclassify(*april->entries[0], {2026, 4}, april->entries);
    EXPECT_EQ(april->entries[0]->review_reasons, QStringList{doubt});
}

TEST_F(DoubtfulReading, UsedInAnotherMonthItsReasonStaysFirst) {
    // Moved to 2 March, the date fits the month being read, so no reason about the month mixes
    // with the two under test. The copy is needed because replace changes the string it is called
    // on.
    ocr_gives(QString(kApril).replace(QStringLiteral("02.04"), QStringLiteral("02.03")), {QStringLiteral("3.55")});
    const QString path = scan("maerz.pdf");
    // The map leads from the hash of a file to the month that already used it. The scan must exist
    // before it is hashed, which is why the path is made first.
    const EntryPtr e = processor::process_pdf(path, {2026, 3}, {{file_sha256(path), QStringLiteral("02/2026")}});
    // The duplicate decides the status over the doubt, and its reason comes first; the doubt is
    // still listed behind it.
    EXPECT_EQ(e->status, "cross_month_dupe");
    EXPECT_EQ(e->review_reasons, QStringList({"Beleg bereits in Projekt '02/2026' verwendet",
                                              "Texterkennung unsicher: Brutto 3.55 – bitte prüfen"}));
}

TEST_F(DoubtfulReading, TheSameTextFromATextLayerIsTrusted) {
    const QString path = dir.filePath(QStringLiteral("text.pdf"));
    fixtures::write_pages_pdf(path, {QString(kApril).replace(QStringLiteral("02.04"), QStringLiteral("02.03"))});
    // The OCR text differs on purpose: it is dated in April and has low confidences. Had it been
    // used, the status below could not be "ok".
    ocr_gives(kApril, {QStringLiteral("3.55"), QStringLiteral("02.04.2026")});  // never run
    const EntryPtr e = processor::process_pdf(path, {2026, 3});
    EXPECT_EQ(e->status, "ok");
    EXPECT_EQ(e->review_reasons, QStringList());
}

// A hotel bill whose invoice date is not the date read: the first posting
// of the stay on `day`, with its time, gives the date.
QString contradicted_bill(const char* invoice_day, const char* day) {
    // Puts a line of ordinary text between the invoice date and the arrival, and between the
    // arrival and the posting, so that no two of the dates stand on neighbouring lines.
    const QString gap = QStringLiteral("\nBesten Dank für Ihren Aufenthalt und auf Wiedersehen\n");
    const QString invoice = QString::fromLatin1(invoice_day), stay = QString::fromLatin1(day);
    // The day of the stay is printed twice, at arrival and with the posting, the invoice date
    // once. The amounts agree, 120.00 × 3.8 / 103.8 = 4.39, so the date is the one thing in
    // dispute.
    return QStringLiteral("Hotel Adler AG\nBahnhofstrasse 5\n8001 Zürich\nRechnungsdatum : %1").arg(invoice) + gap +
           QStringLiteral("Ankunft : %1").arg(stay) + gap +
           QStringLiteral("%1 20:55 Logis 120.00\nTotal CHF 120.00\nMWST 3.8% 120.00 4.39\n").arg(stay);
}

// The date a receipt contradicts waits in review, named, in the month it was
// read into, by a text layer as by OCR; the date confirmed through an edit
// makes it ok there, or files it into the month of its date.
TEST_F(DoubtfulReading, ADateTheReceiptContradictsWaitsUntilConfirmed) {
    ocr_gives(kApril, {});  // never run for the text layer
    // Plays the user confirming the date unchanged: the edit is made on a copy, so asking for the
    // decision leaves the entry as it was. The month is fixed to March, the month all files of
    // this test are read into.
    const auto confirmed = [](const EntryPtr& e) {
        ReceiptEntry typed = *e;
        typed.user_edited = true;
        return processor::decide_edit(*e, typed, processor::EditedField::Date, TargetMonth{2026, 3}, {});
    };
    const QString in_march = dir.filePath(QStringLiteral("maerz.pdf"));
    fixtures::write_pages_pdf(in_march, {contradicted_bill("02.03.2026", "04.03.2026")});
    const EntryPtr e = processor::process_pdf(in_march, {2026, 3});
    ASSERT_TRUE(e->date());
    // The day of the posting, 4 March, is chosen over the invoice date of 2 March; the doubt is
    // about that choice.
    EXPECT_EQ(e->date()->date, QDate(2026, 3, 4));
    EXPECT_EQ(e->status, "review");
    // The wording tells the sources apart: a text layer "widerspricht sich", an OCR reading is
    // "unsicher", even if both doubts come from a contradiction.
    EXPECT_EQ(e->review_reasons, QStringList{"Beleg widerspricht sich: Datum 04.03.2026 – bitte prüfen"});
    processor::EditDecision d = confirmed(e);
    EXPECT_EQ(d.status, "ok");
    EXPECT_EQ(d.reasons, QStringList());

    // Dated in April: not filed there by the date in doubt.
    const QString in_april = dir.filePath(QStringLiteral("april.pdf"));
    fixtures::write_pages_pdf(in_april, {contradicted_bill("02.04.2026", "03.04.2026")});
    const EntryPtr april = processor::process_pdf(in_april, {2026, 3});
    EXPECT_EQ(april->status, "review");
    EXPECT_EQ(april->review_reasons, QStringList({"Datum 03.04.2026 ausserhalb 03/2026",
                                                  "Beleg widerspricht sich: Datum 03.04.2026 – bitte prüfen"}));
    expect_not_filed(april);
    d = confirmed(april);
    // The decision only says that the entry is to be filed by its date. Nothing moves until it is
    // applied and routed below.
    EXPECT_TRUE(d.file_by_date);
    EXPECT_EQ(d.status, "other_month");
    EXPECT_EQ(d.reasons, QStringList{"Datum 03.04.2026 ausserhalb 03/2026"});
    // `confirmed` set this mark on its copy alone, so the entry needs it too before the decision
    // is applied to it. Applying comes before routing, so that the routing meets the confirmed
    // state.
    april->user_edited = true;
    processor::apply_decision(*april, d);
    const auto company = testing::belege_company(dir.filePath(QStringLiteral("kunden/acme")));
    // ConfirmedDate is passed because the user has vouched for the date; the same entry was
    // refused by the plain call in expect_not_filed.
    const auto filed = month_router::route_entry(april, company, *company->open_period(2026, 3), {}, {},
                                                 month_router::Filing::ConfirmedDate);
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->outcome, month_router::MOVED);
    // Checks the count before the first entry is read, and that the entry was filed once.
    ASSERT_EQ(company->open_period(2026, 4)->entries.size(), 1u);
    EXPECT_EQ(company->open_period(2026, 4)->entries[0]->status, "ok");

    // Read by OCR: a drugstore receipt whose header lost a day against the
    // card slip's print of the same minute.
    const QString slip = QStringLiteral("Drogerie Sonne AG\nBahnhofstrasse 1\n8001 Zürich\n02.03.2026 14:22\n"
                                        "Tee 3.55\nTOTAL CHF 3.55\nMWST 8.1% 3.55 0.27\nKundenbeleg\n"
                                        "Datum 03.03.26 14:22 Uhr\n");
    // All words are at 95, so the doubt expected next can only come from the two dates beside the
    // same 14:22, 02.03.2026 in the header and 03.03.26 on the slip.
    ocr_gives(slip, {});
    const EntryPtr scanned = processor::process_pdf(scan("drogerie.pdf"), {2026, 3});
    EXPECT_EQ(scanned->status, "review");
    EXPECT_EQ(scanned->review_reasons, QStringList{"Texterkennung unsicher: Datum 02.03.2026 – bitte prüfen"});
    // Confirming must settle an OCR doubt in the same way as the one of a text layer.
    EXPECT_EQ(confirmed(scanned).status, "ok");
    // Without the card slip the same scan is ok.
    ocr_gives(QString(slip).remove(QStringLiteral("Kundenbeleg\nDatum 03.03.26 14:22 Uhr\n")), {});
    // The counterpart: with nothing but the slip removed the reading is accepted, so the slip
    // alone caused the doubt.
    EXPECT_EQ(processor::process_pdf(scan("ohne.pdf"), {2026, 3})->status, "ok");
}

// A till receipt scanned with a smudge that closes the "3" of its total into
// an "8", blurred and speckled as a flatbed scan of thermal paper is: its
// cash lines still say 3.55.
void write_smudged_scan(const QString& path) {
    // 1100 by 1000 pixels, meant to be printed at 300 dots per inch, which makes a small slip of
    // about 9.3 by 8.5 cm.
    QImage image(1100, 1000, QImage::Format_Grayscale8);
    // A new QImage has undefined content, so the paper has to be painted white before anything is
    // drawn.
    image.fill(255);
    {
        // The painter has its own block so that it is finished before the image is scaled and
        // assigned anew; an image must not be replaced while a painter is still active on it.
        QPainter p(&image);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        // A size in pixels does not depend on the screen's resolution, so the text is equally
        // large on each machine.
        font.setPixelSize(40);
        p.setFont(font);
        p.setPen(QColor(40, 40, 40));
        const QStringList lines{QStringLiteral("Kiosk Bahnhof"),    QStringLiteral("Bahnhofplatz 1"),
                                QStringLiteral("8001 Zürich"),      QStringLiteral("03.04.2026 14:22"),
                                QStringLiteral("Gipfeli      3.55"), QStringLiteral("TOTAL CHF    3.55"),
                                QStringLiteral("Bar          5.55"), QStringLiteral("Rückgeld     2.00")};
        // Baselines lie 80 pixels apart from 100 on. The total is the line with index 5, thus at
        // 500; the smudge below relies on that index and must follow if a line is added above it.
        for (int i = 0; i < lines.size(); ++i) p.drawText(QPointF(60, 100 + i * 80), lines[i]);
        // The smudge: an "8" over the total's "3".
        const QFontMetrics m(font);
        // The x position is the left margin of 60 plus the width of the text before the amount, so
        // its four blanks must match those of the total line. The "8" then covers exactly the
        // first digit, and 3.55 looks like 8.55.
        p.drawText(QPointF(60 + m.horizontalAdvance(QStringLiteral("TOTAL CHF    ")), 100 + 5 * 80), QStringLiteral("8"));
    }
    // Blur (down and up again) and a fixed pattern of specks.
    image = image.scaled(image.width() / 2, image.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A fixed start value and unsigned arithmetic that wraps at 32 bits give the same specks in
    // each run, so the OCR result does not vary by chance.
    quint32 seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The remainder is taken on unsigned values, so the position lies within the image and
        // setPixel never gets one outside it.
        const int x = int(seed % quint32(image.width()));
        seed = seed * 1664525u + 1013904223u;
        const int y = int(seed % quint32(image.height()));
        image.setPixel(x, y, 90);
    }
    QPdfWriter writer(path);
    // Converts pixels to points, 72 to the inch: 1100 × 72 / 300 = 264 and 1000 × 72 / 300 = 240,
    // so the page is exactly as large as the image.
    writer.setPageSize(QPageSize(QSizeF(image.width() * 72.0 / 300, image.height() * 72.0 / 300), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 300 dots per inch and without margins one painter unit is one pixel of the image, so it
    // fills the page without being scaled. Resolution and page size have to be set before painting
    // begins.
    writer.setResolution(300);
    // Declared after the writer and therefore destroyed before it, which ends the painting and
    // completes the file when the function returns.
    QPainter painter;
    ASSERT_TRUE(painter.begin(&writer));
    painter.drawImage(QRectF(0, 0, image.width(), image.height()), image);
}

TEST(OcrTrustRead, AReaderKeepsAScanWithAMisreadTotalInReview) {
    const TesseractLocation& system = init_ocr();
    // The other tests replace the program with a script; this one needs real recognition, so a
    // machine without Tesseract skips it instead of failing.
    if (!system.found()) GTEST_SKIP() << "tesseract is not installed; the real OCR run is skipped";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kiosk.pdf"));
    write_smudged_scan(path);
    reader::ReaderClient client;
    const EntryPtr e = client.read(path, {2026, 4});
    ASSERT_TRUE(e);
    // The misreading is the precondition of the test: if 3.55 were recognised, the checks below
    // would say nothing about a wrong total. The raw text in the message shows what was read
    // instead.
    EXPECT_DOUBLE_EQ(e->brutto, 8.55) << e->raw_text.toStdString();  // what Tesseract makes of the smudge
    EXPECT_EQ(e->status, "review");
    // The receipt's cash lines, 5.55 - 2.00 = 3.55, speak against 8.55. Only this reason is looked
    // for, not the full list, since a real run may put other figures in doubt too.
    EXPECT_TRUE(e->review_reasons.contains(QStringLiteral("Texterkennung unsicher: Brutto 8.55 – bitte prüfen")))
        << e->review_reasons.join(QStringLiteral(" | ")).toStdString();
}

}  // namespace
}  // namespace belvaro::extractor
