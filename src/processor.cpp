#include "processor.h"

#include "config.h"
#include "files.h"
#include "fx.h"
#include "i18n.h"
#include "extractor/vendor.h"
#include "money.h"
#include "text/pytext.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>

namespace belvaro::processor {

namespace {

QString money2(double x) { return fixed_text_q(x, 2); }
QString rate_text(double r) { return float_repr_q(r); }

// printf's %g: six significant digits, trailing zeros dropped.
QString general_text(double x) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 6);
    return QString::fromLatin1(buf, res.ptr - buf);
}

bool is_valid_rate(double r, const std::vector<double>& rates) {
    return std::find(rates.begin(), rates.end(), r) != rates.end();
}

double split_sum(const std::vector<VatPart>& splits) {
    double sum = 0.0;
    for (const auto& s : splits) sum += s.amount;
    return sum;
}

EntryPtr bare_entry(const QString& path, const QString& hash, const QString& vendor, const QString& reason) {
    auto e = std::make_shared<ReceiptEntry>(path);
    e->source_filename = QFileInfo(path).fileName();
    e->file_hash = hash;
    e->vendor = vendor;
    e->status = QString(Status::NEEDS_REVIEW);
    e->review_reasons = {reason};
    return e;
}

QString failure_text(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        return what.isEmpty() ? QStringLiteral("unbekannter Fehler") : what;
    } catch (...) {
        return QStringLiteral("unbekannter Fehler");
    }
}

bool keeps_its_status(const QString& status) {
    return status == Status::EXCLUDED || status == Status::DUPLICATE || status == Status::CROSS_MONTH_DUPE;
}

}  // namespace

EntryPtr receipt_to_entry(const extractor::Receipt& rec, const QString& source_path, const QString& file_hash) {
    auto e = std::make_shared<ReceiptEntry>(source_path);
    e->source_filename = QFileInfo(source_path).fileName();
    e->file_hash = file_hash;
    e->vendor = rec.vendor;
    e->brutto = rec.brutto;
    e->mwst_rate = rec.mwst_rate;
    e->splits = rec.splits;
    e->category = rec.category.isEmpty() ? QStringLiteral("Andere") : rec.category;
    e->note = rec.note;
    e->raw_text = text::cp_left(rec.raw_text, 2000);
    e->vat_source = rec.vat_source;
    e->currency = rec.currency;
    e->vat_note = rec.vat_note;
    if (rec.date) e->set_date(LocalTime{rec.date->date, rec.date->time});
    return e;
}

namespace {

// The status decision; `taken_in`: the user put the receipt into the month
// although it is dated elsewhere, so its date sends it nowhere.
std::pair<QString, QStringList> decide(const ReceiptEntry& entry, TargetMonth target_month, bool taken_in) {
    const auto settings = recognition_settings();
    const std::vector<double>& rates = settings->mwst_rates;
    const auto [year, month] = target_month;
    // A cancellation is never ok on its own: booked as it stands it would be
    // a positive expense. The test reads the stored receipt text, so the
    // reason comes back at every re-classification.
    const bool storno = extractor::is_storno(entry.raw_text);
    QStringList reasons;

    const auto date = entry.date();
    if (date && !taken_in && (date->date.year() != year || date->date.month() != month)) {
        reasons << QStringLiteral("Datum %1 ausserhalb %2/%3")
                       .arg(date->date.toString(QStringLiteral("dd.MM.yyyy")))
                       .arg(month, 2, 10, QLatin1Char('0'))
                       .arg(year);
        if (storno) reasons << STORNO_REASON;
        return {QString(Status::OTHER_MONTH), reasons};
    }
    if (!date) reasons << QStringLiteral("Datum nicht erkannt");

    if (entry.vendor.isEmpty() || PLACEHOLDER_VENDORS.contains(entry.vendor))
        reasons << QStringLiteral("Vendor nicht erkannt");
    else if (text::cp_len(entry.vendor) < 3)
        reasons << QStringLiteral("Vendor unklar");

    if (entry.brutto <= 0) reasons << QStringLiteral("Brutto-Betrag nicht erkannt");

    if (!entry.splits.empty()) {
        const double sum = split_sum(entry.splits);
        if (std::abs(sum - entry.brutto) > 0.05)
            reasons << QStringLiteral("MWST-Splits (%1) ≠ Brutto (%2)").arg(money2(sum), money2(entry.brutto));
        for (const auto& s : entry.splits) {
            if (!is_valid_rate(s.rate, rates)) {
                reasons << QStringLiteral("Ungültiger MWST-Satz %1%").arg(rate_text(s.rate));
                break;
            }
        }
    } else if (entry.mwst_rate < 0) {
        reasons << QStringLiteral("MWST-Satz nicht erkannt");
    } else if (!is_valid_rate(entry.mwst_rate, rates)) {
        reasons << QStringLiteral("Ungewöhnlicher MWST-Satz %1%").arg(rate_text(entry.mwst_rate));
    }

    if (!entry.user_edited) {
        if (!entry.vat_note.isEmpty()) {
            reasons << entry.vat_note;
        } else if (entry.splits.empty() && entry.mwst_rate > 0 && entry.currency.isEmpty()) {
            // Without configured rates there is no highest one: a vendor's
            // rate then counts as an estimate like any other.
            const bool below_highest =
                rates.empty() || entry.mwst_rate < *std::max_element(rates.begin(), rates.end());
            if (entry.vat_source == QLatin1StringView("guess") ||
                (entry.vat_source == QLatin1StringView("vendor") && below_highest))
                reasons << QStringLiteral("MWST-Satz nicht auf dem Beleg gefunden (geschätzt) – bitte prüfen");
        }
    }

    // The receipt text counts too: a statement listing a known vendor's
    // booking carries that vendor's name.
    if (entry.vendor.contains(extractor::CARD_STATEMENT_WORD) ||
        extractor::card_statement_rule_matched(entry.raw_text, *settings))
        reasons << QStringLiteral("Kreditkarten-Abrechnung — bitte prüfen");
    if (storno) reasons << STORNO_REASON;

    if (reasons.isEmpty()) return {QString(Status::OK), {}};
    return {QString(Status::NEEDS_REVIEW), reasons};
}

bool outside(const QDate& date, TargetMonth month) {
    return date.year() != month.first || date.month() != month.second;
}

// Adds the note that `entry`, dated `date`, was taken into `month`, unless
// it carries one already, in whichever language it was written.
void note_taken_in(ReceiptEntry& entry, const QDate& date, TargetMonth month) {
    const bool noted = std::any_of(entry.warnings.begin(), entry.warnings.end(),
                                   [&](const QString& w) { return is_taken_in_note(w, date); });
    if (!noted) entry.warnings << taken_in_note(date, month);
}

}  // namespace

std::pair<QString, QStringList> classify(const ReceiptEntry& entry, TargetMonth target_month) {
    return decide(entry, target_month, false);
}

void reclassify(ReceiptEntry& entry, TargetMonth target_month, const std::vector<EntryPtr>& all_entries) {
    // A receipt booked in another month stays marked until the user decides:
    // turned ok here it would be booked twice.
    const bool taken_in = is_taken_in(entry, target_month);
    if (!keeps_its_status(entry.status)) {
        auto [status, reasons] = decide(entry, target_month, taken_in);
        bool date_in_doubt = false;
        bool kept = false;
        for (const QString& reason : entry.review_reasons) {
            if (!is_kept_reason(reason) || reasons.contains(reason)) continue;
            // Why it was not filed elsewhere: answered by taking it in.
            if (taken_in && is_not_filed_reason(reason)) continue;
            reasons << reason;
            kept = true;
            date_in_doubt = date_in_doubt || ocr_doubt_of(reason).date;
        }
        if (kept && (status == Status::OK || (status == Status::OTHER_MONTH && date_in_doubt)))
            status = QString(Status::NEEDS_REVIEW);
        entry.status = std::move(status);
        entry.review_reasons = std::move(reasons);
    }
    entry.warnings = plausibility_warnings(entry, all_entries);
    // Also for a file whose note a whole recomputation of earlier builds dropped.
    if (const auto date = entry.date(); taken_in && date && outside(date->date, target_month))
        note_taken_in(entry, date->date, target_month);
}

namespace {

const QString kSeveralPrefix = QStringLiteral("Mehrere Belege (");
const QString kSeveralSuffix = QStringLiteral(") in einer PDF");
const QString kEmptyReason = QStringLiteral("PDF leer oder nicht lesbar");
const QString kErrorPrefix = QStringLiteral("Fehler beim Lesen: ");
const QString kOcrPrefix = QStringLiteral("Texterkennung unsicher: ");
const QString kOcrSuffix = QStringLiteral(" – bitte prüfen");
const QString kOcrGross = QStringLiteral("Brutto ");
const QString kOcrDate = QStringLiteral("Datum ");
const QString kOcrCurrency = QStringLiteral("Währung ");

const char* const kClosedText = "{period} ist abgeschlossen – nicht automatisch verschoben";
const char* const kUnopenedText = "{period} konnte nicht geöffnet werden – nicht automatisch verschoben";
const char* const kAlreadyText = "{period} enthält diesen Beleg schon – nicht automatisch verschoben";
const char* const kTakenInText = "Datum {date} ausserhalb {month} — manuell aufgenommen";
const char* const kCheckedInPartText = "Seite {page} konnte nicht vollständig geprüft werden – bitte prüfen";
const char* const kTooCostlyText = "Seite {page} zu aufwendig zum Lesen – bitte prüfen";
const char* const kInvisibleText = "Text auf dem Beleg nicht sichtbar – bitte prüfen";
const char* const kNameNotUtf8Text = "Dateiname ist kein gültiges UTF-8 – bitte umbenennen und neu hinzufügen";

QString day_text(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QString month_text(TargetMonth month) {
    return QStringLiteral("%1/%2").arg(month.second, 2, 10, QLatin1Char('0')).arg(month.first);
}

const QString kTextPrefix = QStringLiteral("Beleg widerspricht sich: ");

// A doubt reason cut into its opening words and its figures ("Brutto 8.55",
// ...): OCR's or the receipt's own contradictions; no figures for another text.
struct DoubtParts {
    const QString* prefix = nullptr;
    QStringList figures;
};

DoubtParts doubt_parts(const QString& reason) {
    if (!reason.endsWith(kOcrSuffix)) return {};
    for (const QString* prefix : {&kOcrPrefix, &kTextPrefix}) {
        if (!reason.startsWith(*prefix)) continue;
        const QString inner = reason.mid(prefix->size(), reason.size() - prefix->size() - kOcrSuffix.size());
        return {prefix, inner.split(QStringLiteral(", "), Qt::SkipEmptyParts)};
    }
    return {};
}

// The fixed text after "{period}" of a filing reason, in German and as translated.
bool ends_like(const QString& reason, const char* german) {
    const QString source = QString::fromUtf8(german);
    const QString translated = belvaro::tr(source);
    for (const QString& form : {source, translated}) {
        const QString tail = form.mid(form.indexOf(QLatin1String("{period}")) + 8);
        if (!tail.isEmpty() && reason.endsWith(tail) && reason.size() > tail.size()) return true;
    }
    return false;
}

// True when `reason` is `german` with a page number for "{page}", in German
// or as translated; without the placeholder, the text itself.
bool page_form(const QString& reason, const char* german) {
    const QString source = QString::fromUtf8(german);
    for (const QString& form : {source, belvaro::tr(source)}) {
        const qsizetype at = form.indexOf(QLatin1String("{page}"));
        if (at < 0) {
            if (reason == form) return true;
            continue;
        }
        const QString head = form.left(at), tail = form.mid(at + 6);
        if (reason.size() <= head.size() + tail.size() || !reason.startsWith(head) || !reason.endsWith(tail)) continue;
        const QStringView page = QStringView(reason).mid(head.size(), reason.size() - head.size() - tail.size());
        if (std::all_of(page.begin(), page.end(), [](QChar c) { return c.isDigit(); })) return true;
    }
    return false;
}

bool is_reading_limit_reason(const QString& reason) {
    return page_form(reason, kCheckedInPartText) || page_form(reason, kTooCostlyText) ||
           page_form(reason, kInvisibleText) || page_form(reason, kNameNotUtf8Text);
}

}  // namespace

QStringList reading_limit_reasons(const extractor::Receipt& rec) {
    QStringList out;
    for (const int page : rec.pages_checked_in_part) out << belvaro::tr(kCheckedInPartText, {{"page", page}});
    for (const int page : rec.pages_too_costly) out << belvaro::tr(kTooCostlyText, {{"page", page}});
    if (rec.text_invisible) out << belvaro::tr(kInvisibleText);
    return out;
}

EntryPtr undecodable_name_entry(const QString& path) {
    if (!is_undecodable_path(path)) return nullptr;
    return bare_entry(path, {}, QStringLiteral("(Fehler)"), belvaro::tr(kNameNotUtf8Text));
}

QString not_filed_reason(NotFiled why, const QString& period) {
    const char* text = why == NotFiled::Closed ? kClosedText : why == NotFiled::Unopened ? kUnopenedText : kAlreadyText;
    return belvaro::tr(QString::fromUtf8(text), {{"period", period}});
}

bool is_not_filed_reason(const QString& reason) {
    return ends_like(reason, kClosedText) || ends_like(reason, kUnopenedText) || ends_like(reason, kAlreadyText);
}

QString taken_in_note(const QDate& date, TargetMonth month) {
    return belvaro::tr(kTakenInText, {{"date", day_text(date)}, {"month", month_text(month)}});
}

namespace {

// The fixed parts of the note around its date and month, in German and as translated.
struct NoteForm {
    QString head, middle, tail;
};

const std::vector<NoteForm>& note_forms() {
    // The language is set once per run; a test that switches it gets the forms anew.
    thread_local QString language;
    thread_local std::vector<NoteForm> forms;
    const QString now = get_language();
    if (forms.empty() || language != now) {
        language = now;
        forms.clear();
        const QString source = QString::fromUtf8(kTakenInText);
        for (const QString& form : {source, belvaro::tr(source)}) {
            const qsizetype at_date = form.indexOf(QLatin1String("{date}"));
            const qsizetype at_month = form.indexOf(QLatin1String("{month}"));
            if (at_date < 0 || at_month < at_date + 6) continue;
            forms.push_back({form.left(at_date), form.mid(at_date + 6, at_month - at_date - 6), form.mid(at_month + 7)});
        }
    }
    return forms;
}

}  // namespace

bool is_taken_in_note(const QString& warning, const std::optional<QDate>& date) {
    static const QRegularExpression day_month(QStringLiteral("^(\\d{2}\\.\\d{2}\\.\\d{4})(.+)(\\d{2}/\\d{4})$"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    for (const NoteForm& form : note_forms()) {
        if (!warning.endsWith(form.tail) || !warning.startsWith(form.head)) continue;
        const QString inner = warning.mid(form.head.size(), warning.size() - form.head.size() - form.tail.size());
        const QRegularExpressionMatch m = day_month.match(inner);
        if (!m.hasMatch() || m.captured(2) != form.middle) continue;
        if (!date || m.captured(1) == day_text(*date)) return true;
    }
    return false;
}

bool is_taken_in(const ReceiptEntry& entry, TargetMonth month) {
    // Recognition and re-decision never leave a reason beside "ok".
    if (entry.status == Status::OK && !entry.review_reasons.isEmpty()) return true;
    const auto date = entry.date();
    if (!date || !outside(date->date, month)) return false;
    if (entry.status == Status::OK) return true;
    if (entry.status != Status::NEEDS_REVIEW) return false;
    const QString note = taken_in_note(date->date, month);
    const QString german = QString::fromUtf8(kTakenInText)
                               .replace(QLatin1String("{date}"), day_text(date->date))
                               .replace(QLatin1String("{month}"), month_text(month));
    return entry.warnings.contains(note) || entry.warnings.contains(german);
}

void take_in(ReceiptEntry& entry, TargetMonth month) {
    entry.status = QString(Status::OK);
    const auto date = entry.date();
    if (!date || !outside(date->date, month)) return;
    note_taken_in(entry, date->date, month);
}

bool is_kept_reason(const QString& reason) {
    if (reason.startsWith(kSeveralPrefix) && reason.endsWith(kSeveralSuffix)) return true;
    if (reason == kEmptyReason || reason.startsWith(kErrorPrefix)) return true;
    return is_not_filed_reason(reason) || is_reading_limit_reason(reason) || !doubt_parts(reason).figures.isEmpty();
}

QString ocr_doubt_reason(const extractor::OcrDoubt& doubt, double brutto, const std::optional<QDate>& date,
                         const QString& currency, const QString& base_currency, bool read_by_ocr,
                         const QStringList& named_currencies) {
    // The currency booked: the one recognised, else the base currency.
    const QString booked = currency.isEmpty() ? base_currency : currency;
    const auto other = std::find_if(named_currencies.begin(), named_currencies.end(),
                                    [&](const QString& code) { return code != booked; });
    const bool currency_doubt = doubt.currency || (currency.isEmpty() && other != named_currencies.end());
    QStringList parts;
    if (doubt.brutto) parts << kOcrGross + money2(brutto);
    if (doubt.date && date) parts << kOcrDate + date->toString(QStringLiteral("dd.MM.yyyy"));
    if (currency_doubt && !booked.isEmpty()) {
        // A currency recognition does not know is named by the code the receipt gives.
        const auto unknown = std::find_if(named_currencies.begin(), named_currencies.end(),
                                          [&](const QString& code) {
                                              return code != booked && !extractor::is_recognised_currency(code);
                                          });
        parts << (unknown != named_currencies.end() ? kOcrCurrency + *unknown + QLatin1Char('?')
                                                          : kOcrCurrency + booked);
    }
    if (parts.isEmpty()) return {};
    return (read_by_ocr ? kOcrPrefix : kTextPrefix) + parts.join(QStringLiteral(", ")) + kOcrSuffix;
}

extractor::OcrDoubt ocr_doubt_of(const QString& reason) {
    extractor::OcrDoubt doubt;
    for (const QString& part : doubt_parts(reason).figures) {
        if (part.startsWith(kOcrGross)) doubt.brutto = true;
        else if (part.startsWith(kOcrDate)) doubt.date = true;
        else if (part.startsWith(kOcrCurrency)) doubt.currency = true;
    }
    return doubt;
}

void settle_doubts(ReceiptEntry& entry, EditedField field) {
    const QString* figure = field == EditedField::Gross      ? &kOcrGross
                            : field == EditedField::Date     ? &kOcrDate
                            : field == EditedField::Currency ? &kOcrCurrency
                                                             : nullptr;
    if (!figure) return;
    QStringList out;
    for (const QString& reason : entry.review_reasons) {
        if (field == EditedField::Date && is_not_filed_reason(reason)) continue;
        DoubtParts parts = doubt_parts(reason);
        if (parts.figures.isEmpty()) {
            out << reason;
            continue;
        }
        parts.figures.removeIf([&](const QString& part) { return part.startsWith(*figure); });
        if (!parts.figures.isEmpty()) out << *parts.prefix + parts.figures.join(QStringLiteral(", ")) + kOcrSuffix;
    }
    entry.review_reasons = std::move(out);
}

DateEdit date_edit_of(const ReceiptEntry& entry, std::optional<TargetMonth> month) {
    DateEdit edit;
    if (const auto date = entry.date()) edit.before = date->date;
    for (const QString& reason : entry.review_reasons)
        if (ocr_doubt_of(reason).date) edit.doubted = true;
    edit.taken_in = month && is_taken_in(entry, *month);
    return edit;
}

bool settle_date_edit(ReceiptEntry& entry, const DateEdit& edit) {
    settle_doubts(entry, EditedField::Date);
    const auto date = entry.date();
    const std::optional<QDate> now = date ? std::optional<QDate>(date->date) : std::nullopt;
    // Left as it was: nothing to decide anew (a receipt taken in stays so).
    if (now == edit.before && !edit.doubted) return false;
    // A new or confirmed date: decided anew as any receipt's, neither an "ok"
    // given before nor the note carries a decision about its month any more.
    entry.warnings.removeIf([](const QString& w) { return is_taken_in_note(w); });
    if (entry.status == Status::OK) entry.status = QString(Status::NEEDS_REVIEW);
    return edit.taken_in;
}

EditDecision decide_edit(const ReceiptEntry& before, const ReceiptEntry& edited, EditedField field,
                         std::optional<TargetMonth> month, const std::vector<EntryPtr>& neighbours,
                         const std::shared_ptr<PeriodOwner>& owner) {
    ReceiptEntry e = edited;
    EditDecision d;
    if (field == EditedField::Date) {
        const DateEdit edit = date_edit_of(before, month);
        d.taking_in_ended = settle_date_edit(e, edit);
        d.file_by_date = edit.doubted;
    } else {
        settle_doubts(e, field);
    }
    if (month) {
        // Judged as the receipt it is: the edited copy is never its own duplicate.
        std::vector<EntryPtr> others;
        others.reserve(neighbours.size());
        for (const EntryPtr& n : neighbours)
            if (n && n.get() != &edited && n.get() != &before) others.push_back(n);
        const bool kept_ok = before.status == Status::OK && is_taken_in(before, *month);
        reclassify(e, *month, others);
        keep_fx_reason(e, fx_reason_state(before), owner, month->first, month->second);
        if (kept_ok && field == EditedField::Other) e.status = QString(Status::OK);
        d.left_ok = kept_ok && e.status != Status::OK && !d.taking_in_ended;
    }
    d.status = std::move(e.status);
    d.reasons = std::move(e.review_reasons);
    d.warnings = std::move(e.warnings);
    return d;
}

void apply_decision(ReceiptEntry& entry, const EditDecision& decision) {
    entry.status = decision.status;
    entry.review_reasons = decision.reasons;
    entry.warnings = decision.warnings;
}

QString decision_message(const ReceiptEntry& entry, const EditDecision& decision) {
    const QString& file = entry.source_filename;
    if (decision.taking_in_ended)
        return entry.status == Status::OTHER_MONTH
                   ? belvaro::tr("Neues Datum: {file} ist nicht mehr manuell aufgenommen und wieder «Anderer Monat»",
                                 {{"file", file}})
                   : belvaro::tr("Neues Datum: {file} ist nicht mehr manuell aufgenommen, sondern ein Beleg dieses Monats",
                                 {{"file", file}});
    if (decision.left_ok)
        return belvaro::tr("{file} ist nicht mehr «OK»: {reasons}",
                           {{"file", file}, {"reasons", entry.review_reasons.join(QStringLiteral(" · "))}});
    return {};
}

EntryPtr error_entry(const QString& path, const QString& file_hash, const QString& message) {
    return bare_entry(path, file_hash, QStringLiteral("(Fehler)"), kErrorPrefix + message);
}

std::optional<QString> irregular_file_reason(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
    QString kind = QStringLiteral("Gerätedatei");
    if (S_ISDIR(st.st_mode)) kind = QStringLiteral("Ordner");
    else if (S_ISFIFO(st.st_mode)) kind = QStringLiteral("FIFO");
    else if (S_ISSOCK(st.st_mode)) kind = QStringLiteral("Socket");
    return QStringLiteral("keine gewöhnliche Datei (%1)").arg(kind);
}

EntryPtr process_pdf(const QString& path, TargetMonth target_month, const DupeMap& existing_hashes,
                     const QString& base_currency, extractor::ReadInfo* info, const extractor::ProgressFn& page_cb) {
    if (EntryPtr bad_name = undecodable_name_entry(path)) return bad_name;
    if (const auto why = irregular_file_reason(path)) return error_entry(path, {}, *why);
    QString hash;
    try {
        hash = file_sha256(path);
    } catch (const std::exception&) {
        hash.clear();
    }
    return process_hashed_pdf(path, hash, target_month, existing_hashes, base_currency, info, page_cb);
}

EntryPtr process_hashed_pdf(const QString& path, const QString& hash, TargetMonth target_month,
                            const DupeMap& existing_hashes, const QString& base_currency, extractor::ReadInfo* info,
                            const extractor::ProgressFn& page_cb) {
    QString label;
    if (!hash.isEmpty()) label = existing_hashes.value(hash);

    try {
        const auto receipts = extractor::extract_all_receipts(path, target_month, page_cb, info);
        EntryPtr entry;
        if (receipts.empty()) {
            entry = bare_entry(path, hash, QStringLiteral("(leer)"), kEmptyReason);
        } else {
            const extractor::Receipt& first = receipts.front();
            entry = receipt_to_entry(first, path, hash);
            if (entry->currency == base_currency) entry->currency.clear();
            if (receipts.size() == 1) {
                auto [status, reasons] = classify(*entry, target_month);
                entry->status = std::move(status);
                entry->review_reasons = std::move(reasons);
            } else {
                entry->status = QString(Status::NEEDS_REVIEW);
                entry->review_reasons = {kSeveralPrefix + QString::number(receipts.size()) + kSeveralSuffix};
            }
            // A doubtful reading is never ok, and a doubtful date files
            // nothing into another month.
            {
                const auto date = entry->date();
                const QString doubt = ocr_doubt_reason(first.ocr_doubt, entry->brutto,
                                                       date ? std::optional<QDate>(date->date) : std::nullopt,
                                                       first.currency, base_currency, first.read_by_ocr,
                                                       first.named_currencies);
                if (!doubt.isEmpty()) {
                    entry->review_reasons << doubt;
                    if (entry->status == Status::OK ||
                        (entry->status == Status::OTHER_MONTH && first.ocr_doubt.date))
                        entry->status = QString(Status::NEEDS_REVIEW);
                }
            }
            // What reading could not look at in full is never ok.
            if (const QStringList limits = reading_limit_reasons(first); !limits.isEmpty()) {
                entry->review_reasons << limits;
                if (entry->status == Status::OK) entry->status = QString(Status::NEEDS_REVIEW);
            }
        }
        if (!label.isEmpty()) {
            entry->status = QString(Status::CROSS_MONTH_DUPE);
            entry->review_reasons.prepend(QStringLiteral("Beleg bereits in Projekt '%1' verwendet").arg(label));
        }
        return entry;
    } catch (...) {
        return error_entry(path, hash, failure_text(std::current_exception()));
    }
}

std::vector<EntryPtr> process_pdfs(const QStringList& pdf_paths, TargetMonth target_month,
                                   const DupeMap& existing_hashes, const extractor::ProgressFn& progress_cb) {
    std::vector<EntryPtr> out;
    out.reserve(pdf_paths.size());
    const int n = int(pdf_paths.size());
    for (int i = 0; i < n; ++i) {
        if (progress_cb)
            progress_cb(i + 1, n, QStringLiteral("Lese %1...").arg(QFileInfo(pdf_paths[i]).fileName()));
        out.push_back(process_pdf(pdf_paths[i], target_month, existing_hashes));
    }
    for (const auto& e : out) e->warnings = plausibility_warnings(*e, out);
    return out;
}

WarningSettings warning_settings() {
    const Config& config = get_config();
    return {config.warn_brutto_high, config.warn_brutto_very_high};
}

QStringList plausibility_warnings(const ReceiptEntry& entry, const std::vector<EntryPtr>& all_entries) {
    const WarningSettings settings = warning_settings();
    QStringList out;
    static const QString kExempt = QStringLiteral("Übernachtung");

    if (entry.brutto > settings.high && entry.category != kExempt)
        out << QStringLiteral("Brutto %1 ungewöhnlich hoch für %2").arg(money2(entry.brutto), entry.category);
    if (entry.brutto > settings.very_high)
        out << QStringLiteral("Brutto %1 sehr hoch — bitte prüfen").arg(money2(entry.brutto));

    const auto date = entry.date();
    if (date && !entry.vendor.isEmpty() && entry.brutto > 0) {
        // Dates and lower-cased vendors come from the entries' caches: the
        // loop compares, it parses nothing.
        const QString& vendor = entry.vendor_lower();
        for (const auto& other : all_entries) {
            if (!other || other.get() == &entry || other->vendor.isEmpty()) continue;
            const auto other_date = other->date();
            if (!other_date || other_date->date != date->date) continue;
            if (std::abs(other->brutto - entry.brutto) >= 0.01 || other->vendor_lower() != vendor) continue;
            if (other->status == Status::EXCLUDED || other->status == Status::DUPLICATE) continue;
            out << QStringLiteral("Möglicherweise Duplikat: gleicher Vendor + Datum + Betrag wie '%1'")
                       .arg(other->source_filename);
            break;
        }
    }

    if (!entry.currency.isEmpty())
        out << QStringLiteral("Fremdwährung %1, Kurs %2 → %3 in Grundwährung")
                   .arg(entry.currency, general_text(entry.fx_rate), money2(entry.booked_gross()));

    if (!entry.splits.empty()) {
        const double sum = split_sum(entry.splits);
        if (std::abs(sum - entry.brutto) > 0.05)
            out << QStringLiteral("Splits-Summe %1 ≠ Brutto %2").arg(money2(sum), money2(entry.brutto));
    }

    // The user's taking the receipt into its month is no warning of these
    // rules: its note stays while it names the receipt's date and the
    // receipt was not sent to another month since.
    if (date && entry.status != Status::OTHER_MONTH)
        for (const QString& w : entry.warnings)
            if (is_taken_in_note(w, date->date) && !out.contains(w)) out << w;
    return out;
}

void refresh_all_warnings(const std::vector<EntryPtr>& entries) {
    DuplicateIndex index;
    index.rebuild(entries);
    for (const EntryPtr& e : entries)
        if (e) e->warnings = plausibility_warnings(*e, index.candidates(*e));
}

// ---------------------------------------------------------------------------

namespace {

// Cents of a gross. Amounts beyond any receipt share the outermost cents, so
// two within a cent of each other are never more than one cent apart.
qint64 cents_of(double gross) {
    constexpr double kLimit = 1e13;
    if (std::isnan(gross)) return 0;
    return std::llround(std::clamp(gross, -kLimit, kLimit) * 100.0);
}

// Two grosses the duplicate rule pairs (less than a cent apart) lie at most
// this many cents apart once rounded, with room for the rounding of the
// products.
constexpr qint64 kNearCents = 2;

std::optional<DuplicateIndex::Key> key_of(const ReceiptEntry& e) {
    if (e.vendor.isEmpty()) return std::nullopt;
    const auto date = e.date();
    if (!date) return std::nullopt;
    return DuplicateIndex::Key{date->date.toJulianDay(), e.vendor_lower(), cents_of(e.brutto)};
}

}  // namespace

size_t qHash(const DuplicateIndex::Key& key, size_t seed) { return qHashMulti(seed, key.day, key.vendor, key.cents); }

void DuplicateIndex::clear() {
    groups_.clear();
    filed_.clear();
    next_seq_ = 0;
}

void DuplicateIndex::rebuild(const std::vector<EntryPtr>& entries) {
    clear();
    filed_.reserve(qsizetype(entries.size()));
    // An entry listed twice counts where it first appears, as the rule's
    // scan of the list meets it first there.
    for (const EntryPtr& e : entries)
        if (e && !filed_.contains(e.get())) add(e);
}

void DuplicateIndex::add(const EntryPtr& entry) {
    if (!entry || filed_.contains(entry.get())) return;
    const Filed f{key_of(*entry), next_seq_++};
    filed_.insert(entry.get(), f);
    file(entry, f.seq, f.key);
}

void DuplicateIndex::file(const EntryPtr& entry, quint64 seq, const std::optional<Key>& key) {
    if (!key) return;
    Group& g = groups_[*key];
    const auto at = std::lower_bound(g.begin(), g.end(), seq, [](const auto& item, quint64 s) { return item.first < s; });
    g.insert(at, {seq, entry});
}

void DuplicateIndex::unfile(const ReceiptEntry* entry, quint64 seq, const std::optional<Key>& key) {
    if (!key) return;
    const auto git = groups_.find(*key);
    if (git == groups_.end()) return;
    Group& g = *git;
    const auto at = std::lower_bound(g.begin(), g.end(), seq, [](const auto& item, quint64 s) { return item.first < s; });
    if (at != g.end() && at->second.get() == entry) g.erase(at);
    if (g.empty()) groups_.erase(git);
}

std::vector<EntryPtr> DuplicateIndex::near(const Key& key) const {
    std::vector<std::pair<quint64, EntryPtr>> found;
    Key probe = key;
    for (qint64 d = -kNearCents; d <= kNearCents; ++d) {
        probe.cents = key.cents + d;
        const auto it = groups_.constFind(probe);
        if (it != groups_.cend()) found.insert(found.end(), it->begin(), it->end());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<EntryPtr> out;
    out.reserve(found.size());
    for (auto& item : found) out.push_back(std::move(item.second));
    return out;
}

std::vector<EntryPtr> DuplicateIndex::refile(const EntryPtr& entry) {
    if (!entry) return {};
    const auto it = filed_.find(entry.get());
    if (it == filed_.end()) return {};
    const std::optional<Key> before = it->key;
    const std::optional<Key> now = key_of(*entry);
    if (before != now) {
        unfile(entry.get(), it->seq, before);
        it->key = now;
        file(entry, it->seq, now);
    }
    std::vector<EntryPtr> out;
    if (before) out = near(*before);
    if (now && now != before) {
        std::vector<EntryPtr> more = near(*now);
        std::vector<EntryPtr> merged;
        merged.reserve(out.size() + more.size());
        const auto seq_of = [this](const EntryPtr& e) { return filed_.value(e.get()).seq; };
        std::merge(out.begin(), out.end(), more.begin(), more.end(), std::back_inserter(merged),
                   [&](const EntryPtr& a, const EntryPtr& b) { return seq_of(a) < seq_of(b); });
        // Groups near both keys give their entries twice, side by side.
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        out = std::move(merged);
    }
    out.erase(std::remove(out.begin(), out.end(), entry), out.end());
    return out;
}

std::vector<EntryPtr> DuplicateIndex::candidates(const ReceiptEntry& entry) const {
    const std::optional<Key> key = key_of(entry);
    return key ? near(*key) : std::vector<EntryPtr>{};
}

}  // namespace belvaro::processor
