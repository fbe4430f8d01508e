// The measure's table of the figures a review reason names, and what it
// rests on: a reason that names a figure outlives the edits of every other
// field, one that names none goes at such an edit.
#include "fx.h"
#include "processor.h"
#include "reason_figures.h"
#include "reasons.h"

#include <gtest/gtest.h>

#include <functional>

namespace belvaro::measure {
namespace {

using processor::EditedField;

const NamedFigures NONE{};
const NamedFigures GROSS{true, false, false};
const NamedFigures DATE{false, true, false};
const NamedFigures CURRENCY{false, false, true};

TEST(ReasonFigures, EachReasonTextNamesItsFigures) {
    const QDate date(2020, 4, 13);
    const struct {
        QString reason;
        NamedFigures named;
    } cases[] = {
        // Doubts of a reading: each part names its figure.
        {processor::ocr_doubt_reason({true, true, true}, 8.55, date, QStringLiteral("GBP")), {true, true, true}},
        {QStringLiteral("Texterkennung unsicher: Brutto 8.55, Datum 13.04.2020, Währung GBP – bitte prüfen"),
         {true, true, true}},
        {processor::ocr_doubt_reason({true, false, false}, 1234.5, std::nullopt, QString()), GROSS},
        {QStringLiteral("Texterkennung unsicher: Datum 13.04.2020 – bitte prüfen"), DATE},
        {QStringLiteral("Texterkennung unsicher: Währung GBP – bitte prüfen"), CURRENCY},
        {QStringLiteral("Beleg widerspricht sich: Brutto 496.00, Datum 13.04.2020, Währung CHF – bitte prüfen"),
         {true, true, true}},
        {QStringLiteral("Beleg widerspricht sich: Brutto 496.00 – bitte prüfen"), GROSS},
        {QStringLiteral("Beleg widerspricht sich: Währung CZK? – bitte prüfen"), CURRENCY},
        {QStringLiteral("Beleg widerspricht sich: Datum 01.02.2021, Währung CZK? – bitte prüfen"),
         {false, true, true}},
        // The status decision's own, given again until the figure changes.
        {QStringLiteral("Datum 28.02.2026 ausserhalb 03/2026"), DATE},
        {QStringLiteral("Datum nicht erkannt"), DATE},
        {QStringLiteral("Brutto-Betrag nicht erkannt"), GROSS},
        // Filing: ended by an edit of the date only.
        {reasons::not_filed(reasons::NotFiled::Closed, QStringLiteral("April 2020")), DATE},
        {reasons::not_filed(reasons::NotFiled::Unopened, QStringLiteral("April 2020")), DATE},
        {reasons::not_filed(reasons::NotFiled::AlreadyThere, QStringLiteral("April 2020")), DATE},
        // About a figure, but ended by an edit of another field.
        {QStringLiteral("MWST-Splits (60.00) ≠ Brutto (100.00)"), NONE},
        {QStringLiteral("MWST-Tabelle (90.00) passt nicht zum Total (100.00) – Aufteilung prüfen"), NONE},
        {QStringLiteral("MWST-Tabelle unsicher gelesen – Aufteilung prüfen"), NONE},
        {QStringLiteral("MWST-Tabelle deckt nicht das ganze Total ab – Satz prüfen"), NONE},
        {QStringLiteral("Mehrere MWST-Sätze ohne lesbare Beträge – Aufteilung prüfen"), NONE},
        {QStringLiteral("Sieht aus wie ein Kontoauszug mit mehreren Buchungen – Betrag prüfen"), NONE},
        {QStringLiteral("MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen"), NONE},
        {reasons::fx_rate(QStringLiteral("EUR")), NONE},
        // About the document or another field.
        {QStringLiteral("Mehrere Belege (2) in einer PDF"), NONE},
        {QStringLiteral("Beleg bereits in Projekt 'März 2026' verwendet"), NONE},
        {QStringLiteral("Kreditkarten-Abrechnung — bitte prüfen"), NONE},
        {reasons::storno(), NONE},
        {QStringLiteral("Vendor nicht erkannt"), NONE},
        {QStringLiteral("Vendor unklar"), NONE},
        {QStringLiteral("Ungültiger MWST-Satz 7.7%"), NONE},
        {QStringLiteral("MWST-Satz nicht erkannt"), NONE},
        {QStringLiteral("Ungewöhnlicher MWST-Satz 7.7%"), NONE},
        {QStringLiteral("PDF leer oder nicht lesbar"), NONE},
        {QStringLiteral("Fehler beim Lesen: kaputt"), NONE},
        {QStringLiteral("Lesen von a.pdf: std::bad_alloc: zu wenig Speicher"), NONE},
        // Look-alikes: the note of a receipt taken into the month, a doubt
        // without its end, a text the table does not know.
        {QStringLiteral("Datum 28.02.2026 ausserhalb 03/2026 — manuell aufgenommen"), NONE},
        {QStringLiteral("Texterkennung unsicher: Brutto 8.55"), NONE},
        {QStringLiteral("Brutto 8.55 – bitte prüfen"), NONE},
        {QString(), NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        const NamedFigures named = figures_named_by(c.reason);
        EXPECT_EQ(named.gross, c.named.gross);
        EXPECT_EQ(named.date, c.named.date);
        EXPECT_EQ(named.currency, c.named.currency);
    }
    const QStringList several = {QStringLiteral("Vendor unklar"), QStringLiteral("Brutto-Betrag nicht erkannt"),
                                 QStringLiteral("Texterkennung unsicher: Währung GBP – bitte prüfen")};
    EXPECT_EQ(figures_named_by(several), (NamedFigures{true, false, true}));
    EXPECT_FALSE(figures_named_by(QStringList{}).any());
}

// A receipt of 13 April 2020 read into May 2020 and left there (its month
// was closed), with a doubtful OCR reading of gross and currency.
ReceiptEntry doubted_entry() {
    ReceiptEntry e(QStringLiteral("/tmp/beleg.pdf"));
    e.source_filename = QStringLiteral("beleg.pdf");
    e.set_date(LocalTime{QDate(2020, 4, 13), QTime(12, 0)});
    e.vendor = QStringLiteral("Migros");
    e.brutto = 8.55;
    e.mwst_rate = 8.1;
    e.vat_source = QStringLiteral("text");
    e.currency = QStringLiteral("GBP");
    auto [status, reasons] = processor::classify(e, {2020, 5});
    e.status = status;
    e.review_reasons = reasons;
    e.review_reasons << processor::ocr_doubt_reason({true, false, true}, e.brutto, std::nullopt, e.currency)
                     << reasons::not_filed(reasons::NotFiled::Closed, QStringLiteral("April 2020"));
    return e;
}

// An edit of one field as the receipt table makes it: the value, the mark
// of the user's edit for the fields reading's VAT doubts are about, what the
// edit settles, the decision again.
void edit(ReceiptEntry& e, EditedField settled, const std::function<void(ReceiptEntry&)>& change, bool marks) {
    change(e);
    if (marks) e.user_edited = true;
    processor::settle_doubts(e, settled);
    processor::reclassify(e, {2020, 5}, {});
}

TEST(ReasonFigures, ANamedFigureStaysNamedUntilItsOwnFieldIsEdited) {
    const struct {
        const char* name;
        EditedField settled;
        std::function<void(ReceiptEntry&)> change;
        bool marks;
        NamedFigures after;
    } edits[] = {
        {"vendor", EditedField::Other, [](ReceiptEntry& e) { e.vendor = QStringLiteral("Coop"); }, false,
         {true, true, true}},
        {"note", EditedField::Other, [](ReceiptEntry& e) { e.note = QStringLiteral("Znüni"); }, false,
         {true, true, true}},
        {"VAT rate", EditedField::Other,
         [](ReceiptEntry& e) {
             e.mwst_rate = 2.6;
             e.splits.clear();
         },
         true, {true, true, true}},
        {"category", EditedField::Other, [](ReceiptEntry& e) { e.category = QStringLiteral("Verpflegung"); }, false,
         {true, true, true}},
        {"gross", EditedField::Gross, [](ReceiptEntry& e) { e.brutto = 9.55; }, true, {false, true, true}},
        {"currency", EditedField::Currency, [](ReceiptEntry& e) { e.currency = QStringLiteral("EUR"); }, true,
         {true, true, false}},
        {"date", EditedField::Date, [](ReceiptEntry& e) { e.set_date(LocalTime{QDate(2020, 5, 13), QTime(0, 0)}); },
         false, {true, false, true}},
    };
    for (const auto& c : edits) {
        SCOPED_TRACE(c.name);
        ReceiptEntry e = doubted_entry();
        ASSERT_EQ(figures_named_by(e.review_reasons), (NamedFigures{true, true, true}));
        edit(e, c.settled, c.change, c.marks);
        EXPECT_EQ(figures_named_by(e.review_reasons), c.after) << e.review_reasons.join(" | ").toStdString();
        EXPECT_NE(e.status, Status::OK);
    }
    // Neither read gross nor date: the decision names both until they are entered.
    ReceiptEntry e = doubted_entry();
    e.review_reasons.clear();
    e.set_date(std::nullopt);
    e.brutto = 0;
    e.currency.clear();
    edit(e, EditedField::Other, [](ReceiptEntry& x) { x.vendor = QStringLiteral("Coop"); }, false);
    EXPECT_EQ(figures_named_by(e.review_reasons), (NamedFigures{true, true, false}));
}

TEST(ReasonFigures, ReasonsThatNameNothingGoAtAnEditOfAnotherField) {
    ReceiptEntry e(QStringLiteral("/tmp/beleg.pdf"));
    e.set_date(LocalTime{QDate(2020, 5, 2), QTime(0, 0)});
    e.vendor = QStringLiteral("Migros");
    e.brutto = 100.0;
    e.splits = {{60.0, 8.1}, {30.0, 2.6}};
    e.mwst_rate = -1;
    e.vat_note = QStringLiteral("Sieht aus wie ein Kontoauszug mit mehreren Buchungen – Betrag prüfen");
    processor::reclassify(e, {2020, 5}, {});
    ASSERT_EQ(e.review_reasons, QStringList({"MWST-Splits (90.00) ≠ Brutto (100.00)", e.vat_note}));
    // A single VAT rate chosen: both are gone, the gross unseen.
    edit(
        e, EditedField::Other,
        [](ReceiptEntry& x) {
            x.splits.clear();
            x.mwst_rate = 8.1;
        },
        true);
    EXPECT_EQ(e.status, Status::OK);
    EXPECT_TRUE(e.review_reasons.isEmpty());
}

}  // namespace
}  // namespace belvaro::measure
