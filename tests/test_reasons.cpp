// The reason texts and what a stored text is read as: every kind in both
// interface languages, built by the unit and as month files hold them, the
// figures a text carries back, and the two rules that take reasons away by
// their words.
#include "reasons.h"

#include "i18n.h"

#include <gtest/gtest.h>

#include <functional>

namespace belvaro::reasons {
namespace {

// Sets the interface language for a scope. The language is shared by the whole program, so the
// destructor puts it back even when a failed ASSERT leaves the test early. It goes back to German,
// not to the language that was set before.
struct Language {
    explicit Language(const char* code) { set_language(QString::fromLatin1(code)); }
    ~Language() { set_language(QStringLiteral("de")); }
};

// A February day paired with the month of March, so date_outside and taken_in_note get a date that
// really lies outside the month.
const QDate DAY(2026, 2, 28);
const Month MARCH{2026, 3};

// A text and what read() must make of it. The defaults cover the common case, so a row names kept
// and doubted only where they differ from false and no figures.
struct KindCase {
    QString text;
    Kind kind;
    bool kept = false;
    Figures doubted = {};
};

// Every kind once, built in the language set now.
std::vector<KindCase> built_cases() {
    // The texts take the language of the moment of the call, so a Language guard must stand before
    // it. Kinds whose wording varies have a row per variant, such as reader_ended with and without
    // a page and not_filed for its three causes. The first argument of doubt picks the kind: true
    // gives OcrDoubt, false gives Contradiction. Kind::Other is left to the stored texts further
    // down.
    return {
        {date_outside(DAY, MARCH), Kind::DateOutside},
        {no_date(), Kind::NoDate},
        {no_vendor(), Kind::NoVendor},
        {vendor_unclear(), Kind::VendorUnclear},
        {no_gross(), Kind::NoGross},
        {split_sum(60, 100), Kind::SplitSum},
        {invalid_split_rate(7.7), Kind::InvalidSplitRate},
        {no_rate(), Kind::NoRate},
        {unusual_rate(7.7), Kind::UnusualRate},
        {estimated_rate(), Kind::EstimatedRate},
        {card_statement(), Kind::CardStatement},
        {storno(), Kind::Storno},
        {several(3), Kind::Several, true},
        {empty_file(), Kind::Empty, true},
        {read_error(QStringLiteral("PDF beschädigt")), Kind::ReadError, true},
        {reader_ended(ReaderEnding::Crash), Kind::ReaderEnded, true},
        {reader_ended(ReaderEnding::OutOfMemory), Kind::ReaderEnded, true},
        {reader_ended(ReaderEnding::TimeLimit), Kind::ReaderEnded, true},
        {reader_ended(ReaderEnding::FileTimeLimit), Kind::ReaderEnded, true},
        {reader_ended(ReaderEnding::TimeLimit, 2), Kind::ReaderEnded, true},
        {reader_ended(ReaderEnding::FileTimeLimit, 31), Kind::ReaderEnded, true},
        {read_failure(QStringLiteral("a.pdf"), QStringLiteral("std::bad_alloc"), QStringLiteral("zu wenig")),
         Kind::ReadFailure},
        {cross_month(QStringLiteral("März 2026")), Kind::CrossMonth},
        {checked_in_part(2), Kind::CheckedInPart, true},
        {too_costly(12), Kind::TooCostly, true},
        {page_unread(3), Kind::PageUnread, true},
        {text_invisible(), Kind::TextInvisible, true},
        {name_not_utf8(), Kind::NameNotUtf8, true},
        {doubt(true, 8.55, DAY, QStringLiteral("GBP")), Kind::OcrDoubt, true, {true, true, true}},
        {doubt(false, std::nullopt, std::nullopt, QStringLiteral("CZK?")), Kind::Contradiction, true,
         {false, false, true}},
        {not_filed(NotFiled::Closed, QStringLiteral("April 2026")), Kind::NotFiled, true},
        {not_filed(NotFiled::Unopened, QStringLiteral("April 2026")), Kind::NotFiled, true},
        {not_filed(NotFiled::AlreadyThere, QStringLiteral("04/2026")), Kind::NotFiled, true},
        {fx_rate(QStringLiteral("EUR")), Kind::FxRate},
        {taken_in_note(DAY, MARCH), Kind::TakenIn},
    };
}

// Reads each text anew in the language set now and not in the one it was built in, so a caller can
// pass the same table again after switching.
void expect_cases(const std::vector<KindCase>& cases) {
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const Reason r = read(c.text);
        // Compared as ints so that a failure prints the two numbers.
        EXPECT_EQ(int(r.kind), int(c.kind));
        EXPECT_EQ(r.kept(), c.kept);
        EXPECT_EQ(r.doubted, c.doubted);
    }
}

TEST(Reasons, EveryKindReadsBackInBothLanguages) {
    // No guard yet: this pass runs in the language set at the start of the test, which an earlier
    // guard leaves as German.
    expect_cases(built_cases());
    const Language english("en");
    // Built again on purpose. Reusing the first table would read German texts under English, which
    // is the next test's subject.
    expect_cases(built_cases());
    // The English forms are those of the translation tables.
    EXPECT_EQ(fx_rate(QStringLiteral("EUR")), "Enter rate for EUR");
    // The round trip alone would also pass if builder and reader agreed on a wrong word, so some
    // texts are spelled out.
    EXPECT_EQ(not_filed(NotFiled::Closed, QStringLiteral("April 2026")), "April 2026 is closed – not moved automatically");
    EXPECT_EQ(reader_ended(ReaderEnding::TimeLimit, 2),
              "Reading failed: time limit exceeded on page 2 – reader process ended");
    // The status decision's texts stay German whatever the language.
    EXPECT_EQ(date_outside(DAY, MARCH), "Datum 28.02.2026 ausserhalb 03/2026");
}

// A text stored before the language changed reads as it did: kind, whether
// it is kept, and every figure it carries.
TEST(Reasons, ATextStoredInOneLanguageReadsTheSameInTheOther) {
    // Both directions are needed, since a reader that knew only the current language and German
    // would pass with one of them.
    for (const auto& [written, now] : {std::pair{"en", "de"}, std::pair{"de", "en"}}) {
        SCOPED_TRACE(std::string(written) + " read in " + now);
        std::vector<KindCase> cases;
        std::vector<Reason> as_written;
        {
            // The guard lives only in this inner block, so the writing language is gone before the
            // reading one is set. The two vectors stand outside the block to outlive it.
            const Language in(written);
            cases = built_cases();
            // Filled in the order of cases, so that the same index finds the reading to compare
            // with later.
            for (const KindCase& c : cases) as_written.push_back(read(c.text));
            // For these three kinds count holds the page number in the text, not a number of
            // pages.
            EXPECT_EQ(read(checked_in_part(2)).count, 2);
            EXPECT_EQ(read(too_costly(12)).count, 12);
            EXPECT_EQ(read(page_unread(3)).count, 3);
        }
        const Language in(now);
        // The stored texts themselves, not rebuilt ones; calling built_cases() here would hide a
        // reader that fails on the other language.
        expect_cases(cases);
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].text.toStdString());
            // Declares two things: r is the new reading, w a reference to the reading made in the
            // writing language.
            const Reason r = read(cases[i].text), &w = as_written[i];
            // The fields are compared for every kind, including those a kind does not use, so a
            // stray value that appears in one language only fails as well.
            EXPECT_EQ(r.parts, w.parts);
            EXPECT_EQ(r.date, w.date);
            EXPECT_EQ(r.month, w.month);
            EXPECT_EQ(int(r.not_filed), int(w.not_filed));
            EXPECT_EQ(r.period, w.period);
            EXPECT_EQ(r.currency, w.currency);
            EXPECT_EQ(r.count, w.count);
            EXPECT_EQ(r.detail, w.detail);
        }
        // The taken-in note of the other language still marks the receipt taken in.
        QStringList notes;
        {
            const Language in(written);
            notes = {taken_in_note(DAY, MARCH)};
        }
        EXPECT_TRUE(notes_taken_in(notes, DAY, MARCH));
        EXPECT_TRUE(is_taken_in_note(notes[0], DAY));
        // Same note and day but another month: being taken into March does not count for April.
        EXPECT_FALSE(notes_taken_in(notes, DAY, {2026, 4}));
    }
}

// Texts as month files hold them, read alike in either language.
TEST(Reasons, StoredTextsAreReadAsTheyStand) {
    // Spelled out and not built, so a changed wording in the unit cannot silently stop old month
    // files from being understood. The near misses mark the borders: "Seite x" has no page number,
    // "2.4.2026" lacks the leading zeros and "März" is not in the form 03/2026, so all three are
    // Other. "Fehler beim Lesen:" alone gives ReadError, but with a known cause and "– Leseprozess
    // beendet" at the end it is ReaderEnded.
    const std::vector<KindCase> german = {
        {QStringLiteral("Datum 28.02.2026 ausserhalb 03/2026"), Kind::DateOutside},
        {QStringLiteral("MWST-Splits (90.00) ≠ Brutto (100.00)"), Kind::SplitSum},
        {QStringLiteral("Ungültiger MWST-Satz 7.7%"), Kind::InvalidSplitRate},
        {QStringLiteral("Mehrere Belege (2) in einer PDF"), Kind::Several, true},
        {QStringLiteral("PDF leer oder nicht lesbar"), Kind::Empty, true},
        {QStringLiteral("Fehler beim Lesen: keine gewöhnliche Datei (Ordner)"), Kind::ReadError, true},
        {QStringLiteral("Fehler beim Lesen: Absturz – Leseprozess beendet"), Kind::ReaderEnded, true},
        {QStringLiteral("Fehler beim Lesen: Zeitlimit überschritten auf Seite 2 – Leseprozess beendet"),
         Kind::ReaderEnded, true},
        {QStringLiteral("Beleg bereits in Projekt 'März 2026' verwendet"), Kind::CrossMonth},
        {QStringLiteral("Texterkennung unsicher: Datum 13.04.2020 – bitte prüfen"), Kind::OcrDoubt, true,
         {false, true, false}},
        {QStringLiteral("Beleg widerspricht sich: Brutto 496.00, Währung CHF – bitte prüfen"), Kind::Contradiction,
         true, {true, false, true}},
        {QStringLiteral("Kurs für EUR eintragen"), Kind::FxRate},
        {QStringLiteral("Seite 3 konnte nicht vollständig geprüft werden – bitte prüfen"), Kind::CheckedInPart, true},
        {QStringLiteral("Seite 1 zu aufwendig zum Lesen – bitte prüfen"), Kind::TooCostly, true},
        {QStringLiteral("Seite 2 konnte nicht gelesen werden – bitte prüfen"), Kind::PageUnread, true},
        {QStringLiteral("Seite x zu aufwendig zum Lesen – bitte prüfen"), Kind::Other},
        {QStringLiteral("Text auf dem Beleg nicht sichtbar – bitte prüfen"), Kind::TextInvisible, true},
        {QStringLiteral("Datum 02.04.2026 ausserhalb 03/2026 — manuell aufgenommen"), Kind::TakenIn},
        // Look-alikes and the notes of recognition.
        {QStringLiteral("Texterkennung unsicher: Brutto 8.55"), Kind::Other},
        {QStringLiteral("Texterkennung unsicher:  – bitte prüfen"), Kind::OcrDoubt},  // no part: not kept
        {QStringLiteral("Datum 2.4.2026 ausserhalb 03/2026 — manuell aufgenommen"), Kind::Other},
        {QStringLiteral("Datum 28.02.2026 ausserhalb März"), Kind::Other},
        {QStringLiteral("MWST-Tabelle unsicher gelesen – Aufteilung prüfen"), Kind::Other},
        {QStringLiteral("Brutto 8.55 – bitte prüfen"), Kind::Other},
        {QStringLiteral(" – nicht automatisch verschoben"), Kind::Other},
        {QString(), Kind::Other},
    };
    // A copy with English texts added, so one list mixes both languages as a month file may after
    // a switch.
    std::vector<KindCase> both = german;
    both.push_back({QStringLiteral("Enter rate for EUR"), Kind::FxRate});
    both.push_back({QStringLiteral("April 2026 is closed – not moved automatically"), Kind::NotFiled, true});
    both.push_back({QStringLiteral("Page 3 could not be checked completely – please check"), Kind::CheckedInPart, true});
    both.push_back({QStringLiteral("Date 02.04.2026 outside 03/2026 — included manually"), Kind::TakenIn});
    both.push_back({QStringLiteral("Reading failed: time limit exceeded on page 2 – reader process ended"),
                    Kind::ReaderEnded, true});
    // Whichever language is set, half of the point is lost without the second pass: the reader has
    // to know both sets of words each time.
    expect_cases(both);
    const Language english("en");
    expect_cases(both);
}

TEST(Reasons, TheFiguresOfATextComeBack) {
    for (const char* language : {"de", "en"}) {
        SCOPED_TRACE(language);
        const Language in(language);
        // r is reused for several texts below; each assignment replaces the whole reading.
        Reason r = read(date_outside(DAY, MARCH));
        EXPECT_EQ(r.date, DAY);
        EXPECT_EQ(r.month, MARCH);
        // The day and the month lie in different years, so a month derived from the date, or a
        // year shared by both, would show here.
        r = read(date_outside(QDate(2025, 12, 1), {2026, 1}));
        EXPECT_EQ(r.date, QDate(2025, 12, 1));
        EXPECT_EQ(r.month, (Month{2026, 1}));

        r = read(taken_in_note(DAY, MARCH));
        EXPECT_EQ(r.date, DAY);
        EXPECT_EQ(r.month, MARCH);
        EXPECT_TRUE(is_taken_in_note(taken_in_note(DAY, MARCH), DAY));
        // This check looks at the day alone and takes no month; notes_taken_in below needs both to
        // match.
        EXPECT_FALSE(is_taken_in_note(taken_in_note(DAY, MARCH), DAY.addDays(1)));
        EXPECT_TRUE(notes_taken_in({taken_in_note(DAY, MARCH)}, DAY, MARCH));
        // The German words are fixed here, so the pass under "en" also proves that an older note
        // is still recognised.
        EXPECT_TRUE(notes_taken_in({QStringLiteral("Datum 28.02.2026 ausserhalb 03/2026 — manuell aufgenommen")}, DAY,
                                   MARCH));
        EXPECT_FALSE(notes_taken_in({taken_in_note(DAY, MARCH)}, DAY, {2026, 4}));

        // Each cause has its own wording, so the cause must come back from the words while the
        // period returns unchanged.
        for (const NotFiled why : {NotFiled::Closed, NotFiled::Unopened, NotFiled::AlreadyThere}) {
            r = read(not_filed(why, QStringLiteral("April 2026")));
            EXPECT_EQ(int(r.not_filed), int(why));
            EXPECT_EQ(r.period, "April 2026");
        }
        EXPECT_EQ(read(fx_rate(QStringLiteral("GBP"))).currency, "GBP");
        // Two digits, so that a reader taking only one of them is caught.
        EXPECT_EQ(read(several(12)).count, 12);
        EXPECT_EQ(read(cross_month(QStringLiteral("Februar 2026"))).period, "Februar 2026");
        EXPECT_EQ(read(read_error(QStringLiteral("kaputt"))).detail, "kaputt");
        // Only the cause is expected, without the words around it. ending_cause is asked in the
        // same language, so the line holds in both passes.
        EXPECT_EQ(read(reader_ended(ReaderEnding::TimeLimit)).detail, ending_cause(ReaderEnding::TimeLimit));
    }
}

TEST(Reasons, ADoubtNamesItsFiguresUntilEachIsSettled) {
    // The texts pin down the format: 1234.5 is written as 1234.50, the parts keep the order gross,
    // date, currency, and a missing part leaves no stray comma. With no figure at all the text is
    // empty, so no reason arises.
    const struct {
        bool ocr;
        std::optional<double> gross;
        std::optional<QDate> date;
        QString currency;
        QString text;
    } cases[] = {
        {true, 8.55, QDate(2020, 4, 13), QStringLiteral("GBP"),
         QStringLiteral("Texterkennung unsicher: Brutto 8.55, Datum 13.04.2020, Währung GBP – bitte prüfen")},
        {true, 1234.5, std::nullopt, QString(), QStringLiteral("Texterkennung unsicher: Brutto 1234.50 – bitte prüfen")},
        {false, std::nullopt, QDate(2021, 2, 1), QStringLiteral("CZK?"),
         QStringLiteral("Beleg widerspricht sich: Datum 01.02.2021, Währung CZK? – bitte prüfen")},
        {true, std::nullopt, std::nullopt, QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QString text = doubt(c.ocr, c.gross, c.date, c.currency);
        EXPECT_EQ(text, c.text);
        // Nothing is named in an empty text, so there is nothing to read back or settle.
        if (text.isEmpty()) continue;
        const Reason r = read(text);
        // A figure is doubted exactly when it was passed in: 1234.5 alone gives {true, false,
        // false}.
        EXPECT_EQ(r.doubted, (Figures{c.gross.has_value(), c.date.has_value(), !c.currency.isEmpty()}));
        // Each figure settled in turn: the others stay named, the last one takes the reason.
        std::optional<QString> left = text;
        // The expected state, updated beside the text so that both can be compared after each
        // step.
        Figures named = r.doubted;
        // With all three named, settling the gross leaves date and currency, settling the date
        // leaves the currency, and the last step takes the reason. In the row without a gross the
        // first step must change nothing.
        for (const Figure f : {Figure::Gross, Figure::Date, Figure::Currency}) {
            left = settled(*left, f);
            (f == Figure::Gross ? named.gross : f == Figure::Date ? named.date : named.currency) = false;
            // The end is no value at all, not an empty text. The loop has to stop here, since the
            // next round would dereference left.
            if (!named.any()) {
                EXPECT_FALSE(left.has_value());
                break;
            }
            // ASSERT and not EXPECT, because the lines below dereference left.
            ASSERT_TRUE(left.has_value());
            EXPECT_EQ(read(*left).doubted, named);
            // Shortening the text must not turn an OCR doubt into a contradiction or the reverse.
            EXPECT_EQ(read(*left).kind, r.kind);
        }
    }
    // Any other text is left as it is.
    EXPECT_EQ(settled(no_gross(), Figure::Gross), no_gross());
    // It names a currency but is no doubt, so settling the currency leaves it alone; such reasons
    // go through the rules tested below.
    EXPECT_EQ(settled(fx_rate(QStringLiteral("EUR")), Figure::Currency), fx_rate(QStringLiteral("EUR")));
}

// Applying the settings keeps a rate reason stored in another language; a
// typed rate takes every reason naming the currency, but no doubt about it.
TEST(Reasons, TheRulesThatTakeReasonsAwayByTheirWords) {
    const QString german = QStringLiteral("Kurs für EUR eintragen");
    const QString english = QStringLiteral("Enter rate for EUR");
    const QString other = QStringLiteral("Kurs fürs Büro");  // begins alike: taken too
    const QString vendor = no_vendor();
    // The reasons name EUR while USD is passed, so they do not go for naming the currency passed.
    // What counts is the beginning of the text in the current language: "Kurs fürs Büro" shares it
    // and goes, the English reason does not and stays.
    EXPECT_EQ(without_rate_reasons({german, vendor, english, other}, QStringLiteral("USD")),
              (QStringList{vendor, english}));
    {
        const Language in("en");
        // The same list under English gives the reverse: only the English reason goes and both
        // German texts stay.
        EXPECT_EQ(without_rate_reasons({german, vendor, english, other}, QStringLiteral("USD")),
                  (QStringList{german, vendor, other}));
        // Read as a rate reason all the same, to keep asking for the rate.
        EXPECT_EQ(int(read(german).kind), int(Kind::FxRate));
        // Reading knows both languages, unlike the removal above, so the kept German reason still
        // yields its currency.
        EXPECT_EQ(read(german).currency, "EUR");
    }

    const QString doubt_eur = doubt(true, std::nullopt, std::nullopt, QStringLiteral("EUR"));
    // Begins and ends like a doubt but has no part such as "Währung EUR", so it does not enjoy the
    // protection of a real doubt.
    const QString no_figure = QStringLiteral("Texterkennung unsicher: EUR – bitte prüfen");
    // The period contains "EUR" by chance, which shows that the rule goes by the text and not by
    // the kind.
    const QString dupe = cross_month(QStringLiteral("EUR-Reise"));
    // The guard above has ended, so this runs in German, yet the English rate reason goes too:
    // here the currency in the text decides, not how it begins. Of the texts with EUR only the
    // real doubt stays, and the vendor reason stays because it names no currency.
    EXPECT_EQ(without_currency_reasons({german, doubt_eur, vendor, english, no_figure, dupe}, QStringLiteral("EUR")),
              (QStringList{doubt_eur, vendor}));
    // Upper and lower case count: "eur" does not match the EUR in the German reason, so nothing is
    // taken.
    EXPECT_EQ(without_currency_reasons({german, vendor}, QStringLiteral("eur")), (QStringList{german, vendor}));
}

}  // namespace
}  // namespace belvaro::reasons
