/*
 * Turns each finding about a receipt into a German or translated sentence and turns such a
 * sentence back into a structured Reason. The builders in the lower half and the parsers in the
 * unnamed namespace share the same constants, so a changed word changes both directions, and texts
 * stored with the old word are no longer recognised. read() tries the parsers one after another
 * and the first match fills kind, date, month, count, period or currency. Texts built through the
 * translation are matched against a table of their forms in all shipped languages, built once on
 * first use. Texts built from the fixed German words are matched directly.
 */
#include "reasons.h"

#include "i18n.h"
#include "money.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <vector>

namespace belvaro::reasons {

namespace {

QString money2(double x) { return fixed_text_q(x, 2); }
// The same pattern is used by date_of() to read the day back, so the two must change together.
QString day_text(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }
QString month_text(Month month) {
    // Month holds (year, month), so the second member is written first: (2026, 3) gives "03/2026".
    // The padding to two digits matters, because the patterns that read it back require exactly
    // two.
    return QStringLiteral("%1/%2").arg(month.second, 2, 10, QLatin1Char('0')).arg(month.first);
}

// printf's %g: six significant digits, trailing zeros dropped.
QString general_text(double x) {
    char buf[64];
    // to_chars writes no terminating zero, so the length is taken from res.ptr. It also ignores
    // the locale, which keeps the decimal point a point.
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
    return QString::fromLatin1(buf, res.ptr - buf);
}

// ---- The fixed words --------------------------------------------------------

const QString kNoDate = QStringLiteral("Datum nicht erkannt");
// These complete sentences are compared for equality in read_decision(), so any change of wording
// or punctuation, even of the kind of dash, makes the stored text unknown.
const QString kNoVendor = QStringLiteral("Vendor nicht erkannt");
const QString kVendorUnclear = QStringLiteral("Vendor unklar");
const QString kNoGross = QStringLiteral("Brutto-Betrag nicht erkannt");
const QString kNoRate = QStringLiteral("MWST-Satz nicht erkannt");
const QString kEstimatedRate = QStringLiteral("MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen");
const QString kCardStatement = QStringLiteral("Kreditkarten-Abrechnung — bitte prüfen");
const QString kStorno = QStringLiteral("Storno-Beleg – bitte prüfen");
// split_sum() puts the two amounts between these pieces and a closing bracket. read_decision()
// looks for the pieces and leaves the amounts unread.
const QString kSplitsHead = QStringLiteral("MWST-Splits (");
const QString kSplitsMiddle = QStringLiteral(") ≠ Brutto (");
const QString kInvalidRateHead = QStringLiteral("Ungültiger MWST-Satz ");
const QString kUnusualRateHead = QStringLiteral("Ungewöhnlicher MWST-Satz ");

const QString kSeveralHead = QStringLiteral("Mehrere Belege (");
const QString kSeveralTail = QStringLiteral(") in einer PDF");
const QString kEmpty = QStringLiteral("PDF leer oder nicht lesbar");
const QString kReadError = QStringLiteral("Fehler beim Lesen: ");
// This ending is what tells ReaderEnded from an ordinary ReadError, since both begin with
// kReadError.
const QString kEndedMark = QStringLiteral(" – Leseprozess beendet");
const QString kReadFailureHead = QStringLiteral("Lesen von ");
const QString kCrossHead = QStringLiteral("Beleg bereits in Projekt '");
const QString kCrossTail = QStringLiteral("' verwendet");

// A doubt is head, parts joined by kDoubtJoin, then kDoubtTail. Each part begins with its figure's
// word, which is how read_doubt() and settled() recognise it, so no word may be the beginning of
// another.
const QString kOcrHead = QStringLiteral("Texterkennung unsicher: ");
const QString kTextHead = QStringLiteral("Beleg widerspricht sich: ");
const QString kDoubtTail = QStringLiteral(" – bitte prüfen");
const QString kDoubtJoin = QStringLiteral(", ");
const QString kGrossPart = QStringLiteral("Brutto ");
const QString kDatePart = QStringLiteral("Datum ");
const QString kCurrencyPart = QStringLiteral("Währung ");

// Built through the translation: the German source is the key.
const char* const kClosedText = "{period} ist abgeschlossen – nicht automatisch verschoben";
// The placeholders in braces are cut out by make_forms() with fixed lengths, 8 for "{period}" and
// 6 for "{page}". A renamed placeholder needs its length changed there too.
const char* const kUnopenedText = "{period} konnte nicht geöffnet werden – nicht automatisch verschoben";
const char* const kAlreadyText = "{period} enthält diesen Beleg schon – nicht automatisch verschoben";
const char* const kFxText = "Kurs für {cur} eintragen";
const char* const kTakenInText = "Datum {date} ausserhalb {month} — manuell aufgenommen";
const char* const kCheckedInPartText = "Seite {page} konnte nicht vollständig geprüft werden – bitte prüfen";
const char* const kTooCostlyText = "Seite {page} zu aufwendig zum Lesen – bitte prüfen";
const char* const kPageUnreadText = "Seite {page} konnte nicht gelesen werden – bitte prüfen";
const char* const kInvisibleText = "Text auf dem Beleg nicht sichtbar – bitte prüfen";
const char* const kNameNotUtf8Text = "Dateiname ist kein gültiges UTF-8 – bitte umbenennen und neu hinzufügen";
// The German form begins with kReadError and ends with kEndedMark, so read_reading() takes it
// before read_check() is asked: the page then stays inside detail. A translated form that lacks
// these words reaches read_check(), which puts the page into count.
const char* const kTimeLimitOnPageText = "Fehler beim Lesen: Zeitlimit überschritten auf Seite {page} – Leseprozess beendet";

const QString& part_word(Figure figure) {
    switch (figure) {
    case Figure::Gross: return kGrossPart;
    case Figure::Date: return kDatePart;
    case Figure::Currency: break;
    }
    // The return stands after the switch, without a default case, so that a compiler can warn
    // about a Figure left out while each path still returns a word.
    return kCurrencyPart;
}

// ---- The forms of the translated texts, in every language shipped ----------

// A text with one placeholder cut around it.
struct Around {
    QString head, tail;
};

// A text with a date and a month cut around them.
struct NoteForm {
    QString head, middle, tail;
};

// The cut-up forms against which translated texts are compared. A kind can have several entries,
// one for each distinct wording, and the parsers take the first that fits.
struct Forms {
    // The fixed text after "{period}" of each filing reason.
    std::vector<std::pair<NotFiled, QString>> not_filed_tails;
    // How a rate reason begins: the first 8 characters of each form.
    QStringList fx_starts;
    // Kept beside fx_starts because the start alone decides the kind, while the full form is
    // needed to get the currency out.
    std::vector<Around> fx_forms;
    std::vector<NoteForm> notes;
    // The reading's checks: the text around "{page}" (or the whole text).
    std::vector<std::pair<Kind, Around>> checks;
    // Forms without "{page}" are compared as a whole, which is why they are kept apart from
    // checks.
    std::vector<std::pair<Kind, QString>> whole_checks;
};

// A stored text is read the same whatever the language is now: the German
// form and every translation count, so a text stored before the language
// changed keeps what it is.
Forms make_forms() {
    Forms f;
    for (const auto& [why, german] : {std::pair{NotFiled::Closed, kClosedText}, std::pair{NotFiled::Unopened, kUnopenedText},
                                      std::pair{NotFiled::AlreadyThere, kAlreadyText}}) {
        for (const QString& form : tr_forms(QString::fromUtf8(german))) {
            // 8 is the length of "{period}". The German text for Closed leaves " ist abgeschlossen
            // – nicht automatisch verschoben".
            const QString tail = form.mid(form.indexOf(QLatin1String("{period}")) + 8);
            // Any text ends with an empty tail, so an empty one would make every text look like a
            // filing reason.
            if (!tail.isEmpty()) f.not_filed_tails.emplace_back(why, tail);
        }
    }
    for (const QString& form : tr_forms(QString::fromUtf8(kFxText))) {
        const qsizetype at = form.indexOf(QLatin1String("{cur}"));
        if (at < 0) continue;
        f.fx_forms.push_back({form.left(at), form.mid(at + 5)});
        // A three-letter filler stands in for the currency before the cut. "Kurs für XXX
        // eintragen" gives "Kurs für", which ends before the currency and so fits each one.
        const QString start = QString(form).replace(QLatin1String("{cur}"), QLatin1String("XXX")).left(8);
        if (!f.fx_starts.contains(start)) f.fx_starts << start;
    }
    for (const QString& form : tr_forms(QString::fromUtf8(kTakenInText))) {
        const qsizetype at_date = form.indexOf(QLatin1String("{date}"));
        const qsizetype at_month = form.indexOf(QLatin1String("{month}"));
        // The date has to come before the month, and a missing placeholder (-1) fails the same
        // test. The German form is cut into "Datum ", " ausserhalb " and " — manuell aufgenommen";
        // 6 and 7 are the lengths of "{date}" and "{month}".
        if (at_date < 0 || at_month < at_date + 6) continue;
        f.notes.push_back({form.left(at_date), form.mid(at_date + 6, at_month - at_date - 6), form.mid(at_month + 7)});
    }
    for (const auto& [kind, german] :
         {std::pair{Kind::CheckedInPart, kCheckedInPartText}, std::pair{Kind::TooCostly, kTooCostlyText},
          std::pair{Kind::PageUnread, kPageUnreadText},
          std::pair{Kind::TextInvisible, kInvisibleText}, std::pair{Kind::NameNotUtf8, kNameNotUtf8Text},
          std::pair{Kind::ReaderEnded, kTimeLimitOnPageText}}) {
        for (const QString& form : tr_forms(QString::fromUtf8(german))) {
            // Whether a form names a page is decided by its text, not by its kind, so a text moves
            // to the other list by itself when its placeholder is added or removed.
            const qsizetype at = form.indexOf(QLatin1String("{page}"));
            if (at < 0)
                f.whole_checks.emplace_back(kind, form);
            else
                f.checks.emplace_back(kind, Around{form.left(at), form.mid(at + 6)});
        }
    }
    return f;
}

const Forms& forms() {
    // Built at the first call and shared afterwards; C++ guarantees that the initialisation runs
    // once even with several threads. A change of language needs no rebuild, as the table covers
    // all languages.
    static const Forms f = make_forms();
    return f;
}

// "03/2026" as (year, month); nullopt for another text.
std::optional<Month> month_of(const QString& text) {
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    bool ok_month = false, ok_year = false;
    const int month = text.left(slash).toInt(&ok_month);
    const int year = text.mid(slash + 1).toInt(&ok_year);
    // Without a slash, left(-1) and mid(0) both give the whole text, so the slash is tested along
    // with the two conversions. The month's range is not checked: "13/2026" gives (2026, 13).
    if (slash < 0 || !ok_month || !ok_year) return std::nullopt;
    return Month{year, month};
}

// A day that fits the pattern but not the calendar, such as 31.02.2026, gives an invalid QDate.
QDate date_of(const QString& text) { return QDate::fromString(text, QStringLiteral("dd.MM.yyyy")); }

// The doubt forms: the opening words, the figure parts, the closing words.
bool read_doubt(const QString& text, Reason& r) {
    // Other reasons share this ending, for instance the one for Storno, so the ending alone proves
    // nothing; one of the two heads must fit as well. The cheap test just rules out most texts
    // early.
    if (!text.endsWith(kDoubtTail)) return false;
    for (const auto& [head, kind] : {std::pair{&kOcrHead, Kind::OcrDoubt}, std::pair{&kTextHead, Kind::Contradiction}}) {
        if (!text.startsWith(*head)) continue;
        r.kind = kind;
        const QString inner = text.mid(head->size(), text.size() - head->size() - kDoubtTail.size());
        // From "Texterkennung unsicher: Datum 03.03.2026, Währung EUR – bitte prüfen" this makes
        // the parts "Datum 03.03.2026" and "Währung EUR", which set doubted.date and
        // doubted.currency. An empty middle gives no parts but is still a doubt.
        r.parts = inner.split(kDoubtJoin, Qt::SkipEmptyParts);
        for (const QString& part : r.parts) {
            if (part.startsWith(kGrossPart)) r.doubted.gross = true;
            else if (part.startsWith(kDatePart)) r.doubted.date = true;
            else if (part.startsWith(kCurrencyPart)) r.doubted.currency = true;
        }
        return true;
    }
    return false;
}

bool read_reading(const QString& text, Reason& r) {
    // The reader's ending is tested first, and detail then loses it: "Fehler beim Lesen: Absturz –
    // Leseprozess beendet" leaves "Absturz". For a plain ReadError detail is the whole message.
    if (text.startsWith(kReadError)) {
        r.kind = text.endsWith(kEndedMark) ? Kind::ReaderEnded : Kind::ReadError;
        r.detail = text.mid(kReadError.size());
        if (r.kind == Kind::ReaderEnded) r.detail.chop(kEndedMark.size());
        return true;
    }
    if (text.startsWith(kReadFailureHead)) {
        r.kind = Kind::ReadFailure;
        // File, kind and message stay together in detail. They are not split at ": ", which may
        // also occur inside them.
        r.detail = text.mid(kReadFailureHead.size());
        return true;
    }
    if (text.startsWith(kSeveralHead) && text.endsWith(kSeveralTail)) {
        r.kind = Kind::Several;
        // A text between head and tail that is no number gives a count of 0; the kind is Several
        // all the same.
        r.count = text.mid(kSeveralHead.size(), text.size() - kSeveralHead.size() - kSeveralTail.size()).toInt();
        return true;
    }
    if (text == kEmpty) {
        r.kind = Kind::Empty;
        return true;
    }
    if (text.startsWith(kCrossHead) && text.endsWith(kCrossTail)) {
        r.kind = Kind::CrossMonth;
        // The project's label is handed over in period, the same field that NotFiled uses.
        r.period = text.mid(kCrossHead.size(), text.size() - kCrossHead.size() - kCrossTail.size());
        return true;
    }
    return false;
}

bool read_decision(const QString& text, Reason& r) {
    // The table holds pointers so that the strings are not copied; the constants live as long as
    // the program.
    static const std::pair<const QString*, Kind> fixed[] = {
        {&kNoDate, Kind::NoDate},         {&kNoVendor, Kind::NoVendor}, {&kVendorUnclear, Kind::VendorUnclear},
        {&kNoGross, Kind::NoGross},       {&kNoRate, Kind::NoRate},     {&kEstimatedRate, Kind::EstimatedRate},
        {&kCardStatement, Kind::CardStatement}, {&kStorno, Kind::Storno},
    };
    for (const auto& [words, kind] : fixed) {
        if (text != *words) continue;
        r.kind = kind;
        return true;
    }
    // The closing anchor keeps the longer taken-in note out, which in German begins just like this
    // reason. The year may have any number of digits, because date_outside() does not pad it.
    static const QRegularExpression outside(QStringLiteral(R"(^Datum (\d{2}\.\d{2}\.\d{4}) ausserhalb (\d{2}/\d+)$)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (text.startsWith(kDatePart)) {
        const QRegularExpressionMatch m = outside.match(text);
        // "Datum 28.02.2026 ausserhalb 03/2026 — manuell aufgenommen" leaves here unmatched, and
        // read() goes on until read_note() recognises it. Accepting it by its first word would
        // turn a note into a DateOutside.
        if (!m.hasMatch()) return false;
        r.kind = Kind::DateOutside;
        r.date = date_of(m.captured(1));
        r.month = month_of(m.captured(2));
        return true;
    }
    if (text.startsWith(kSplitsHead) && text.contains(kSplitsMiddle) && text.endsWith(QLatin1Char(')'))) {
        r.kind = Kind::SplitSum;
        return true;
    }
    for (const auto& [head, kind] : {std::pair{&kInvalidRateHead, Kind::InvalidSplitRate},
                                     std::pair{&kUnusualRateHead, Kind::UnusualRate}}) {
        // The rate itself is not read; the head and the closing percent sign settle the kind.
        if (!text.startsWith(*head) || !text.endsWith(QLatin1Char('%'))) continue;
        r.kind = kind;
        return true;
    }
    return false;
}

bool read_translated(const QString& text, Reason& r) {
    const Forms& f = forms();
    for (const auto& [why, tail] : f.not_filed_tails) {
        // The text must be longer than the tail, so period is never empty. "03/2026 ist
        // abgeschlossen – nicht automatisch verschoben" gives the period "03/2026" and
        // NotFiled::Closed.
        if (!text.endsWith(tail) || text.size() <= tail.size()) continue;
        r.kind = Kind::NotFiled;
        r.not_filed = why;
        r.period = text.left(text.size() - tail.size());
        return true;
    }
    for (const QString& start : f.fx_starts) {
        // The start is enough for FxRate. If no full form fits, the kind still holds and currency
        // keeps its default, so a caller must not rely on it being filled.
        if (!text.startsWith(start)) continue;
        r.kind = Kind::FxRate;
        for (const Around& form : f.fx_forms)
            if (text.size() > form.head.size() + form.tail.size() && text.startsWith(form.head) &&
                text.endsWith(form.tail)) {
                // "Kurs für EUR eintragen" with the head "Kurs für " and the tail " eintragen"
                // gives "EUR".
                r.currency = text.mid(form.head.size(), text.size() - form.head.size() - form.tail.size());
                break;
            }
        return true;
    }
    return false;
}

// The reading's checks of a page or a file, in any language shipped.
bool read_check(const QString& text, Reason& r) {
    const Forms& f = forms();
    for (const auto& [kind, whole] : f.whole_checks) {
        if (text != whole) continue;
        r.kind = kind;
        return true;
    }
    for (const auto& [kind, form] : f.checks) {
        // The length is tested first: it makes sure that head and tail do not overlap and that at
        // least one character is left for the page.
        if (text.size() <= form.head.size() + form.tail.size() || !text.startsWith(form.head) ||
            !text.endsWith(form.tail))
            continue;
        const QString page = text.mid(form.head.size(), text.size() - form.head.size() - form.tail.size());
        // Without this test a text with other words between head and tail would pass, and toInt()
        // would report page 0.
        if (!std::all_of(page.begin(), page.end(), [](QChar c) { return c.isDigit(); })) continue;
        r.kind = kind;
        r.count = page.toInt();
        return true;
    }
    return false;
}

// The note of a receipt taken into the month, in any language shipped.
bool read_note(const QString& text, Reason& r) {
    const Forms& f = forms();
    // Splits what lies between head and tail into day, connecting words and month. The connecting
    // words are captured freely and then compared with the form's own middle, so one pattern
    // serves all languages.
    static const QRegularExpression day_month(QStringLiteral("^(\\d{2}\\.\\d{2}\\.\\d{4})(.+)(\\d{2}/\\d{4})$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    for (const NoteForm& form : f.notes) {
        if (!text.endsWith(form.tail) || !text.startsWith(form.head)) continue;
        const QString inner = text.mid(form.head.size(), text.size() - form.head.size() - form.tail.size());
        const QRegularExpressionMatch m = day_month.match(inner);
        // The middle must belong to the same form as head and tail; words from two languages do
        // not make a note.
        if (!m.hasMatch() || m.captured(2) != form.middle) continue;
        r.kind = Kind::TakenIn;
        r.date = date_of(m.captured(1));
        r.month = month_of(m.captured(3));
        return true;
    }
    return false;
}

}  // namespace

// Findings from reading the file and the filing reasons answer true. A doubt does so just while a
// figure is left in parts. Everything else, among it FxRate, CrossMonth, ReadFailure and TakenIn,
// falls to the default, so a new Kind is not kept until it is listed here.
bool Reason::kept() const {
    switch (kind) {
    case Kind::Several:
    case Kind::Empty:
    case Kind::ReadError:
    case Kind::ReaderEnded:
    case Kind::CheckedInPart:
    case Kind::TooCostly:
    case Kind::PageUnread:
    case Kind::TextInvisible:
    case Kind::NameNotUtf8:
    case Kind::NotFiled: return true;
    case Kind::OcrDoubt:
    case Kind::Contradiction: return !parts.isEmpty();
    default: return false;
    }
}

// The order counts where texts resemble each other: the fixed German forms are tried before the
// translated ones. An empty or unknown text gives a default Reason, so callers can pass any
// string.
Reason read(const QString& text) {
    Reason r;
    if (text.isEmpty()) return r;
    if (read_doubt(text, r) || read_reading(text, r) || read_decision(text, r) || read_translated(text, r) ||
        read_check(text, r) || read_note(text, r))
        return r;
    return Reason{};
}

// ---- The status decision ---------------------------------------------------

QString date_outside(const QDate& date, Month month) {
    // Has to keep matching the pattern in read_decision(), for example "Datum 28.02.2026
    // ausserhalb 03/2026". It is not translated, unlike the note from taken_in_note().
    return QStringLiteral("Datum %1 ausserhalb %2/%3")
        .arg(day_text(date))
        .arg(month.second, 2, 10, QLatin1Char('0'))
        .arg(month.first);
}
QString no_date() { return kNoDate; }
QString no_vendor() { return kNoVendor; }
QString vendor_unclear() { return kVendorUnclear; }
QString no_gross() { return kNoGross; }
QString split_sum(double sum, double gross) { return kSplitsHead + money2(sum) + kSplitsMiddle + money2(gross) + QLatin1Char(')'); }
QString invalid_split_rate(double rate) { return kInvalidRateHead + float_repr_q(rate) + QLatin1Char('%'); }
QString no_rate() { return kNoRate; }
QString unusual_rate(double rate) { return kUnusualRateHead + float_repr_q(rate) + QLatin1Char('%'); }
QString estimated_rate() { return kEstimatedRate; }
QString card_statement() { return kCardStatement; }
QString storno() { return kStorno; }

// ---- Reading a file ---------------------------------------------------------

QString several(qsizetype count) { return kSeveralHead + QString::number(count) + kSeveralTail; }
QString empty_file() { return kEmpty; }
QString read_error(const QString& message) { return kReadError + message; }

QString ending_cause(ReaderEnding ending) {
    switch (ending) {
    case ReaderEnding::OutOfMemory: return QStringLiteral("Speicher erschöpft");
    case ReaderEnding::TimeLimit: return QStringLiteral("Zeitlimit überschritten");
    // A file over its own budget ends as a page over its limit does.
    case ReaderEnding::FileTimeLimit: return QStringLiteral("Zeitlimit überschritten");
    case ReaderEnding::Crash: break;
    }
    // Also the answer for a value outside the enumeration.
    return QStringLiteral("Absturz");
}

// Lacks the opening "Fehler beim Lesen: "; reader_ended() adds it through read_error(), and only
// with it does the text read back as ReaderEnded.
QString ended_message(ReaderEnding ending) { return ending_cause(ending) + kEndedMark; }
QString reader_ended(ReaderEnding ending, int page) {
    const bool time_limit = ending == ReaderEnding::TimeLimit || ending == ReaderEnding::FileTimeLimit;
    // The page is named for time limits alone, and a page of 0 or less counts as unknown. Running
    // out of memory on page 3 gives "Fehler beim Lesen: Speicher erschöpft – Leseprozess beendet",
    // without the page.
    if (time_limit && page > 0) return belvaro::tr(kTimeLimitOnPageText, {{"page", page}});
    return read_error(ended_message(ending));
}

QString read_failure(const QString& file, const QString& kind, const QString& message) {
    // The three values are filled in with one call, so a "%1" or "%2" inside a file name or
    // message is left as it is. Chained calls would replace it.
    return kReadFailureHead + QStringLiteral("%1: %2: %3").arg(file, kind, message);
}

QString cross_month(const QString& label) { return kCrossHead + label + kCrossTail; }

// Written in the language of the moment; read_check() finds kind and page again after the language
// has changed.
QString checked_in_part(int page) { return belvaro::tr(kCheckedInPartText, {{"page", page}}); }
QString too_costly(int page) { return belvaro::tr(kTooCostlyText, {{"page", page}}); }
QString page_unread(int page) { return belvaro::tr(kPageUnreadText, {{"page", page}}); }
QString text_invisible() { return belvaro::tr(kInvisibleText); }
QString name_not_utf8() { return belvaro::tr(kNameNotUtf8Text); }

// An absent value, or an empty currency, means that the figure is not doubted. With nothing
// doubted the result is an empty string, which read() treats as no reason, so callers should test
// for it before storing.
QString doubt(bool read_by_ocr, std::optional<double> gross, std::optional<QDate> date, const QString& currency) {
    QStringList parts;
    if (gross) parts << kGrossPart + money2(*gross);
    if (date) parts << kDatePart + day_text(*date);
    if (!currency.isEmpty()) parts << kCurrencyPart + currency;
    if (parts.isEmpty()) return {};
    return (read_by_ocr ? kOcrHead : kTextHead) + parts.join(kDoubtJoin) + kDoubtTail;
}

// Takes one figure out of a doubt once it is decided. Settling the date in "Datum 03.03.2026,
// Währung EUR" leaves the currency under the same head; settling the currency too gives nullopt,
// which means the reason is to be dropped. A text that is no doubt, or has no parts, comes back
// unchanged.
std::optional<QString> settled(const QString& reason, Figure figure) {
    Reason r;
    if (!read_doubt(reason, r) || r.parts.isEmpty()) return reason;
    const QString& word = part_word(figure);
    r.parts.removeIf([&](const QString& part) { return part.startsWith(word); });
    if (r.parts.isEmpty()) return std::nullopt;
    return (r.kind == Kind::OcrDoubt ? kOcrHead : kTextHead) + r.parts.join(kDoubtJoin) + kDoubtTail;
}

// ---- Filing and exchange rates ----------------------------------------------

QString not_filed(NotFiled why, const QString& period) {
    // AlreadyThere is the remaining case. A further NotFiled value needs a text here and an entry
    // in make_forms(), or it would be written with the wrong words and not read back.
    const char* text = why == NotFiled::Closed ? kClosedText : why == NotFiled::Unopened ? kUnopenedText : kAlreadyText;
    return belvaro::tr(QString::fromUtf8(text), {{"period", period}});
}

QString fx_rate(const QString& currency) { return belvaro::tr(kFxText, {{"cur", currency}}); }

QStringList without_rate_reasons(const QStringList& reasons, const QString& currency) {
    // The start is taken from the text in the present language and compared over eight characters.
    // In German that is "Kurs für", before the currency, so rate reasons for other currencies are
    // removed as well.
    const QString start = fx_rate(currency).left(8);
    QStringList kept;
    for (const QString& r : reasons)
        if (!r.startsWith(start)) kept.append(r);
    return kept;
}

QStringList without_currency_reasons(const QStringList& reasons, const QString& currency) {
    QStringList kept;
    for (const QString& r : reasons)
        if (!r.contains(currency) || read(r).doubted.any()) kept.append(r);
    return kept;
}

// ---- Taking a receipt into the month ------------------------------------------

QString taken_in_note(const QDate& date, Month month) {
    return belvaro::tr(kTakenInText, {{"date", day_text(date)}, {"month", month_text(month)}});
}

bool is_taken_in_note(const QString& warning, const std::optional<QDate>& date) {
    // Asked of every warning of a month at each recomputation: the note's forms only.
    Reason r;
    // Without a date any taken-in note counts, whatever day it names. Calling read_note() directly
    // spares the other parsers.
    return read_note(warning, r) && (!date || r.date == *date);
}

bool notes_taken_in(const QStringList& warnings, const QDate& date, Month month) {
    return std::any_of(warnings.begin(), warnings.end(), [&](const QString& w) {
        Reason r;
        // Day and month must both agree, so a note from an earlier date or for another month does
        // not count. An empty list gives false.
        return read_note(w, r) && r.date == date && r.month == month;
    });
}

QString taking_in_ended(const QString& file, bool other_month) {
    return other_month
               ? belvaro::tr("Neues Datum: {file} ist nicht mehr manuell aufgenommen und wieder «Anderer Monat»",
                             {{"file", file}})
               : belvaro::tr("Neues Datum: {file} ist nicht mehr manuell aufgenommen, sondern ein Beleg dieses Monats",
                             {{"file", file}});
}

QString no_longer_ok(const QString& file, const QStringList& reasons) {
    // The reasons are inserted as they stand, in whatever language they were written, and joined
    // by a dot that sets them apart from the commas within a doubt.
    return belvaro::tr("{file} ist nicht mehr «OK»: {reasons}",
                       {{"file", file}, {"reasons", reasons.join(QStringLiteral(" · "))}});
}

// ---- Warnings -----------------------------------------------------------------

QString high_gross(double gross, const QString& category) {
    // The parsers above have no pattern for this text or the warnings below, so these are for
    // display and their wording can change without affecting read().
    return QStringLiteral("Brutto %1 ungewöhnlich hoch für %2").arg(money2(gross), category);
}

QString very_high_gross(double gross) { return QStringLiteral("Brutto %1 sehr hoch — bitte prüfen").arg(money2(gross)); }

QString possible_duplicate(const QString& other_file) {
    return QStringLiteral("Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie '%1'").arg(other_file);
}

QString foreign_currency(const QString& currency, double rate, double booked_gross) {
    // The rate goes through general_text() because two decimals would lose digits: 0.9534 stays
    // "0.9534", while the booked amount is rounded to two.
    return QStringLiteral("Fremdwährung %1, Kurs %2 → %3 in Grundwährung")
        .arg(currency, general_text(rate), money2(booked_gross));
}

QString split_sum_warning(double sum, double gross) {
    // Begins with "Splits-Summe" and not with kSplitsHead, so read() does not take this warning
    // for the SplitSum reason.
    return QStringLiteral("Splits-Summe %1 ≠ Brutto %2").arg(money2(sum), money2(gross));
}

}  // namespace belvaro::reasons
