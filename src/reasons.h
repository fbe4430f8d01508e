#pragma once
// The texts of review reasons and warnings, built and read in this one place.
//
// A receipt stores its reasons and warnings as the texts built here: German,
// and in the interface language where the text asks the user for something
// (an exchange rate, a month that could not take the receipt, the note of a
// receipt taken into the month). A stored text is never translated or
// rewritten afterwards; the pane shows it as stored, and it is read the same
// in every interface language, whichever it was written in. Whatever the program
// needs to know of a stored text (what kind of reason it is, which figures it
// doubts, which month it names) it asks `read`, and no other code matches
// the words of a reason.
//
// Depends on the translation function and the money texts only, so every
// layer, the recognisers included, can build its texts here.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace belvaro::reasons {

using Month = std::pair<int, int>;  // (year, month 1-12)

enum class Kind {
    Other,  // none of these: a VAT note of recognition, a text written by hand

    // The status decision gives these again at every decision.
    DateOutside,       // "Datum 28.02.2026 ausserhalb 03/2026"
    NoDate,            // "Datum nicht erkannt"
    NoVendor,          // "Vendor nicht erkannt"
    VendorUnclear,     // "Vendor unklar"
    NoGross,           // "Brutto-Betrag nicht erkannt"
    SplitSum,          // "MWST-Splits (60.00) ≠ Brutto (100.00)"
    InvalidSplitRate,  // "Ungültiger MWST-Satz 7.7%"
    NoRate,            // "MWST-Satz nicht erkannt"
    UnusualRate,       // "Ungewöhnlicher MWST-Satz 7.7%"
    EstimatedRate,     // "MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen"
    CardStatement,     // "Kreditkarten-Abrechnung — bitte prüfen"
    Storno,            // "Storno-Beleg – bitte prüfen"

    // Reading a file gives these once; the decision cannot give them again.
    Several,        // "Mehrere Belege (2) in einer PDF"
    Empty,          // "PDF leer oder nicht lesbar"
    ReadError,      // "Fehler beim Lesen: …"
    ReaderEnded,    // "Fehler beim Lesen: Absturz – Leseprozess beendet" (and the other endings)
    ReadFailure,    // "Lesen von a.pdf: std::bad_alloc: …" (the reading thread's own failure)
    CrossMonth,     // "Beleg bereits in Projekt 'März 2026' verwendet"
    OcrDoubt,       // "Texterkennung unsicher: Brutto 8.55, Datum 13.04.2020, Währung GBP – bitte prüfen"
    Contradiction,  // "Beleg widerspricht sich: …", the same figures for a text layer
    // The reading's own checks of a page or a file, in the interface language.
    CheckedInPart,  // "Seite 2 konnte nicht vollständig geprüft werden – bitte prüfen"
    TooCostly,      // "Seite 2 zu aufwendig zum Lesen – bitte prüfen"
    PageUnread,     // "Seite 2 konnte nicht gelesen werden – bitte prüfen"
    TextInvisible,  // "Text auf dem Beleg nicht sichtbar – bitte prüfen"
    NameNotUtf8,    // "Dateiname ist kein gültiges UTF-8 – bitte umbenennen und neu hinzufügen"

    // Filing and exchange rates, in the interface language.
    NotFiled,  // "März 2026 ist abgeschlossen – nicht automatisch verschoben" (and the other causes)
    FxRate,    // "Kurs für EUR eintragen"

    // A warning: the note of a receipt taken into the month.
    TakenIn,  // "Datum 28.10.2026 ausserhalb 11/2026 — manuell aufgenommen"
};

// Why a receipt of another month stays in the open one: its month is closed,
// could not be opened, or holds the same file already.
enum class NotFiled { Closed, Unopened, AlreadyThere };
// Why a reader ended in the middle of a file.
enum class ReaderEnding { Crash, OutOfMemory, TimeLimit, FileTimeLimit };
// A figure of a receipt a doubt can name.
enum class Figure { Gross, Date, Currency };

struct Figures {
    bool gross = false;
    bool date = false;
    bool currency = false;
    bool any() const { return gross || date || currency; }
    bool operator==(const Figures&) const = default;
};

// What a stored text is.
struct Reason {
    Kind kind = Kind::Other;
    // OcrDoubt, Contradiction: the figures named in doubt, and the parts as
    // written ("Brutto 8.55", "Währung CZK?"), in their order.
    Figures doubted;
    QStringList parts;
    // DateOutside, TakenIn: the receipt's date (invalid when the text names
    // no real day) and the month named.
    std::optional<QDate> date;
    std::optional<Month> month;
    // NotFiled: why and the month named (as written); CrossMonth: the label.
    NotFiled not_filed = NotFiled::Closed;
    QString period;
    // FxRate: the code, when the whole text stands in one of the languages
    // shipped; "" otherwise.
    QString currency;
    // Several: the number of receipts in the file; CheckedInPart, TooCostly,
    // PageUnread: the page.
    int count = 0;
    // ReadError, ReaderEnded, ReadFailure: what follows the fixed words.
    QString detail;

    // A reason of reading or filing that the status decision cannot give
    // again: several receipts in one file, an empty or unreadable file, a
    // month that could not take the receipt, a doubtful reading, a page or a
    // file reading could not look at in full.
    bool kept() const;
};

// What `text` is. The texts built through the translation (the rate, the
// filing, the reading's checks and the taken-in texts) count in German and in
// every translation shipped, whatever the interface language is now.
Reason read(const QString& text);

// ---- The status decision ---------------------------------------------------
QString date_outside(const QDate& date, Month month);
QString no_date();
QString no_vendor();
QString vendor_unclear();
QString no_gross();
QString split_sum(double sum, double gross);
QString invalid_split_rate(double rate);
QString no_rate();
QString unusual_rate(double rate);
QString estimated_rate();
QString card_statement();
QString storno();

// ---- Reading a file ---------------------------------------------------------
QString several(qsizetype count);
QString empty_file();
// "Fehler beim Lesen: " followed by `message`.
QString read_error(const QString& message);
// The reason of a file whose reader ended: read_error of the cause and the
// mark that the reader ended (`ended_message`); `ending_cause` is the cause
// alone, for the log. A time limit (of a page or of the file) passed on
// `page` (counted from 1) names that page, in the interface language:
// "Fehler beim Lesen: Zeitlimit überschritten auf Seite 2 – Leseprozess
// beendet"; 0: no page had begun.
QString reader_ended(ReaderEnding ending, int page = 0);
QString ended_message(ReaderEnding ending);
QString ending_cause(ReaderEnding ending);
// The reading thread's own failure on `file`: the kind of error and its message.
QString read_failure(const QString& file, const QString& kind, const QString& message);
QString cross_month(const QString& label);
// What reading could not look at in full (interface language): a page whose
// drawing was checked only in part, a page too costly to render, a page the
// PDF library counts but cannot give, text drawn so that the receipt shows
// none, a file name that is no valid UTF-8.
QString checked_in_part(int page);
QString too_costly(int page);
QString page_unread(int page);
QString text_invisible();
QString name_not_utf8();
// A doubtful reading (`read_by_ocr`) or a text layer that contradicts itself,
// naming the figures given: the gross with two decimals, the date as
// DD.MM.YYYY, the currency as `currency` names it ("" for none); "" when none
// is given.
QString doubt(bool read_by_ocr, std::optional<double> gross, std::optional<QDate> date, const QString& currency);
// `reason` after an edit of `figure`: a doubt without the part of that
// figure, nullopt when no part is left; any other text unchanged.
std::optional<QString> settled(const QString& reason, Figure figure);

// ---- Filing and exchange rates (interface language) ------------------------
QString not_filed(NotFiled why, const QString& period);
// "Kurs für {cur} eintragen".
QString fx_rate(const QString& currency);
// `reasons` without those that begin with the first 8 characters of
// fx_rate(currency), as applying the exchange-rate settings takes them away:
// the rate reasons of every currency in the interface language (one stored
// in another language stays), and any other text beginning alike.
QStringList without_rate_reasons(const QStringList& reasons, const QString& currency);
// `reasons` without those that contain the code `currency` (a case-sensitive
// part of the text), as a rate typed for the receipt takes them away; a doubt
// naming a figure stays, since a typed rate confirms no figure.
QStringList without_currency_reasons(const QStringList& reasons, const QString& currency);

// ---- Taking a receipt into the month ------------------------------------------
// "Datum 28.10.2026 ausserhalb 11/2026 — manuell aufgenommen", in the
// interface language.
QString taken_in_note(const QDate& date, Month month);
// True for such a note of `date` (of any month; of any date when none is
// given), in any language shipped.
bool is_taken_in_note(const QString& warning, const std::optional<QDate>& date = std::nullopt);
// True when `warnings` hold the note of `date` and `month`, in any language
// shipped.
bool notes_taken_in(const QStringList& warnings, const QDate& date, Month month);
// What the status line says when a new date ended the taking-in: the receipt
// `file` is back in another month (`other_month`) or one of this month.
QString taking_in_ended(const QString& file, bool other_month);
// What the status line says of a receipt taken in that is no longer ok.
QString no_longer_ok(const QString& file, const QStringList& reasons);

// ---- Warnings (German) ----------------------------------------------------
QString high_gross(double gross, const QString& category);
QString very_high_gross(double gross);
QString possible_duplicate(const QString& other_file);
QString foreign_currency(const QString& currency, double rate, double booked_gross);
QString split_sum_warning(double sum, double gross);

}  // namespace belvaro::reasons
