// The status decision with its review reasons, reading one PDF into one
// entry, re-classification after edits, and the plausibility warnings.
#include "extractor_fixtures.h"
#include "i18n.h"
#include "processor.h"
#include "receipt_pages.h"
#include "reasons.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace belvaro::processor {
namespace {

using reasons::is_taken_in_note;
using reasons::taken_in_note;

// This mark comes from the receipt's text, not from its fields. In the rows below it stands last
// among the reasons and also follows the month reason, so a cancellation stays visible whatever
// else was found.
const QString STORNO = QStringLiteral("Storno-Beleg – bitte prüfen");

// Hour and minute default to midnight. A receipt read at 00:00 is stored as a bare date such as
// 2026-03-04 (see ReceiptToEntry), so at(y, m, d) serves as a date without a time.
LocalTime at(int y, int m, int d, int h = 0, int min = 0) { return LocalTime{QDate(y, m, d), QTime(h, min)}; }

// A receipt that is ok for March 2026 with the default settings.
ReceiptEntry good_entry() {
    // The baseline that tests change one field at a time. A value altered here shifts the expected
    // reasons of many rows: gross 45.00 is quoted in reason texts, and vendor, day and amount are
    // what the duplicate rows match against.
    ReceiptEntry e(QStringLiteral("/tmp/beleg.pdf"));
    e.source_filename = QStringLiteral("beleg.pdf");
    e.set_date(at(2026, 3, 15, 12, 30));
    e.vendor = QStringLiteral("Coop");
    e.brutto = 45.0;
    e.mwst_rate = 8.1;
    // A rate that comes from the vendor counts as found only while it is the highest one. With 8.1
    // the entry is ok; the row that lowers it to 2.6 gets the estimate reason. Keep this pair
    // together when changing the baseline.
    e.vat_source = QStringLiteral("vendor");
    return e;
}

TEST(Processor, ClassifyCases) {
    // One row is one change to a fresh good_entry(), with the status and the exact list of reasons
    // expected from classify. The list is compared as a whole, so a missing reason, an extra one
    // and a wrong order all fail.
    struct Case {
        const char* name;
        std::function<void(ReceiptEntry&)> change;
        QString status;
        QStringList reasons;
    };
    const QString ok = QStringLiteral("ok"), review = QStringLiteral("review"), other = QStringLiteral("other_month");
    const QString estimated = QStringLiteral("MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen");
    const QString card = QStringLiteral("Kreditkarten-Abrechnung — bitte prüfen");
    const std::vector<Case> cases = {
        {"ok", [](ReceiptEntry&) {}, ok, {}},
        {"other month returns at once",
         [](ReceiptEntry& e) {
             // Vendor and gross are spoilt as well, yet the date is the sole reason. A date
             // outside the target month decides the status before the basic fields are looked at,
             // so a receipt of another month is not reported for faults that do not matter here.
             e.set_date(at(2026, 2, 28));
             e.vendor.clear();
             e.brutto = 0;
         },
         other,
         {"Datum 28.02.2026 ausserhalb 03/2026"}},
        {"all basic fields missing",
         [](ReceiptEntry& e) {
             // Each field is missing in its own way: no date, the placeholder vendor "(neu)", a
             // negative gross and the rate -1, which stands for "no rate". The reasons follow the
             // order date, vendor, gross, rate.
             e.set_date(std::nullopt);
             e.vendor = QStringLiteral("(neu)");
             e.brutto = -5.0;
             e.mwst_rate = -1;
         },
         review,
         {"Datum nicht erkannt", "Vendor nicht erkannt", "Brutto-Betrag nicht erkannt", "MWST-Satz nicht erkannt"}},
        {"empty vendor", [](ReceiptEntry& e) { e.vendor.clear(); }, review, {"Vendor nicht erkannt"}},
        {"placeholder (Fehler)", [](ReceiptEntry& e) { e.vendor = QStringLiteral("(Fehler)"); }, review,
         {"Vendor nicht erkannt"}},
        {"short vendor", [](ReceiptEntry& e) { e.vendor = QStringLiteral("AB"); }, review, {"Vendor unklar"}},
        {"three letters", [](ReceiptEntry& e) { e.vendor = QStringLiteral("ABC"); }, ok, {}},
        {"splits 0.03 short",
         [](ReceiptEntry& e) {
             // 59.97 + 40.00 = 99.97, which is 0.03 below the gross and still accepted as
             // rounding. The rate of -1 is not reported as missing here because the splits carry
             // the rates.
             e.brutto = 100.0;
             e.splits = {{59.97, 8.1}, {40.0, 2.6}};
             e.mwst_rate = -1;
         },
         ok,
         {}},
        {"splits 0.06 short",
         [](ReceiptEntry& e) {
             // 59.94 + 40.00 = 99.94, now 0.06 short. Together with the row above this puts the
             // tolerance between 0.03 and 0.06, and the reason prints both amounts with two
             // decimals.
             e.brutto = 100.0;
             e.splits = {{59.94, 8.1}, {40.0, 2.6}};
             e.mwst_rate = -1;
         },
         review,
         {"MWST-Splits (99.94) ≠ Brutto (100.00)"}},
        {"two invalid split rates, first reported",
         [](ReceiptEntry& e) {
             // 50 + 30 + 20 = 100, so the sum check passes and the rates alone are judged. Both
             // 7.7 and 19.0 are invalid, but the reason names just the first in list order.
             e.brutto = 100.0;
             e.splits = {{50.0, 8.1}, {30.0, 7.7}, {20.0, 19.0}};
         },
         review,
         {"Ungültiger MWST-Satz 7.7%"}},
        {"unusual single rate",
         [](ReceiptEntry& e) {
             // The source is set to "table" to keep the estimate rule out of this row, since that
             // rule looks at the sources "vendor" and "guess". What remains is the check of the
             // rate itself, which prints one decimal.
             e.mwst_rate = 8.0;
             e.vat_source = QStringLiteral("table");
         },
         review,
         {"Ungewöhnlicher MWST-Satz 8.0%"}},
        {"rate 0 is valid and never estimated", [](ReceiptEntry& e) { e.mwst_rate = 0.0; }, ok, {}},
        {"vendor rate below the highest is an estimate", [](ReceiptEntry& e) { e.mwst_rate = 2.6; }, review,
         {estimated}},
        {"guessed rate", [](ReceiptEntry& e) { e.vat_source = QStringLiteral("guess"); }, review, {estimated}},
        {"foreign currency: no estimate",
         [](ReceiptEntry& e) {
             // The same guess gives the estimate reason in the row above while the currency is the
             // base one. With EUR it disappears, and classify adds no reason about an exchange
             // rate either.
             e.vat_source = QStringLiteral("guess");
             e.currency = QStringLiteral("EUR");
         },
         ok,
         {}},
        {"edited: no estimate, no VAT note",
         [](ReceiptEntry& e) {
             // Both the guess and the note would raise a reason on an unedited receipt. The user's
             // edit answers both at once, so neither comes back when the receipt is decided again.
             e.vat_source = QStringLiteral("guess");
             e.vat_note = QStringLiteral("Hinweis");
             e.user_edited = true;
         },
         ok,
         {}},
        {"VAT note instead of the estimate",
         [](ReceiptEntry& e) {
             // The guess alone would give the estimate reason. A VAT note takes its place instead
             // of joining it, so the user sees one reason about the VAT, and its text is the note
             // unchanged.
             e.vat_source = QStringLiteral("guess");
             e.vat_note = QStringLiteral("MWST-Tabelle unsicher gelesen – Aufteilung prüfen");
         },
         review,
         {"MWST-Tabelle unsicher gelesen – Aufteilung prüfen"}},
        {"card statement even when edited",
         [](ReceiptEntry& e) {
             // Here the vendor name alone marks a card statement, as no text is set. Unlike the
             // estimate and the VAT note, this reason is not silenced by user_edited.
             e.vendor = QStringLiteral("Kreditkarten-Zahlung");
             e.user_edited = true;
         },
         review,
         {card}},
        {"card statement text under a known vendor's name",
         [](ReceiptEntry& e) {
             // The reverse of the edited row: the vendor is an ordinary one taken from a booking
             // line, and the statement is recognised by its text. Changing the vendor therefore
             // does not get rid of this reason.
             e.vendor = QStringLiteral("SBB");
             e.raw_text = QStringLiteral("Swisscard AECS GmbH\n05.03.2026 SBB CFF FFS Zürich HB 236.00");
         },
         review,
         {card}},
        {"cancellation is never ok", [](ReceiptEntry& e) { e.raw_text = QStringLiteral("COOP\nSTORNO CHF 45.00"); },
         review, {STORNO}},
        {"cancellation in another month keeps its mark",
         [](ReceiptEntry& e) {
             // The early return for another month drops the faults of the basic fields, as the
             // second row shows, but not this mark. It is added after the month reason, and the
             // status stays other_month.
             e.set_date(at(2026, 4, 1));
             e.raw_text = QStringLiteral("Storno CHF-45.00");
         },
         other,
         {"Datum 01.04.2026 ausserhalb 03/2026", STORNO}},
        {"every reason in its order",
         [](ReceiptEntry& e) {
             // Everything that can be reported together is broken at once to fix the order: basic
             // fields, split sum, split rate, VAT note, card statement, cancellation. The vendor
             // is long enough not to be called unclear, and the note again displaces the estimate.
             e.set_date(std::nullopt);
             e.vendor = QStringLiteral("Kreditkarten");
             e.brutto = 0.0;
             e.splits = {{10.0, 5.0}};
             e.vat_note = QStringLiteral("Notiz");
             e.raw_text = QStringLiteral("STORNO CHF 10");
         },
         review,
         {"Datum nicht erkannt", "Brutto-Betrag nicht erkannt", "MWST-Splits (10.00) ≠ Brutto (0.00)",
          "Ungültiger MWST-Satz 5.0%", "Notiz", card, STORNO}},
    };
    // Each row starts from its own good_entry(), so no change leaks into the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiptEntry e = good_entry();
        c.change(e);
        // The copy proves that classify only judges: it returns status and reasons and leaves the
        // entry as it was. Writing them into the entry is the task of reclassify and
        // apply_decision.
        const ReceiptEntry before = e;
        const auto [status, reasons] = classify(e, {2026, 3});
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(reasons, c.reasons);
        EXPECT_EQ(e, before);
    }
}

TEST(Processor, ReclassifyKeepsWhatTheUserOrAnotherMonthDecided) {
    // These three statuses are decisions that a new look at the fields must not undo. The entry is
    // otherwise fine for March, so without that protection it would turn into "ok" and lose its
    // stored reason.
    for (const char* kept : {"excluded", "duplicate", "cross_month_dupe"}) {
        SCOPED_TRACE(kept);
        auto e = std::make_shared<ReceiptEntry>(good_entry());
        e->status = QString::fromLatin1(kept);
        e->review_reasons = {QStringLiteral("Beleg bereits in Projekt '04/2026' verwendet")};
        e->user_edited = true;
        // A gross of 2000.00 does not change the status but raises two amount warnings. They show
        // that reclassify still recomputes the warnings of an entry whose status and reasons it
        // leaves alone.
        e->brutto = 2000.0;
        reclassify(*e, {2026, 3}, {e});
        EXPECT_EQ(e->status, QString::fromLatin1(kept));
        EXPECT_EQ(e->review_reasons, QStringList({"Beleg bereits in Projekt '04/2026' verwendet"}));
        EXPECT_EQ(e->warnings.size(), 2);  // high and very high amount
    }
    // An edited receipt dated outside the month goes back to other month,
    // unless the user made it ok there: then it was taken in and stays.
    auto e = std::make_shared<ReceiptEntry>(good_entry());
    e->status = QStringLiteral("review");
    e->user_edited = true;
    e->set_date(at(2026, 4, 2));
    reclassify(*e, {2026, 3}, {e});
    EXPECT_EQ(e->status, QStringLiteral("other_month"));
    EXPECT_EQ(e->review_reasons, QStringList({"Datum 02.04.2026 ausserhalb 03/2026"}));
    // Writing "ok" on a receipt dated outside the month stands for the user's decision to keep it.
    // The next reclassify respects it, clears the month reason and records the decision as a
    // warning, where it does not hold the receipt in review.
    e->status = QStringLiteral("ok");
    reclassify(*e, {2026, 3}, {e});
    EXPECT_EQ(e->status, QStringLiteral("ok"));
    EXPECT_TRUE(e->review_reasons.isEmpty());
    EXPECT_EQ(e->warnings, QStringList({"Datum 02.04.2026 ausserhalb 03/2026 — manuell aufgenommen"}));
}

// A receipt of April the user took into March: every re-decision keeps it
// there, its other reasons come and go by their own rules, and the note
// stays with its warnings, also when they are computed anew for the month.
TEST(Processor, ATakenInReceiptStaysTakenIn) {
    const QString note = QStringLiteral("Datum 02.04.2026 ausserhalb 03/2026 — manuell aufgenommen");
    const QString closed = QStringLiteral("April 2026 ist abgeschlossen – nicht automatisch verschoben");
    const QString ocr_gross = QStringLiteral("Texterkennung unsicher: Brutto 45.00 – bitte prüfen");
    auto e = std::make_shared<ReceiptEntry>(good_entry());
    e->set_date(at(2026, 4, 2));
    e->status = QStringLiteral("other_month");
    // The reasons a receipt can bring along from filing and reading: one from the month check, one
    // from a closed month and one from text recognition. Each of them ends in a different way
    // below.
    e->review_reasons = {QStringLiteral("Datum 02.04.2026 ausserhalb 03/2026"), closed, ocr_gross};
    // Called twice on purpose: taking in a receipt that is already taken in must not add a second
    // note.
    take_in(*e, {2026, 3});
    take_in(*e, {2026, 3});
    EXPECT_EQ(e->status, QStringLiteral("ok"));
    EXPECT_EQ(e->warnings, QStringList{note});
    EXPECT_EQ(e->review_reasons.size(), 3) << "taking in leaves the reasons";

    // The twin has the same vendor, day and gross as the entry. While it is excluded it raises no
    // duplicate warning, so the test can switch that warning on and off through the twin's status
    // alone.
    auto twin = std::make_shared<ReceiptEntry>(*e);  // a possible duplicate, for a second warning
    twin->source_filename = QStringLiteral("twin.pdf");
    twin->status = QStringLiteral("excluded");
    const std::vector<EntryPtr> month{e, twin};
    // The closing reason is answered by taking it in; the OCR doubt is not.
    reclassify(*e, {2026, 3}, month);
    EXPECT_EQ(e->status, QStringLiteral("review"));
    EXPECT_EQ(e->review_reasons, QStringList{ocr_gross});
    EXPECT_EQ(e->warnings, QStringList{note});
    // A fault the decision finds itself is put before the kept reason. When the vendor is filled
    // in again that fault vanishes by itself, while the OCR doubt stays until the gross is edited.
    e->vendor.clear();
    reclassify(*e, {2026, 3}, month);
    EXPECT_EQ(e->review_reasons, QStringList({"Vendor nicht erkannt", ocr_gross}));
    EXPECT_TRUE(is_taken_in(*e, {2026, 3})) << "in review, the note carries the decision";
    e->vendor = QStringLiteral("Coop");
    // With the twin active the duplicate warning appears, followed by the note.
    // refresh_all_warnings rebuilds the list from nothing, so the note has to be carried over
    // explicitly or the taking-in would be lost for a receipt in review.
    twin->status = QStringLiteral("ok");
    refresh_all_warnings(month);  // a whole recomputation
    EXPECT_EQ(e->warnings, QStringList({"Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie 'twin.pdf'", note}));
    twin->status = QStringLiteral("excluded");
    // The doubt must be settled before deciding again. reclassify keeps reasons of reading as they
    // are, so without this step the receipt would stay in review.
    settle_doubts(*e, EditedField::Gross);
    reclassify(*e, {2026, 3}, month);
    EXPECT_EQ(e->status, QStringLiteral("ok"));
    EXPECT_TRUE(e->review_reasons.isEmpty());
    EXPECT_EQ(e->warnings, QStringList{note});

    // Not taken in: dated in the month, in review without the note, the note
    // of another date, or sent to another month by the user.
    EXPECT_FALSE(is_taken_in(good_entry(), {2026, 3}));
    // For a receipt in review the note is the sole trace of the decision. Clearing the warnings
    // therefore undoes the taking-in, and a note for 03.04. does not count for a receipt dated
    // 02.04.
    ReceiptEntry plain = *e;
    plain.status = QStringLiteral("review");
    plain.warnings.clear();
    EXPECT_FALSE(is_taken_in(plain, {2026, 3}));
    plain.warnings = {QStringLiteral("Datum 03.04.2026 ausserhalb 03/2026 — manuell aufgenommen")};
    EXPECT_FALSE(is_taken_in(plain, {2026, 3}));
    EXPECT_TRUE(plausibility_warnings(plain, {}).isEmpty()) << "a note of another date goes";
    // The note fits the date here, but the status other_month outweighs it. plausibility_warnings
    // then drops the note as well, so it cannot bring the decision back later.
    plain = *e;
    plain.status = QStringLiteral("other_month");
    EXPECT_FALSE(is_taken_in(plain, {2026, 3}));
    EXPECT_TRUE(plausibility_warnings(plain, {}).isEmpty());
}

TEST(Processor, TheNoteIsKnownInEveryLanguage) {
    // The language applies to the texts built from here on, including those of later tests, which
    // compare German wording. It has to be set back to "de" before this test ends.
    set_language(QStringLiteral("en"));
    const QString english = taken_in_note(QDate(2026, 4, 2), {2026, 3});
    EXPECT_EQ(english, "Date 02.04.2026 outside 03/2026 — included manually");
    // With a date given, the note must name that very day; without one, as in the next check, its
    // form is enough. Both ways accept the German and the English wording, whichever language is
    // set.
    EXPECT_TRUE(is_taken_in_note(english, QDate(2026, 4, 2)));
    EXPECT_TRUE(is_taken_in_note(QStringLiteral("Datum 02.04.2026 ausserhalb 03/2026 — manuell aufgenommen")));
    EXPECT_FALSE(is_taken_in_note(english, QDate(2026, 4, 3)));
    ReceiptEntry e = good_entry();
    e.set_date(at(2026, 4, 2));
    e.status = QStringLiteral("review");
    // The decision is stored as text, so a project worked on in German and opened in English
    // depends on this recognition. If it failed, the receipt would fall back to other_month, or
    // get a second note beside the first.
    e.warnings = {QStringLiteral("Datum 02.04.2026 ausserhalb 03/2026 — manuell aufgenommen")};
    EXPECT_TRUE(is_taken_in(e, {2026, 3})) << "a note written in German before";
    // Decided again and taken in again in English, it keeps its one note.
    e.status = QStringLiteral("ok");
    reclassify(e, {2026, 3}, {});
    take_in(e, {2026, 3});
    EXPECT_EQ(e.warnings, QStringList{"Datum 02.04.2026 ausserhalb 03/2026 — manuell aufgenommen"});
    set_language(QStringLiteral("de"));
    // Near misses that must not pass for a note: the plain month reason without its ending, a date
    // without leading zeros, a month written as a word, and an empty text.
    for (const char* other : {"Datum 02.04.2026 ausserhalb 03/2026", "Datum 2.4.2026 ausserhalb 03/2026 — manuell aufgenommen",
                              "Datum 02.04.2026 ausserhalb März — manuell aufgenommen", ""})
        EXPECT_FALSE(is_taken_in_note(QString::fromUtf8(other))) << other;
}

// What an edit of the date ends: a date that changed, or one in doubt
// confirmed as it stands, ends the taking-in; a date left as it was keeps it.
TEST(Processor, ADateEditEndsTheTakingIn) {
    const QString doubt = QStringLiteral("Texterkennung unsicher: Datum 02.04.2026 – bitte prüfen");
    // taken_in and doubted describe the receipt before the edit, typed is the date entered, and
    // ended is what settle_date_edit should return. The last row was ok without having been taken
    // in: dated to 2 April it must go to other_month and not be mistaken for a receipt the user
    // kept.
    const struct {
        const char* name;
        bool taken_in;
        bool doubted;
        LocalTime typed;
        bool ended;
        const char* status;
    } cases[] = {
        {"into the month", true, false, at(2026, 3, 9), true, "ok"},
        {"to another day outside", true, false, at(2026, 4, 3), true, "other_month"},
        {"left as it was", true, false, at(2026, 4, 2), false, "ok"},
        {"doubted, confirmed", true, true, at(2026, 4, 2), true, "other_month"},
        {"an ok receipt of the month dated out of it", false, false, at(2026, 4, 2), false, "other_month"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_shared<ReceiptEntry>(good_entry());
        if (c.taken_in) {
            e->set_date(at(2026, 4, 2));
            take_in(*e, {2026, 3});
        } else {
            e->status = QStringLiteral("ok");
        }
        if (c.doubted) e->review_reasons = {doubt};
        // This snapshot has to be taken before the new date is written. Afterwards the entry no
        // longer shows whether the date changed, whether it was in doubt or whether the receipt
        // had been taken in.
        const DateEdit edit = date_edit_of(*e, TargetMonth{2026, 3});
        EXPECT_EQ(edit.taken_in, c.taken_in);
        EXPECT_EQ(edit.doubted, c.doubted);
        e->set_date(c.typed);
        // Settling comes before reclassify: it ends the taking-in and the doubt about the date,
        // and the decision then starts from that state. In the other order the old note would
        // still keep the receipt in the month.
        EXPECT_EQ(settle_date_edit(*e, edit), c.ended);
        reclassify(*e, {2026, 3}, {e});
        EXPECT_EQ(e->status, QString::fromLatin1(c.status));
        EXPECT_FALSE(e->review_reasons.contains(doubt));
        // The note is the one warning this entry can have, so an empty list means there is no
        // taking-in. Only the row "left as it was" keeps it.
        EXPECT_EQ(e->warnings.isEmpty(), c.ended || !c.taken_in);
    }
}

// The decision of one edit, as the table and the pane apply it. A receipt
// taken in, dated in the month or outside it, stays ok with whatever reasons
// it carries through edits of vendor, note, category and account; its gross,
// currency, a rate or its date decide it anew as a receipt of the month, and
// a decision that leaves "ok" says so.
TEST(Processor, TheDecisionOfAnEdit) {
    const QString note = QStringLiteral("Datum 02.04.2026 ausserhalb 03/2026 — manuell aufgenommen");
    const QString ocr_gross = QStringLiteral("Texterkennung unsicher: Brutto 45.00 – bitte prüfen");
    const QString ocr_date = QStringLiteral("Texterkennung unsicher: Datum 02.04.2026 – bitte prüfen");
    const QString contradiction = QStringLiteral("Beleg widerspricht sich: Brutto 45.00 – bitte prüfen");
    const QString estimated = QStringLiteral("MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen");
    const QString fx = QStringLiteral("Kurs für EUR eintragen");
    enum Reason { OcrDoubt, Estimated, MissingRate, Contradiction };
    // Builds a receipt that was taken in while a reason was still open. For Estimated the rate 2.6
    // contradicts the source "vendor", as in ClassifyCases; for MissingRate the currency is
    // foreign and the reason asks for its exchange rate. The flag outside dates it to April, which
    // adds the note.
    const auto carrying = [&](Reason r, bool outside) {
        ReceiptEntry e = good_entry();
        if (outside) e.set_date(at(2026, 4, 2));
        switch (r) {
        case OcrDoubt: e.review_reasons = {ocr_gross}; break;
        case Estimated: e.mwst_rate = 2.6; e.review_reasons = {estimated}; break;
        case MissingRate:
            e.currency = QStringLiteral("EUR");
            e.mwst_rate = 0.0;
            e.review_reasons = {fx};
            break;
        case Contradiction: e.review_reasons = {contradiction}; break;
        }
        // take_in turns the status to ok but leaves the reasons. That combination, ok beside open
        // reasons, marks a receipt dated inside the month as taken in, since it gets no note; the
        // plain good_entry() tested earlier is not taken in.
        e.status = QStringLiteral("review");
        take_in(e, {2026, 3});
        return e;
    };
    struct Edit {
        const char* name;
        EditedField field;
        std::function<void(ReceiptEntry&)> change;
    };
    // Edits that say nothing about amounts, VAT or date. Even an emptied vendor belongs here: on
    // an ordinary receipt it leads to review, on one taken in it does not.
    const std::vector<Edit> others = {
        {"vendor", EditedField::Other, [](ReceiptEntry& e) { e.vendor = QStringLiteral("Coop Pronto"); }},
        {"vendor emptied", EditedField::Other, [](ReceiptEntry& e) { e.vendor.clear(); }},
        {"note", EditedField::Other, [](ReceiptEntry& e) { e.note = QStringLiteral("Znüni"); }},
        {"category", EditedField::Other, [](ReceiptEntry& e) { e.category = QStringLiteral("Reise"); }},
        {"account", EditedField::Other, [](ReceiptEntry& e) { e.account = QStringLiteral("6640"); }},
    };
    // Four reasons, two places for the date and five edits make 40 combinations, since the rule
    // must not depend on which reason is open or on whether there is a note.
    for (Reason r : {OcrDoubt, Estimated, MissingRate, Contradiction})
        for (bool outside : {false, true})
            for (const Edit& edit : others) {
                SCOPED_TRACE(testing::Message() << "reason " << r << (outside ? ", outside, " : ", inside, ") << edit.name);
                const ReceiptEntry before = carrying(r, outside);
                // Preconditions rather than results: if carrying() no longer gave a receipt that
                // is ok and taken in, the checks below would prove nothing, so the test stops
                // here.
                ASSERT_EQ(before.status, QStringLiteral("ok"));
                ASSERT_TRUE(is_taken_in(before, {2026, 3}));
                ReceiptEntry edited = before;
                edit.change(edited);
                // decide_edit compares the state before with the edited copy and returns a
                // decision without storing it. apply_decision writes it into the entry afterwards,
                // which lets a caller look at the outcome first.
                const EditDecision d = decide_edit(before, edited, edit.field, TargetMonth{2026, 3}, {});
                EXPECT_EQ(d.status, QStringLiteral("ok"));
                // Each earlier reason must still be there, but further ones are allowed, so this
                // does not demand an equal list.
                for (const QString& reason : before.review_reasons) EXPECT_TRUE(d.reasons.contains(reason)) << reason.toStdString();
                EXPECT_EQ(d.warnings.contains(note), outside);
                EXPECT_FALSE(d.left_ok);
                EXPECT_FALSE(d.file_by_date);
                ReceiptEntry after = edited;
                apply_decision(after, d);
                // Checked on the applied state, because the next edit starts from it. If the
                // decision dropped the reasons or the note, the second edit would treat the
                // receipt as an ordinary one.
                EXPECT_TRUE(is_taken_in(after, {2026, 3})) << "and taken in for the next edit";
            }

    // Gross, currency, rates and the date decide anew.
    struct Case {
        // Here left_ok means that the edit itself cost the receipt its ok. The date row ends in
        // review with left_ok false, because there the taking-in was ended and that is reported
        // through taking_in_ended instead.
        const char* name;
        Reason reason;
        bool outside;
        EditedField field;
        std::function<void(ReceiptEntry&)> change;
        const char* status;
        bool left_ok;
    };
    // What matters is whether the edited field answers the open reason. A new gross of 46.00 ends
    // a doubt about the gross, so the receipt stays ok; it does not supply an exchange rate for
    // EUR, so that receipt drops to review.
    const std::vector<Case> cases = {
        {"gross settles its doubt", OcrDoubt, true, EditedField::Gross, [](ReceiptEntry& e) { e.brutto = 46.0; }, "ok", false},
        {"gross settles the contradiction", Contradiction, false, EditedField::Gross,
         [](ReceiptEntry& e) { e.brutto = 46.0; }, "ok", false},
        {"gross leaves the rate asked for", MissingRate, false, EditedField::Gross,
         [](ReceiptEntry& e) { e.brutto = 46.0; }, "review", true},
        {"a rate of an edited receipt is no estimate", Estimated, true, EditedField::Rate,
         [](ReceiptEntry& e) { e.mwst_rate = 8.1; }, "ok", false},
        {"the VAT rate leaves the gross in doubt", OcrDoubt, false, EditedField::Rate,
         [](ReceiptEntry& e) { e.mwst_rate = 2.6; }, "review", true},
        {"another currency keeps the gross in doubt", OcrDoubt, true, EditedField::Currency,
         [](ReceiptEntry& e) { e.currency = QStringLiteral("USD"); }, "review", true},
        {"a date into the month ends the taking-in", OcrDoubt, true, EditedField::Date,
         [](ReceiptEntry& e) { e.set_date(at(2026, 3, 9)); }, "review", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReceiptEntry before = carrying(c.reason, c.outside);
        ReceiptEntry edited = before;
        c.change(edited);
        // Marks the edit as the user's, which silences the estimate. Without it the row that sets
        // the rate to 2.6 would gain the estimate reason too, because its source is still
        // "vendor".
        if (c.field != EditedField::Date) edited.user_edited = true;
        const EditDecision d = decide_edit(before, edited, c.field, TargetMonth{2026, 3}, {});
        EXPECT_EQ(d.status, QString::fromLatin1(c.status));
        EXPECT_EQ(d.left_ok, c.left_ok);
        EXPECT_EQ(d.taking_in_ended, c.field == EditedField::Date);
        EXPECT_EQ(d.warnings.contains(note), c.outside && c.field != EditedField::Date);
        ReceiptEntry after = edited;
        apply_decision(after, d);
        // The message is built after the decision was applied, since it lists the reasons now in
        // the entry. It speaks up when ok was lost and is empty when the other fields leave the
        // receipt ok; the text of a date edit is not checked here.
        const QString said = decision_message(after, d);
        if (c.left_ok) {
            EXPECT_EQ(said, QStringLiteral("beleg.pdf ist nicht mehr «OK»: ") + after.review_reasons.join(QStringLiteral(" · ")));
        } else if (c.field != EditedField::Date) {
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        }
    }

    // A doubted date typed is to be filed; a receipt never taken in is
    // decided as before; the receipt is never its own duplicate.
    ReceiptEntry doubted = good_entry();
    doubted.set_date(at(2026, 4, 2));
    doubted.status = QStringLiteral("review");
    doubted.review_reasons = {ocr_date};
    // The copy is left unchanged on purpose: entering the same date again confirms it. That ends
    // the doubt, so the receipt no longer stays in review but becomes other_month, with
    // file_by_date telling the caller to file it.
    ReceiptEntry typed = doubted;
    EditDecision d = decide_edit(doubted, typed, EditedField::Date, TargetMonth{2026, 3}, {});
    EXPECT_TRUE(d.file_by_date);
    EXPECT_EQ(d.status, QStringLiteral("other_month"));
    EXPECT_EQ(d.reasons, QStringList{"Datum 02.04.2026 ausserhalb 03/2026"});
    auto plain = std::make_shared<ReceiptEntry>(good_entry());
    plain->status = QStringLiteral("ok");
    ReceiptEntry blanked = *plain;
    blanked.vendor.clear();
    // The month passed in still holds the receipt as it was before the edit. The lost vendor leads
    // to review, yet left_ok stays false, because that flag concerns receipts that had been taken
    // in.
    d = decide_edit(*plain, blanked, EditedField::Other, TargetMonth{2026, 3}, {plain});
    EXPECT_EQ(d.status, QStringLiteral("review"));
    EXPECT_EQ(d.reasons, QStringList{"Vendor nicht erkannt"});
    EXPECT_FALSE(d.left_ok);
    // The edited copy agrees with the listed original in vendor, day and gross, which would
    // normally be a duplicate. No warning may come of it, so decide_edit has to leave the original
    // out of the comparison.
    ReceiptEntry renamed = *plain;
    renamed.note = QStringLiteral("x");
    EXPECT_TRUE(decide_edit(*plain, renamed, EditedField::Other, TargetMonth{2026, 3}, {plain}).warnings.isEmpty());
    // Without a month only the edit's own settling happens.
    ReceiptEntry doubted_gross = good_entry();
    doubted_gross.review_reasons = {ocr_gross};
    // With no target month there is nothing to classify against. The doubt about the gross is
    // settled, but the status remains review although no reason is left.
    d = decide_edit(doubted_gross, doubted_gross, EditedField::Gross, std::nullopt, {});
    EXPECT_EQ(d.status, QStringLiteral("review"));
    EXPECT_TRUE(d.reasons.isEmpty());
}

// Reasons of reading and filing through re-classification: they stay after
// the decision's own, in their order, and keep the receipt from "ok".
TEST(Processor, ReclassifyKeepsTheReasonsOfReadingAndFiling) {
    const QString ocr_gross = QStringLiteral("Texterkennung unsicher: Brutto 45.00 – bitte prüfen");
    // One reason can name several figures. Because the date is among them, the date cannot be
    // trusted to send the receipt away, and the row below expects review where a doubt about the
    // gross alone gives other_month.
    const QString ocr_date = QStringLiteral("Texterkennung unsicher: Brutto 45.00, Datum 02.04.2026 – bitte prüfen");
    const QString several = QStringLiteral("Mehrere Belege (2) in einer PDF");
    const QString closed = QStringLiteral("April 2026 ist abgeschlossen – nicht automatisch verschoben");
    const QString unopened = QStringLiteral("April 2026 konnte nicht geöffnet werden – nicht automatisch verschoben");
    // stored is what the entry carries before the decision. "Vendor unklar" belongs to the
    // decision's own reasons and is worked out anew, so it vanishes for "Coop"; the other texts
    // come from reading or filing and cannot be derived from the fields again.
    const struct {
        const char* name;
        QStringList stored;
        bool other_month;  // dated 2 April, decided for March
        QString status;
        QStringList reasons;
    } cases[] = {
        {"nothing kept", {QStringLiteral("Vendor unklar")}, false, "ok", {}},
        {"several receipts", {several}, false, "review", {several}},
        {"empty file", {QStringLiteral("PDF leer oder nicht lesbar")}, false, "review", {"PDF leer oder nicht lesbar"}},
        {"reading error", {QStringLiteral("Fehler beim Lesen: kaputt")}, false, "review", {"Fehler beim Lesen: kaputt"}},
        {"closed month", {closed}, true, "other_month", {"Datum 02.04.2026 ausserhalb 03/2026", closed}},
        {"unopened month, order kept", {unopened, ocr_gross}, false, "review", {unopened, ocr_gross}},
        {"OCR gross, other month stays", {ocr_gross}, true, "other_month",
         {"Datum 02.04.2026 ausserhalb 03/2026", ocr_gross}},
        {"OCR date keeps it here", {ocr_date}, true, "review", {"Datum 02.04.2026 ausserhalb 03/2026", ocr_date}},
        {"kept once", {several, several}, false, "review", {several}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_shared<ReceiptEntry>(good_entry());
        if (c.other_month) e->set_date(at(2026, 4, 2));
        e->status = QStringLiteral("review");
        e->review_reasons = c.stored;
        reclassify(*e, {2026, 3}, {e});
        EXPECT_EQ(e->status, c.status);
        EXPECT_EQ(e->review_reasons, c.reasons);
        // The second pass adds a fault of the decision itself to show the order. Rows dated
        // outside the month are left out below because the date ends the check before the vendor
        // is reached, and so is the row without kept reasons.
        e->vendor = QString();  // the decision's own reasons come first
        reclassify(*e, {2026, 3}, {e});
        if (!c.other_month && !c.reasons.isEmpty()) {
            EXPECT_EQ(e->review_reasons.value(0), "Vendor nicht erkannt");
        }
    }
}

TEST(Processor, OcrDoubtReasonNamesItsFiguresAndEndsWithThem) {
    const QDate date(2020, 4, 13);
    // The three flags stand for gross, date and currency, in that order, and the text lists the
    // figures in the same order. Each is printed with its value so that the user can compare it
    // with the receipt.
    EXPECT_EQ(ocr_doubt_reason({true, true, true}, 8.55, date, QStringLiteral("GBP")),
              "Texterkennung unsicher: Brutto 8.55, Datum 13.04.2020, Währung GBP – bitte prüfen");
    EXPECT_EQ(ocr_doubt_reason({false, true, false}, 8.55, date, QStringLiteral("GBP")),
              "Texterkennung unsicher: Datum 13.04.2020 – bitte prüfen");
    // The amount is printed with two decimals and no grouping, 1234.5 as 1234.50. A missing date
    // and an empty currency do no harm as long as their flags are off.
    EXPECT_EQ(ocr_doubt_reason({true, false, false}, 1234.5, std::nullopt, QString()),
              "Texterkennung unsicher: Brutto 1234.50 – bitte prüfen");
    // No figure in doubt gives an empty text, which callers can take as "no reason". The next
    // checks go the other way: reasons::read gets the flags back from the text, and a request for
    // an exchange rate does not count as a doubt although it names a currency.
    EXPECT_EQ(ocr_doubt_reason({}, 8.55, date, QStringLiteral("GBP")), QString());
    EXPECT_EQ(reasons::read(QStringLiteral("Texterkennung unsicher: Datum 13.04.2020, Währung GBP – bitte prüfen")).doubted,
              (reasons::Figures{false, true, true}));
    EXPECT_FALSE(reasons::read(QStringLiteral("Kurs für GBP eintragen")).doubted.any());
    // A text layer's reason, with the base currency or the code the receipt
    // names when the currency is empty.
    const QStringList euro{QStringLiteral("EUR")};
    // No flag is set, but the receipt names EUR while its empty currency means the base CHF, and
    // that raises the doubt. With the base EUR, in the next check, both agree and nothing is
    // reported.
    EXPECT_EQ(ocr_doubt_reason({}, 8.55, date, QString(), QStringLiteral("CHF"), false, euro),
              "Beleg widerspricht sich: Währung CHF – bitte prüfen");
    EXPECT_EQ(ocr_doubt_reason({}, 8.55, date, QString(), QStringLiteral("EUR"), false, euro), QString());
    // The CHF in the list agrees with the base, so the doubt falls on CZK. The question mark shows
    // a code the receipt names and not one stored in the entry; reading the reason back must still
    // see it as a doubt about the currency.
    EXPECT_EQ(ocr_doubt_reason({}, 8.55, date, QString(), QStringLiteral("CHF"), true,
                               {QStringLiteral("CHF"), QStringLiteral("CZK")}),
              "Texterkennung unsicher: Währung CZK? – bitte prüfen");
    EXPECT_EQ(reasons::read(QStringLiteral("Beleg widerspricht sich: Brutto 8.55, Währung CZK? – bitte prüfen")).doubted,
              (reasons::Figures{true, false, true}));

    // One reason with three figures, taken apart edit by edit: the currency goes first, then the
    // date, then the gross. The text is rewritten with what is left and removed with its last
    // figure.
    const QString all = ocr_doubt_reason({true, true, true}, 8.55, date, QStringLiteral("GBP"));
    const QString closed = QStringLiteral("April 2026 ist abgeschlossen – nicht automatisch verschoben");
    ReceiptEntry e = good_entry();
    e.review_reasons = {QStringLiteral("Vendor unklar"), all, closed};
    settle_doubts(e, EditedField::Other);
    EXPECT_EQ(e.review_reasons, QStringList({"Vendor unklar", all, closed}));
    settle_doubts(e, EditedField::Currency);
    EXPECT_EQ(e.review_reasons,
              QStringList({"Vendor unklar", "Texterkennung unsicher: Brutto 8.55, Datum 13.04.2020 – bitte prüfen",
                           closed}));
    settle_doubts(e, EditedField::Date);  // the date also ends the filing reasons
    EXPECT_EQ(e.review_reasons, QStringList({"Vendor unklar", "Texterkennung unsicher: Brutto 8.55 – bitte prüfen"}));
    // "Vendor unklar" survives every step. settle_doubts does not judge the fields, so such a
    // reason goes only when the receipt is classified again.
    settle_doubts(e, EditedField::Gross);
    EXPECT_EQ(e.review_reasons, QStringList({"Vendor unklar"}));
}

// Checks the conversion from a read receipt to an entry, before any decision: the status is review
// and the reasons are empty until classification fills them.
TEST(Processor, ReceiptToEntry) {
    extractor::Receipt r;
    r.vendor = QStringLiteral("Hotel");
    r.brutto = 120.5;
    r.mwst_rate = -1;
    r.splits = {{100.0, 3.8}, {20.5, 8.1}};
    r.category.clear();
    // The letter ä takes two bytes in UTF-8, so the length check below shows that the text is cut
    // at 2000 characters and not at 2000 bytes.
    r.raw_text = QString(5000, QChar(0x00E4));
    // Midnight stands for a receipt without a printed time, which is why the stored text is
    // expected to be 2026-03-04 with no time part.
    r.date = extractor::ReceiptDate{QDate(2026, 3, 4), QTime(0, 0)};
    r.currency = QStringLiteral("EUR");
    r.vat_note = QStringLiteral("n");
    r.vat_source = QStringLiteral("table");
    const auto e = receipt_to_entry(r, QStringLiteral("/a/b/Hotel.PDF"), QStringLiteral("h"));
    EXPECT_EQ(e->source_filename, QStringLiteral("Hotel.PDF"));
    EXPECT_EQ(e->category, QStringLiteral("Andere"));
    EXPECT_EQ(e->raw_text.size(), 2000);
    EXPECT_EQ(e->date_iso, std::optional<QString>(QStringLiteral("2026-03-04")));
    EXPECT_EQ(e->splits, r.splits);
    EXPECT_EQ(e->status, QStringLiteral("review"));
    EXPECT_TRUE(e->review_reasons.isEmpty());
    EXPECT_EQ(e->currency, QStringLiteral("EUR"));
    EXPECT_EQ(e->vat_source, QStringLiteral("table"));
}

// Googletest builds a new fixture for each test, so each one gets an empty directory, which
// QTemporaryDir deletes again at the end.
class ProcessPdf : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Each string becomes one page. A name used again writes to the same path, so rows that share
    // "beleg.pdf" have to process the file before the next row is written.
    QString pdf(const QString& name, const QStringList& pages) {
        const QString path = dir.filePath(name);
        fixtures::write_pages_pdf(path, pages);
        return path;
    }
};

// The figures agree with one another, so the receipt reads as ok: 4.50 + 1.95 = 6.45, and 6.45 ×
// 2.6 / 102.6 = 0.16 VAT. Tests that need a plain ok receipt for April 2026 depend on this.
const QString kCoopApril = QStringLiteral(
    "COOP Bahnhof Zürich\nBahnhofplatz 1\n15.04.2026 12:30\nBrot 4.50\nMilch 1.95\nTotal CHF 6.45\nMWST 2.6% 6.45 0.16");

TEST_F(ProcessPdf, EmptyJunkAndSeveralReceipts) {
    const QString empty = dir.filePath("leer.pdf");
    fixtures::write_empty_pdf(empty);
    // A PDF without content still gives an entry with name and hash, so the file shows up in the
    // month and can be recognised later.
    const auto e = process_pdf(empty, {2026, 5});
    EXPECT_EQ(e->vendor, QStringLiteral("(leer)"));
    EXPECT_EQ(e->status, QStringLiteral("review"));
    EXPECT_EQ(e->review_reasons, QStringList({"PDF leer oder nicht lesbar"}));
    EXPECT_EQ(e->file_hash, file_sha256(empty));
    EXPECT_EQ(e->source_filename, QStringLiteral("leer.pdf"));

    const QString junk = dir.filePath("kaputt.pdf");
    fixtures::write_junk_file(junk);
    // A failure to read is returned as an entry instead of thrown. The text after the prefix comes
    // from the reader, so the test asks that there is some and does not fix its wording.
    const auto j = process_pdf(junk, {2026, 5});
    EXPECT_EQ(j->vendor, QStringLiteral("(Fehler)"));
    EXPECT_EQ(j->status, QStringLiteral("review"));
    ASSERT_EQ(j->review_reasons.size(), 1);
    EXPECT_TRUE(j->review_reasons[0].startsWith(QStringLiteral("Fehler beim Lesen: "))) << j->review_reasons[0].toStdString();
    EXPECT_GT(j->review_reasons[0].size(), QStringLiteral("Fehler beim Lesen: ").size());
    // SHA-256 written as hex has 64 characters. The file can be hashed although it is no valid
    // PDF; the missing file below has nothing to hash and gets an empty text.
    EXPECT_EQ(j->file_hash.size(), 64);

    const auto missing = process_pdf(dir.filePath("fehlt.pdf"), {2026, 5});
    EXPECT_EQ(missing->vendor, QStringLiteral("(Fehler)"));
    EXPECT_TRUE(missing->file_hash.isEmpty());

    // Two receipts, the first dated in another month and the file's
    // representative: only the count is the reason.
    const QString two = pdf("zwei.pdf", {kCoopApril, QStringLiteral("MIGROS Bern\n20.05.2026 08:00\nTotal CHF 3.20\n"
                                                                    "Vielen Dank für Ihren Einkauf bei uns")});
    const auto t = process_pdf(two, {2026, 5});
    EXPECT_EQ(t->status, QStringLiteral("review"));
    EXPECT_EQ(t->review_reasons, QStringList({"Mehrere Belege (2) in einer PDF"}));
    EXPECT_EQ(t->vendor, QStringLiteral("Coop"));
    EXPECT_EQ(t->date_iso, std::optional<QString>(QStringLiteral("2026-04-15T12:30")));
    EXPECT_TRUE(t->warnings.isEmpty());
}

TEST_F(ProcessPdf, ReadingMendsOnGeneratedPdfs) {
    const QString card = QStringLiteral("Kreditkarten-Abrechnung — bitte prüfen");
    const QString estimated = QStringLiteral("MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen");
    // In the deposit row the table adds up to 60.00 + 40.00 = 100.00 and its VAT is right (60 ×
    // 8.1 / 108.1 = 4.50), so its sum becomes the gross even though 105.00 is printed. The rate is
    // -1 because the splits carry the rates, and the reason names both totals.
    const struct {
        const char* name;
        QString text;
        QString status;
        double brutto;
        double rate;
        QStringList reasons;
    } cases[] = {
        {"card statement listing an SBB booking",
         "Swisscard AECS GmbH\nKartenabrechnung März 2026\nRechnungsdatum 31.03.2026\n"
         "05.03.2026 SBB CFF FFS Zürich HB CHF 236.00\nTotal CHF 236.00",
         "review", 236.0, 8.1, {card}},
        {"printed total over a checked table that misses a deposit",
         "Getränkemarkt Huber\nBahnhofstrasse 5\n14.03.2026 10:15\nMineral 60.00\nSirup 40.00\nDepot 5.00\n"
         "Total CHF 105.00\nMWST-Satz Betrag MWST\n8.1% 60.00 4.50\n2.6% 40.00 1.01",
         "review", 100.0, -1,
         {"MWST-Tabelle (100.00) passt nicht zum Total (105.00) – Aufteilung prüfen"}},
        {"dot-grouped total with a decimal comma",
         "Hotel Adler GmbH\nMaximilianstraße 1, 80539 München\nRechnung 20.03.2026\n3 Nächte 1.234,50\n"
         "Summe EUR 1.234,50\nMwSt 7% 80,76",
         "ok", 1234.5, 3.8, {}},
        {"enterprise number on the VAT line beside the rate",
         "Bäckerei Sutter AG\nMarktgasse 4, 3011 Bern\n16.03.2026 07:45\nGipfeli 2.40\nBrot 6.80\n"
         "CHE-380.123.456 MWST\nTotal CHF 9.20 inkl. 8.1% MWST",
         "ok", 9.2, 8.1, {}},
        {"enterprise number as the only figure on the VAT line",
         "Kiosk am Bahnhof\nBahnhofplatz 2, 8400 Winterthur\n17.03.2026 06:50\nZeitung 4.50\n"
         "Total CHF 4.50\nCHE-260.123.456 MWST",
         "review", 4.5, 8.1, {estimated}},
    };
    // In the hotel row "1.234,50" must become 1234.5, not 1.23, and the entry gets 3.8 rather than
    // the printed 7%. In the last two rows the digits of the enterprise number must not pass for a
    // rate: one has 8.1% printed beside it, the other has none, so its 8.1 is an estimate.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = process_pdf(pdf(QStringLiteral("beleg.pdf"), {c.text}), {2026, 3});
        EXPECT_EQ(e->status, c.status);
        EXPECT_DOUBLE_EQ(e->brutto, c.brutto);
        EXPECT_DOUBLE_EQ(e->mwst_rate, c.rate);
        EXPECT_EQ(e->review_reasons, c.reasons);
    }
}

// A text layer that contradicts itself is never ok: one reason names the
// figures in doubt. Clean receipts stay ok.
TEST_F(ProcessPdf, ATextLayerThatContradictsItselfNamesItsFigures) {
    const QString head = QStringLiteral("COOP Bahnhof Zürich\nBahnhofplatz 1\n15.04.2026 12:30\nBrot 4.50\n");
    // The contradictions are plain sums: 496.00 + 75.04 = 571.04 shows that the first total was
    // net, and 100.00 + 2.60 = 102.60 that the VAT came on top. The clean rows hold second amounts
    // that are explained, such as 10.00 paid and 3.55 returned for 6.45.
    const struct {
        const char* name;
        QString body;
        QString reason;  // "" for a receipt that stays ok
    } cases[] = {
        {"clean", QStringLiteral("Total CHF 6.45\nMWST 2.6% 6.45 0.16"), {}},
        {"clean with a conversion line", QStringLiteral("Total CHF 6.45\nTotal in EUR 6.80\nMWST 2.6% 6.45 0.16"), {}},
        {"clean with cash", QStringLiteral("Total CHF 6.45\nBar 10.00\nRückgeld 3.55\nMWST 2.6% 6.45 0.16"), {}},
        {"net total", QStringLiteral("Net total: 496.00 €\nVAT total: 75.04 €\nDue payable: 571.04 €"),
         QStringLiteral("Beleg widerspricht sich: Brutto 496.00 – bitte prüfen")},
        {"VAT plus total", QStringLiteral("Total CHF 100.00\nMWST 2.6% 2.60\nBetrag inkl. MWST 102.60"),
         QStringLiteral("Beleg widerspricht sich: Brutto 100.00 – bitte prüfen")},
        {"another amount due", QStringLiteral("Total CHF 80.00\nDue payable 86.00\nMWST 2.6% 80.00 2.03"),
         QStringLiteral("Beleg widerspricht sich: Brutto 80.00 – bitte prüfen")},
        {"a currency name", QStringLiteral("ZU ZAHLEN EURO 14,16\nMWST 2.6% 14,16 0,36"),
         QStringLiteral("Beleg widerspricht sich: Währung CHF – bitte prüfen")},
        {"an unknown code", QStringLiteral("TOTAL CZK 450.00\nMWST 2.6% 450.00 11.40"),
         QStringLiteral("Beleg widerspricht sich: Währung CZK? – bitte prüfen")},
        {"an unknown sign", QStringLiteral("Total RM 50.00\nMWST 2.6% 50.00 1.27"),
         QStringLiteral("Beleg widerspricht sich: Währung MYR? – bitte prüfen")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = process_pdf(pdf(QStringLiteral("beleg.pdf"), {head + c.body}), {2026, 4});
        if (c.reason.isEmpty()) {
            EXPECT_EQ(e->status, "ok") << e->review_reasons.join(QStringLiteral(" | ")).toStdString();
            continue;
        }
        EXPECT_EQ(e->status, "review");
        // The reason about the contradiction must be present, but others may stand beside it, so
        // the list is not compared as a whole.
        EXPECT_TRUE(e->review_reasons.contains(c.reason)) << e->review_reasons.join(QStringLiteral(" | ")).toStdString();
    }
}

// The reason of a text layer lives as an OCR doubt does: kept through every
// decision, ended by the edit of its figures.
TEST_F(ProcessPdf, ATextLayerContradictionLivesUntilItsFiguresAreEdited) {
    // Two contradictions in one text: 80.00 against 86.00 due, and CHF against EURO. They are
    // gathered into a single reason, which the edits below then shorten figure by figure.
    const QString text = QStringLiteral(
        "COOP Bahnhof Zürich\nBahnhofplatz 1\n15.04.2026 12:30\nTotal CHF 80.00\nDue payable 86.00\n"
        "Summe EURO 80.00\nMWST 2.6% 80.00 2.03");
    const auto e = process_pdf(pdf(QStringLiteral("coop.pdf"), {text}), {2026, 4});
    const QString both = QStringLiteral("Beleg widerspricht sich: Brutto 80.00, Währung CHF – bitte prüfen");
    EXPECT_EQ(e->review_reasons, QStringList{both});
    EXPECT_EQ(e->status, "review");
    // An edit by the user silences the estimate and the VAT note, but not this reason. A changed
    // note says nothing about the gross or the currency.
    e->user_edited = true;
    e->note = QStringLiteral("Znüni");
    reclassify(*e, {2026, 4}, {e});
    EXPECT_EQ(e->review_reasons, QStringList{both});
    EXPECT_EQ(e->status, "review");
    settle_doubts(*e, EditedField::Other);
    EXPECT_EQ(e->review_reasons, QStringList{both});
    // The gross is confirmed without being changed, which is enough to drop it from the reason.
    // The reclassify that follows must keep the shortened text and not restore the long one.
    settle_doubts(*e, EditedField::Gross);
    reclassify(*e, {2026, 4}, {e});
    EXPECT_EQ(e->review_reasons,
              QStringList{QStringLiteral("Beleg widerspricht sich: Währung CHF – bitte prüfen")});
    EXPECT_EQ(reasons::read(e->review_reasons.value(0)).doubted, (reasons::Figures{false, false, true}));
    settle_doubts(*e, EditedField::Currency);
    reclassify(*e, {2026, 4}, {e});
    EXPECT_EQ(e->review_reasons, QStringList());
    EXPECT_EQ(e->status, "ok");
}

TEST_F(ProcessPdf, ReceiptUsedInAnotherMonth) {
    const QString path = pdf("coop.pdf", {kCoopApril});
    const QString hash = file_sha256(path);
    // Maps the hash of a file to the name of the month that already uses it. Files are recognised
    // by their content, so a renamed copy would be found as well.
    const DupeMap known{{hash, QStringLiteral("April 2026")}};

    const auto plain = process_pdf(path, {2026, 4});
    EXPECT_EQ(plain->status, QStringLiteral("ok")) << plain->review_reasons.join(" | ").toStdString();
    EXPECT_EQ(plain->currency, QString());  // CHF is the base currency
    EXPECT_DOUBLE_EQ(plain->brutto, 6.45);
    // The same receipt read with EUR as the base currency: CHF is now foreign and has to be stored
    // by name, where an empty currency would mean EUR.
    EXPECT_EQ(process_pdf(path, {2026, 4}, {}, QStringLiteral("EUR"))->currency, QStringLiteral("CHF"));

    // Use in another month takes precedence over the wrong date: the status is cross_month_dupe,
    // its reason comes first and the date reason is kept behind it.
    const auto e = process_pdf(path, {2026, 5}, known);
    EXPECT_EQ(e->status, QStringLiteral("cross_month_dupe"));
    EXPECT_EQ(e->review_reasons, QStringList({"Beleg bereits in Projekt 'April 2026' verwendet",
                                              "Datum 15.04.2026 ausserhalb 05/2026"}));

    const QString empty = dir.filePath("leer.pdf");
    fixtures::write_empty_pdf(empty);
    // The check for an earlier use also covers a file without content, as it needs only the hash.
    // The reason of the empty file follows in second place.
    const auto le = process_pdf(empty, {2026, 5}, {{file_sha256(empty), QStringLiteral("03/2026")}});
    EXPECT_EQ(le->status, QStringLiteral("cross_month_dupe"));
    EXPECT_EQ(le->review_reasons,
              QStringList({"Beleg bereits in Projekt '03/2026' verwendet", "PDF leer oder nicht lesbar"}));

    const QString junk = dir.filePath("kaputt.pdf");
    fixtures::write_junk_file(junk);
    // A file that cannot be read stays in review with its error as the one reason, even though its
    // hash is known from another month.
    const auto je = process_pdf(junk, {2026, 5}, {{file_sha256(junk), QStringLiteral("03/2026")}});
    EXPECT_EQ(je->status, QStringLiteral("review"));
    EXPECT_EQ(je->review_reasons.size(), 1);
}

TEST_F(ProcessPdf, BatchComputesWarningsAgainstTheBatch) {
    const QString a = pdf("a.pdf", {kCoopApril});
    // The extra line makes the second file different in content while vendor, date and gross
    // remain equal. So the duplicate is found by comparing the fields, not the files.
    const QString b = pdf("b.pdf", {kCoopApril + QStringLiteral("\nKopie")});
    QStringList progress;
    // The callback gets a position counted from 1, the total and a text to show, once for each
    // file.
    const auto out = process_pdfs({a, b}, {2026, 4}, {}, [&](int i, int n, const QString& text) {
        progress << QStringLiteral("%1/%2 %3").arg(i).arg(n).arg(text);
    });
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(progress, QStringList({"1/2 Lese a.pdf...", "2/2 Lese b.pdf..."}));
    // The first file is warned about the second, which was read after it. The warnings can
    // therefore be computed only when the whole batch has been read.
    EXPECT_EQ(out[0]->warnings,
              QStringList({"Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie 'b.pdf'"}));
    EXPECT_EQ(out[1]->warnings,
              QStringList({"Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie 'a.pdf'"}));
}

// Sets the fields directly and does not classify, so a test can combine any status with any
// values, including ones a decision would not produce.
EntryPtr other(const QString& file, const QString& vendor, double brutto, std::optional<LocalTime> when,
               const QString& status = QStringLiteral("ok")) {
    auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/x/") + file);
    e->source_filename = file;
    e->vendor = vendor;
    e->brutto = brutto;
    e->set_date(when);
    e->status = status;
    return e;
}

TEST(Processor, PlausibilityWarningCases) {
    const QString dup = QStringLiteral("Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie '%1'");
    // setup may change the entry under test, the list it is compared with, or both. The entry is
    // already in the list at that point, just as it is in a real month.
    struct Case {
        const char* name;
        std::function<void(ReceiptEntry&, std::vector<EntryPtr>&)> setup;
        QStringList warnings;
    };
    const auto day = at(2026, 3, 15, 12, 5);
    const std::vector<Case> cases = {
        {"nothing", [](ReceiptEntry&, std::vector<EntryPtr>&) {}, {}},
        {"exactly the high threshold", [](ReceiptEntry& e, std::vector<EntryPtr>&) { e.brutto = 500.0; }, {}},
        {"both amount warnings, high first",
         [](ReceiptEntry& e, std::vector<EntryPtr>&) {
             // 2000.00 exceeds both limits and gets both warnings. The row above shows that the
             // lower limit itself, 500.00, is still allowed.
             e.brutto = 2000.0;
             e.category = QStringLiteral("Verpflegung");
         },
         {"Brutto 2000.00 ungewöhnlich hoch für Verpflegung", "Brutto 2000.00 sehr hoch — bitte prüfen"}},
        {"overnight stay: only very high",
         [](ReceiptEntry& e, std::vector<EntryPtr>&) {
             // Overnight stays are exempt from the lower limit, as the next row with 600.00 also
             // shows, but not from the warning for very high amounts.
             e.brutto = 2000.0;
             e.category = QStringLiteral("Übernachtung");
         },
         {"Brutto 2000.00 sehr hoch — bitte prüfen"}},
        {"overnight stay of 600",
         [](ReceiptEntry& e, std::vector<EntryPtr>&) {
             e.brutto = 600.0;
             e.category = QStringLiteral("Übernachtung");
         },
         {}},
        {"same day, vendor in other case, amount within a cent",
         [&](ReceiptEntry&, std::vector<EntryPtr>& all) {
             // All three parts match loosely: COOP equals Coop, midnight and 12:05 are the same
             // day, and 45.004 is 0.004 away from 45.00. The next row, 0.02 away, is no match.
             all.push_back(other("b.pdf", "COOP", 45.004, at(2026, 3, 15)));
         },
         {dup.arg("b.pdf")}},
        {"two cents apart",
         [&](ReceiptEntry&, std::vector<EntryPtr>& all) { all.push_back(other("b.pdf", "Coop", 45.02, day)); },
         {}},
        {"excluded and duplicate ones are not reported, review is",
         [&](ReceiptEntry&, std::vector<EntryPtr>& all) {
             // The excluded and the duplicate entry stand before r.pdf and would match it in every
             // field. Since one match is named, r.pdf appears only if both are passed over.
             all.push_back(other("x.pdf", "Coop", 45.0, day, "excluded"));
             all.push_back(other("d.pdf", "Coop", 45.0, day, "duplicate"));
             all.push_back(other("r.pdf", "Coop", 45.0, day, "review"));
             all.push_back(other("c.pdf", "Coop", 45.0, day, "cross_month_dupe"));
         },
         {dup.arg("r.pdf")}},
        {"no test without a vendor",
         [&](ReceiptEntry& e, std::vector<EntryPtr>& all) {
             // Both vendors are empty and therefore equal. Without this exception all unread
             // receipts of the same day and amount would be reported as duplicates of each other;
             // the rows for missing date and negative gross guard the same way.
             e.vendor.clear();
             all.push_back(other("b.pdf", "", 45.0, day));
         },
         {}},
        {"no test without a date",
         [&](ReceiptEntry& e, std::vector<EntryPtr>& all) {
             e.set_date(std::nullopt);
             all.push_back(other("b.pdf", "Coop", 45.0, std::nullopt));
         },
         {}},
        {"no test for a credit note",
         [&](ReceiptEntry& e, std::vector<EntryPtr>& all) {
             e.brutto = -45.0;
             all.push_back(other("b.pdf", "Coop", -45.0, day));
         },
         {}},
        {"placeholder vendors match too",
         [&](ReceiptEntry& e, std::vector<EntryPtr>& all) {
             e.vendor = QStringLiteral("Unbekannt");
             all.push_back(other("u.pdf", "Unbekannt", 45.0, day));
         },
         {dup.arg("u.pdf")}},
        {"a copy of the entry matches",
         [&](ReceiptEntry& e, std::vector<EntryPtr>& all) {
             // The entry itself stands in the list and is passed over, but a copy with equal
             // fields under another file name is reported. Equal content alone must not be taken
             // for the entry itself.
             auto copy = std::make_shared<ReceiptEntry>(e);
             copy->source_filename = QStringLiteral("kopie.pdf");
             all.push_back(copy);
         },
         {dup.arg("kopie.pdf")}},
        {"foreign currency with its conversion",
         [](ReceiptEntry& e, std::vector<EntryPtr>&) {
             // 100.00 × 0.95 = 95.00. This warning is information for the user and appears even
             // when nothing is wrong with the receipt.
             e.brutto = 100.0;
             e.currency = QStringLiteral("EUR");
             e.fx_rate = 0.95;
         },
         {"Fremdwährung EUR, Kurs 0.95 → 95.00 in Grundwährung"}},
        {"exchange rate in general form",
         [](ReceiptEntry& e, std::vector<EntryPtr>&) {
             // The rate is shown with six significant digits, 0.9123456 as 0.912346, while the
             // amount is 100 × 0.9123456 = 91.23 with two decimals.
             e.brutto = 100.0;
             e.currency = QStringLiteral("USD");
             e.fx_rate = 0.9123456;
         },
         {"Fremdwährung USD, Kurs 0.912346 → 91.23 in Grundwährung"}},
        {"base currency ignores the rate", [](ReceiptEntry& e, std::vector<EntryPtr>&) { e.fx_rate = 0.5; }, {}},
        {"splits that do not add up",
         [](ReceiptEntry& e, std::vector<EntryPtr>&) {
             // 59.90 + 40.00 = 99.90 is 0.10 short. The wording differs from the review reason
             // that classify gives for the same fault, so the two texts must not be mixed up.
             e.brutto = 100.0;
             e.splits = {{59.9, 8.1}, {40.0, 2.6}};
         },
         {"Splits-Summe 99.90 ≠ Brutto 100.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_shared<ReceiptEntry>(good_entry());
        e->set_date(day);
        std::vector<EntryPtr> all{e};
        c.setup(*e, all);
        EXPECT_EQ(plausibility_warnings(*e, all), c.warnings);
    }
    // Of two matches only the first is named.
    auto e = std::make_shared<ReceiptEntry>(good_entry());
    e->set_date(day);
    // A match is searched in list order and the entry's own position plays no part: 1.pdf stands
    // before it, 2.pdf after it, and the first one is named.
    const std::vector<EntryPtr> all{other("1.pdf", "coop", 45.0, day), e, other("2.pdf", "Coop", 45.0, day)};
    EXPECT_EQ(plausibility_warnings(*e, all), QStringList({dup.arg("1.pdf")}));
}

// The one-pass recomputation gives every entry what plausibility_warnings
// gives it against the whole month.
TEST(Processor, AllWarningsInOnePassEqualThoseEntryByEntry) {
    const auto day = at(2026, 3, 15, 12, 5);
    const auto later = at(2026, 3, 15, 18, 0);  // same day, other time
    // The list mixes matches with near misses: another time on the same day, an excluded twin, the
    // following day, an empty vendor, gross zero and no date. Both ways of computing have to treat
    // each of them alike.
    std::vector<EntryPtr> month{
        other("1.pdf", "Coop", 45.0, day),
        other("2.pdf", "coop", 45.0, later),
        other("3.pdf", "Coop", 45.0, day, QStringLiteral("excluded")),
        other("4.pdf", "Coop", 45.004, at(2026, 3, 16, 0, 0)),
        other("5.pdf", "Migros", 45.0, day),
        other("6.pdf", "", 45.0, day),
        other("7.pdf", "Coop", 0.0, day),
        other("8.pdf", "Coop", 45.0, std::nullopt),
        other("9.pdf", "Hotel", 2500.0, day),
        other("10.pdf", "Coop", 45.0, day, QStringLiteral("duplicate")),
    };
    // Gives the Migros entry a conversion warning and a split sum of 40.00 against 45.00, so the
    // comparison also covers warnings that have nothing to do with duplicates.
    month[4]->currency = QStringLiteral("EUR");
    month[4]->fx_rate = 0.95;
    month[4]->splits = {{40.0, 8.1}};
    month.push_back(nullptr);  // tolerated like plausibility_warnings' own skip
    // The expected lists are worked out before the stored warnings are overwritten with "alt".
    // That old text then shows whether the refresh replaces what it finds instead of adding to it.
    std::vector<QStringList> expected;
    for (const EntryPtr& e : month) expected.push_back(e ? plausibility_warnings(*e, month) : QStringList());
    for (const EntryPtr& e : month)
        if (e) e->warnings = {QStringLiteral("alt")};
    refresh_all_warnings(month);
    for (size_t i = 0; i < month.size(); ++i) {
        if (!month[i]) continue;
        EXPECT_EQ(month[i]->warnings, expected[i]) << i;
    }
    EXPECT_FALSE(expected[0].isEmpty());  // the duplicate rule had something to find
    // Entry 2 is the excluded one. It is not named to others as a duplicate, but it still gets its
    // own warning about 1.pdf.
    EXPECT_FALSE(expected[2].isEmpty());
}

// A month of 5,000 receipts: a duplicate is found among its few twins and
// names the first of them in list order, skipping one the user excluded;
// after the date or the gross of an entry is written (as every edit path
// writes it, straight into the field), the next check sees the new value.
TEST(Processor, DuplicatesInALargeMonthFollowEditsOfDateAndGross) {
    const QString dup = QStringLiteral("Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie '%1'");
    std::vector<EntryPtr> month;
    // The gross rises by 1.00 with each entry, so no two of these 5,000 can match although vendors
    // and days repeat. Whatever is found must come from the three entries inserted below.
    for (int i = 0; i < 5000; ++i)
        month.push_back(other(QStringLiteral("f%1.pdf").arg(i), QStringLiteral("Laden %1").arg(i % 40), 10.0 + i,
                              at(2026, 3, 1 + i % 28, 9, 0)));
    const EntryPtr excluded = other("storniert.pdf", "Bäckerei Müller", 12.5, at(2026, 3, 10), "excluded");
    const EntryPtr first = other("zwilling-a.pdf", "Bäckerei MÜLLER", 12.5, at(2026, 3, 10, 17, 0));
    const EntryPtr second = other("zwilling-b.pdf", "bäckerei müller", 12.504, at(2026, 3, 10, 8, 15));
    // The excluded entry stands before both twins, so it would be the first match if it were not
    // skipped. The twins lie far apart in the list, which shows that neighbours are not the only
    // ones compared.
    month.insert(month.begin() + 100, excluded);
    month.insert(month.begin() + 2500, first);
    month.insert(month.begin() + 4900, second);
    // Refreshes the month and compares which file each twin names; an empty text means no
    // duplicate warning. Mind the order of the arguments: the name expected at the second twin
    // comes first.
    const auto check = [&](const char* step, const QString& second_names, const QString& first_names) {
        SCOPED_TRACE(step);
        refresh_all_warnings(month);
        const auto named = [&](const EntryPtr& e) {
            for (const QString& w : e->warnings)
                if (w.startsWith(dup.section('\'', 0, 0))) return w;
            return QString();
        };
        EXPECT_EQ(named(second), second_names.isEmpty() ? QString() : dup.arg(second_names));
        EXPECT_EQ(named(first), first_names.isEmpty() ? QString() : dup.arg(first_names));
        // The entry-by-entry rule agrees, and nothing else in the month is a duplicate.
        EXPECT_EQ(plausibility_warnings(*second, month), second->warnings);
        // The excluded entry is left out of the count because it may carry a warning about the
        // twins itself.
        int others = 0;
        for (const EntryPtr& e : month)
            if (e != first && e != second && e != excluded && !named(e).isEmpty()) ++others;
        EXPECT_EQ(others, 0);
    };
    check("as read", "zwilling-a.pdf", "zwilling-b.pdf");
    // The field is written directly, without set_date and without any call that would announce the
    // change. The refresh has to work from the current text and not from a date remembered
    // earlier.
    second->date_iso = QStringLiteral("2026-03-11");
    check("date moved to another day", "", "");
    // Characters 8 and 9 of 2026-03-11 are the day. The text is changed inside the existing
    // string, so its length and the other fields give no hint of the edit.
    second->date_iso->replace(8, 2, QStringLiteral("10"));  // back to the 10th, written in place
    check("date moved back", "zwilling-a.pdf", "zwilling-b.pdf");
    second->brutto = 12.52;
    check("gross changed", "", "");
    second->brutto = 12.5;
    check("gross changed back", "zwilling-a.pdf", "zwilling-b.pdf");
    first->vendor = QStringLiteral("Coop");
    check("vendor changed", "", "");
    // The time 08:15 was lost when the bare date was written, so reading it back gives midnight on
    // the 10th.
    EXPECT_EQ(second->date()->date, QDate(2026, 3, 10));
    EXPECT_EQ(second->date()->time, QTime(0, 0));
}

// The index judges every entry as a scan of the whole month does, through a
// table of edits written straight into the fields and filed anew; each edit
// names every other entry whose warnings it changed.
TEST(Processor, DuplicateIndexFollowsEditsLikeAScanOfTheMonth) {
    const auto day = at(2026, 3, 10, 9, 0);
    // b at 12.504 lies between a at 12.50 and d at 12.51, so closeness in gross does not split the
    // entries into tidy groups. The amounts of 5e13 test the limits of a double, whose steps are
    // about 0.0078 there: adding 0.004 rounds up to one whole step. f, g and j lack a vendor, a
    // date or a positive gross at first.
    std::vector<EntryPtr> month{
        other("a.pdf", "Coop", 12.5, day),
        other("b.pdf", "coop", 12.504, at(2026, 3, 10, 18, 0)),
        other("c.pdf", "Coop", 12.5, day, QStringLiteral("excluded")),
        other("d.pdf", "Coop", 12.51, day),
        other("e.pdf", "Migros", 12.5, day),
        other("f.pdf", "", 12.5, day),
        other("g.pdf", "Coop", 12.5, std::nullopt),
        other("h.pdf", "Riesig AG", 5e13, day),
        other("i.pdf", "Riesig AG", 5e13 + 0.004, day),
        other("j.pdf", "Coop", -12.5, day),
    };
    month.push_back(month[0]);  // listed twice: counts where it first stands
    DuplicateIndex index;
    index.rebuild(month);
    // Eleven places in the list but ten entries. Those that cannot take part in a duplicate test
    // yet are counted too, so that a later edit can bring them in.
    EXPECT_EQ(index.size(), month.size() - 1);
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        // The candidates may include entries that do not match, because plausibility_warnings
        // tests them again. What must hold is that the result, including which file is named
        // first, equals that of a scan over the whole month.
        for (const EntryPtr& e : month)
            EXPECT_EQ(plausibility_warnings(*e, index.candidates(*e)), plausibility_warnings(*e, month))
                << e->source_filename.toStdString();
    };
    check("as built");
    // Computed by scanning the month and not through the index, so it can serve as an independent
    // measure of which warnings an edit changed.
    const auto warned = [&] {
        std::vector<QStringList> out;
        for (const EntryPtr& e : month) out.push_back(plausibility_warnings(*e, month));
        return out;
    };
    struct Edit {
        const char* what;
        size_t entry;
        std::function<void(ReceiptEntry&)> change;
    };
    // The rows build on one another, as the entries are not reset: "gross back" undoes the row
    // before it, and an entry moved to another vendor stays there. Inserting or moving a row
    // changes the starting point of all that follow.
    const std::vector<Edit> edits = {
        {"gross within the cent", 1, [](ReceiptEntry& e) { e.brutto = 12.495; }},
        {"gross a cent away", 1, [](ReceiptEntry& e) { e.brutto = 12.49; }},
        {"gross back", 1, [](ReceiptEntry& e) { e.brutto = 12.5; }},
        {"date to another day", 0, [](ReceiptEntry& e) { e.date_iso = QStringLiteral("2026-03-11"); }},
        {"date back, written in place", 0, [](ReceiptEntry& e) { e.date_iso->replace(8, 2, QStringLiteral("10")); }},
        {"vendor to another", 3, [](ReceiptEntry& e) { e.vendor = QStringLiteral("Migros"); }},
        {"vendor emptied", 4, [](ReceiptEntry& e) { e.vendor.clear(); }},
        {"vendor given", 5, [](ReceiptEntry& e) { e.vendor = QStringLiteral("COOP"); }},
        {"date given", 6, [](ReceiptEntry& e) { e.set_date(at(2026, 3, 10)); }},
        {"date removed", 0, [](ReceiptEntry& e) { e.set_date(std::nullopt); }},
        {"huge gross nudged", 8, [](ReceiptEntry& e) { e.brutto = 5e13 - 0.004; }},
        {"credit turned positive", 9, [](ReceiptEntry& e) { e.brutto = 12.5; }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        // Has to be taken before the change, since the scan reads the fields as they are at that
        // moment.
        const std::vector<QStringList> before = warned();
        edit.change(*month[edit.entry]);
        // The field was written without the index knowing, so the entry is still filed under its
        // old values. refile moves it and returns the entries around it, which a caller uses to
        // refresh their warnings; those it has left matter as much as those it has joined.
        const std::vector<EntryPtr> around = index.refile(month[edit.entry]);
        check(edit.what);
        const std::vector<QStringList> after = warned();
        for (size_t i = 0; i < month.size(); ++i) {
            if (before[i] == after[i] || month[i] == month[edit.entry]) continue;
            // The check goes one way: each entry whose warnings changed must be named, while
            // naming one that did not change is allowed. A missed one would keep showing an
            // outdated warning.
            EXPECT_NE(std::find(around.begin(), around.end(), month[i]), around.end())
                << month[i]->source_filename.toStdString() << " changed unnamed";
        }
        // The edited entry is not among those returned, so a caller has to refresh its warnings
        // separately.
        EXPECT_EQ(std::find(around.begin(), around.end(), month[edit.entry]), around.end());
    }
    // An entry appended stands last in its group; one never filed is found
    // nowhere and refiles nothing.
    const EntryPtr late = other("z.pdf", "Coop", 12.5, day);
    // The index keeps its own records and does not follow the list, so a new entry has to be added
    // to both. It goes to the end of each, which keeps the order in which matches are named the
    // same.
    month.push_back(late);
    index.add(late);
    check("appended");
    EXPECT_TRUE(index.refile(other("fremd.pdf", "Coop", 12.5, day)).empty());
}

}  // namespace
}  // namespace belvaro::processor
