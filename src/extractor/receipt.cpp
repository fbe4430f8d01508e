/*
 * Turns the text of a PDF's pages into a list of receipts. Each page is read in turn, neighbouring
 * pages that belong together are joined, and every group goes through the field detectors to
 * become one Receipt. Building a receipt is order-bound: total and vendor defaults come first, the
 * VAT table may then replace rate and gross, the tip is added on top, and only the finished
 * figures are judged for doubt. A trace collects along the way how the figures were found and
 * feeds that judgement. Marking repeats and sorting by date come last, over the whole list.
 */
#include "extractor/receipt.h"

#include "extractor/amounts.h"
#include "extractor/pdf_text.h"
#include "extractor/totals.h"
#include "extractor/vat.h"
#include "extractor/vendor.h"
#include "i18n.h"
#include "money.h"
#include "text/pytext.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace belvaro::extractor {

namespace {

// Compiled on first use and kept. Group 1, the number itself, is what detect_continuation compares
// between two pages.
const QRegularExpression& identification_number() {
    static const QRegularExpression re = compile_pattern(uR"(Identifizierungsnummer\s+(\w+))");
    return re;
}

// Blanks and minus signs may stand between CHF and the digits, so "STORNO CHF -12.50" matches,
// while "STORNO 12.50" without the currency does not.
const QRegularExpression& storno_amount() {
    static const QRegularExpression re = compile_pattern(uR"(STORNO\s*CHF[\s-]*\d+)", true);
    return re;
}

const QRegularExpression& swiss_enterprise_number() {
    static const QRegularExpression re = compile_pattern(uR"(\bCHE-?\d)");
    return re;
}

QString money2(double x) { return fixed_text_q(x, 2); }

// The confidence counts any other vendor text as a recognised vendor, so this must stay the same
// text detect_vendor gives when it finds none.
const QString kUnknownVendor = QStringLiteral("Unbekannt");

// The VAT table read into the parts of a receipt (cases a to d).
void apply_vat_table(Receipt& r, const std::vector<VatTableRow>& rows, const QString& text,
                     const RecognitionSettings& settings) {
    // The sizes of these collections choose the case below. all_rates takes the rate of each row,
    // the other two only rows with a gross of at least 0.01, so a rate can be known without an
    // amount.
    std::vector<const VatTableRow*> with_amount;
    std::map<double, double, std::greater<>> amount_per_rate;  // highest rate first
    std::set<double> all_rates;
    for (const auto& row : rows) {
        all_rates.insert(row.rate);
        if (row.gross && *row.gross >= 0.01) {
            with_amount.push_back(&row);
            // A rate listed twice keeps the amount of its first row; later rows do not add to it.
            amount_per_rate.try_emplace(row.rate, round2(*row.gross));
        }
    }
    const bool all_checked =
        std::all_of(with_amount.begin(), with_amount.end(), [](const VatTableRow* row) { return row->checked; });

    if (amount_per_rate.size() >= 2) {
        r.splits.clear();
        double sum = 0.0;
        // Rows of 10.00 at 2.6 and 20.00 at 8.1 become the parts 20.00 at 8.1, then 10.00 at 2.6,
        // with a sum of 30.00.
        for (const auto& [rate, amount] : amount_per_rate) {
            r.splits.push_back({amount, rate});
            sum += amount;
        }
        r.mwst_rate = -1;
        r.vat_source = QStringLiteral("table");
        const double split_sum = round2(sum);
        // Copied before r.brutto may be replaced by the split sum, because both the comparison and
        // the note need the printed figure.
        const double printed = r.brutto;  // 0.0: no total read
        const bool differs = printed != 0.0 && std::abs(split_sum - printed) > 0.05;
        // A checked table gives the gross, but a printed total it does not
        // explain (a deposit, a line the table left out) goes to review.
        if (r.brutto == 0.0 || all_checked) r.brutto = split_sum;
        if (differs) {
            r.vat_note = QStringLiteral("MWST-Tabelle (%1) passt nicht zum Total (%2) – Aufteilung prüfen")
                             .arg(money2(split_sum), money2(printed));
        }
        // Gives way to a note already set, be it the mismatch above or the bank statement hint
        // from build_receipt.
        if (!all_checked && r.vat_note.isEmpty())
            r.vat_note = QStringLiteral("MWST-Tabelle unsicher gelesen – Aufteilung prüfen");
        return;
    }
    // One rate holds for the whole receipt even when its amount could not be read; the amount only
    // serves to fill in or check the total.
    if (all_rates.size() == 1) {
        r.mwst_rate = *all_rates.begin();
        r.vat_source = QStringLiteral("table");
        if (with_amount.empty()) return;
        const VatTableRow& first = *with_amount.front();
        // An unchecked row does not supply a missing total; the gross then stays 0.0 and there is
        // nothing to compare.
        if (r.brutto == 0.0 && first.checked) r.brutto = *first.gross;
        if (r.brutto == 0.0) return;
        const double total = r.brutto, rate = r.mwst_rate, gross = *first.gross;
        // The row's amount may be the gross or, with columns read differently, the net; a matching
        // VAT amount also suffices. For a total of 108.10 at 8.1, a row covers it with 108.10,
        // with 100.00 (108.10 * 100 / 108.1), or with a VAT of 8.10 (108.10 * 8.1 / 108.1).
        const bool covers = std::abs(gross - total) <= 0.1 ||
                            std::abs(gross - total * 100.0 / (100.0 + rate)) <= 0.05 ||
                            (first.vat && std::abs(*first.vat - total * rate / (100.0 + rate)) <= 0.02);
        if (!covers && gross < total)
            r.vat_note = QStringLiteral("MWST-Tabelle deckt nicht das ganze Total ab – Satz prüfen");
        return;
    }
    // Also reached when just one of several rates has an amount, as a split needs at least two.
    // The vendor's rate stays in place.
    if (!all_rates.empty()) {
        r.vat_source = QStringLiteral("table");
        r.vat_note = QStringLiteral("Mehrere MWST-Sätze ohne lesbare Beträge – Aufteilung prüfen");
        return;
    }
    // Reached only when the table gave no rows. If the text names no rate either, the vendor's
    // rate and source stay.
    if (const auto rate = find_rate_in_text(text, settings)) {
        r.mwst_rate = *rate;
        r.vat_source = QStringLiteral("text");
    }
}

bool date_before(const std::optional<ReceiptDate>& a, const std::optional<ReceiptDate>& b) {
    // Two undated receipts must compare as equal (false both ways), or the sort would lose its
    // strict ordering.
    if (!a || !b) return a.has_value() && !b.has_value();  // dated before undated
    if (a->date != b->date) return a->date < b->date;
    return a->time < b->time;
}

}  // namespace

bool is_storno(const QString& text) {
    if (!text.toUpper().contains(QLatin1StringView("STORNO"))) return false;
    return storno_amount().match(text).hasMatch();
}

bool detect_continuation(const QString& prev_text, const QString& this_text) {
    const auto a = identification_number().match(prev_text);
    if (a.hasMatch()) {
        // Differing numbers do not settle the matter; the rules below still get their turn.
        const auto b = identification_number().match(this_text);
        if (b.hasMatch() && a.captured(1) == b.captured(1)) return true;
    }
    // An empty page counts as a short one, so it joins an SBB order before it.
    if (prev_text.contains(QLatin1StringView("SBB")) && prev_text.contains(QLatin1StringView("Bestell-Nr")) &&
        text::cp_len(text::strip(this_text)) < 300)
        return true;
    return prev_text.contains(QLatin1StringView("FOODIES")) && this_text.contains(QLatin1StringView("Thank you"));
}

bool detect_duplicate(const Receipt& rec, const std::vector<Receipt>& others) {
    if (!rec.date) return false;
    return std::any_of(others.begin(), others.end(), [&](const Receipt& o) {
        // The total 0.0 for "not found" compares like any other, so two receipts without a total
        // match when date and vendor agree.
        return o.date && *o.date == *rec.date && std::abs(o.brutto - rec.brutto) < 0.01 && o.vendor == rec.vendor;
    });
}

Receipt build_receipt(const QString& text, std::vector<int> page_numbers, std::optional<TargetMonth> target_month,
                      const RecognitionSettings& settings, const std::vector<PlacedWord>* ocr_words) {
    Receipt r;
    ReadingTrace trace;
    r.page_numbers = std::move(page_numbers);
    r.raw_text = text;
    r.date = find_date_time(text, target_month, &trace.date);

    std::vector<qsizetype> row_lines;
    const std::vector<VatTableRow> rows = find_vat_table(text, settings, &row_lines);
    // Needed before find_total, which takes the table's sum into account.
    trace.table_sum = checked_table_sum(rows);
    // Relies on row_lines running parallel to rows, one entry for each row.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].checked && rows[i].gross && *rows[i].gross != 0.0) trace.table_lines.push_back(row_lines[i]);
    const auto total = find_total(text, trace.table_sum, &trace.total);
    r.brutto = (total && *total != 0.0) ? *total : 0.0;
    r.currency = detect_currency(text, &trace.currency);
    if (is_bank_statement(text))
        r.vat_note = QStringLiteral("Sieht aus wie ein Kontoauszug mit mehreren Buchungen – Betrag prüfen");
    // A receipt that reads as foreign is taken for EUR only when it names no
    // currency: Swiss French and Italian receipts print "TVA"/"IVA" next to
    // an explicit "CHF", and small Swiss receipts often carry no CHE number.
    if (r.currency.isEmpty() && looks_foreign(text) && !swiss_enterprise_number().match(text).hasMatch())
        r.currency = QStringLiteral("EUR");
    r.is_storno = is_storno(text);

    const VendorResult vendor = detect_vendor(text, settings);
    r.vendor = vendor.vendor;
    r.category = vendor.category;
    // The vendor's rate is a default: apply_vat_table replaces it where the table or the text
    // names one.
    r.mwst_rate = vendor.rate;
    r.vat_source = vendor_rule_matched(text, settings) ? QStringLiteral("vendor") : QStringLiteral("guess");

    // Remembered so the trace can tell whether the table changed the gross. An untouched value
    // compares exactly equal.
    const double found_total = r.brutto;
    apply_vat_table(r, rows, text, settings);
    trace.gross_from_table = r.brutto != found_total;
    trace.gross_before_tip = r.brutto;

    const double tip = find_tip(text, r.brutto, &trace.tip_paid);
    trace.tip = tip;
    if (tip != 0.0) {
        // Without splits the gross so far becomes a part of its own, so the parts still add up:
        // 50.00 at 8.1 with a tip of 5.00 gives 50.00 at 8.1 and 5.00 at 0, gross 55.00. A
        // negative rate is no rate for a single part and becomes 0.0.
        if (r.splits.empty()) r.splits.push_back({r.brutto, r.mwst_rate < 0 ? 0.0 : r.mwst_rate});
        r.splits.push_back({tip, 0.0});
        r.mwst_rate = -1;
        r.brutto = round2(r.brutto + tip);
        r.note = belvaro::tr("Trinkgeld {tip}", {{"tip", money2(tip)}});
    }

    // One point each for date, positive gross and known vendor. A dated receipt with a total but
    // no known vendor gets 2, "medium". Doubts found below do not lower it.
    const int points = int(r.date.has_value()) + int(r.brutto > 0) + int(r.vendor != kUnknownVendor);
    r.confidence = points == 3 ? QStringLiteral("high") : points == 2 ? QStringLiteral("medium") : QStringLiteral("low");
    // Every reading is judged by the receipt's own contradictions; one by
    // OCR also by the confidence of its words.
    r.read_by_ocr = ocr_words != nullptr;
    // Runs after the tip, so r.brutto is the final gross here, while the trace still holds the
    // gross before the tip.
    r.ocr_doubt = judge_ocr_reading(text, ocr_words, trace, r.brutto,
                                    r.date ? std::optional<QDate>(r.date->date) : std::nullopt, r.currency,
                                    r.vat_note, target_month, settings.currencies, &r.named_currencies);
    // A date the receipt contradicts is in doubt, however it was read.
    if (r.date && date_contradicted(text, *r.date, trace.date)) r.ocr_doubt.date = true;
    // A scan naming no currency but carrying a Swiss enterprise number is
    // taken for the base currency as it stands.
    const bool swiss_without_currency = r.currency.isEmpty() && swiss_enterprise_number().match(text).hasMatch();
    if (r.read_by_ocr && !swiss_without_currency && currency_assumed(text, trace, r.currency))
        r.ocr_doubt.currency = true;
    return r;
}

Receipt build_receipt(const QString& text, std::vector<int> page_numbers, std::optional<TargetMonth> target_month) {
    const auto settings = recognition_settings();
    return build_receipt(text, std::move(page_numbers), target_month, *settings);
}

std::vector<Receipt> extract_all_receipts(const QString& pdf_path, std::optional<TargetMonth> target_month,
                                          const ProgressFn& progress_cb, ReadInfo* info) {
    // One document for the page count and every page; it is closed before
    // the pages are grouped and built.
    QStringList pages;
    std::vector<PageText> read;
    int n = 0;
    {
        const PdfFile pdf(pdf_path);
        n = pdf.page_count();
        // Set before the first page is read, so the page count is known even if a page throws.
        if (info) *info = ReadInfo{n, false};
        pages.reserve(n);
        for (int i = 0; i < n; ++i) {
            if (progress_cb)
                progress_cb(i + 1, n, QStringLiteral("Lese Seite %1/%2...").arg(i + 1).arg(n));
            PageText page = pdf.page_text(i);
            if (info && page.used_ocr) info->used_ocr = true;
            pages.append(page.text);
            // The text now lives in `pages`; `read` keeps only the page's words and flags.
            page.text.clear();
            read.push_back(std::move(page));
        }
    }

    // One snapshot of the settings for the whole file: a change saved while
    // it is read applies from the next file.
    const auto settings = recognition_settings();
    std::vector<Receipt> receipts;
    // Each pass takes pages i up to, not including, j. If page 2 continues page 1, the first pass
    // covers indexes 0 and 1 and the next starts at 2.
    for (int i = 0; i < n;) {
        QString text = pages[i];
        std::vector<int> numbers{i + 1};
        // The OCR words of its pages, placed where each page stands in its text.
        std::vector<PlacedWord> words;
        bool ocr = read[size_t(i)].used_ocr;
        place_words(pages[i], read[size_t(i)].words, 0, &words);
        int j = i + 1;
        // Each page is held against the one directly before it, not against the receipt's first
        // page.
        for (; j < n && detect_continuation(pages[j - 1], pages[j]); ++j) {
            text += QLatin1Char('\n');
            // Taken after the line break is added, so the words land where their page starts:
            // after a first page of 100 characters, the second begins at 101.
            const qsizetype offset = text.size();
            text += pages[j];
            numbers.push_back(j + 1);
            ocr = ocr || read[size_t(j)].used_ocr;
            place_words(pages[j], read[size_t(j)].words, offset, &words);
        }
        // One OCR page is enough to pass the words; a null pointer is what marks the receipt as
        // not read by OCR.
        Receipt rec = build_receipt(text, numbers, target_month, *settings, ocr ? &words : nullptr);
        for (const int number : numbers) {
            // Page numbers count from 1, the entries of `read` from 0.
            const PageText& p = read[size_t(number - 1)];
            if (p.check_incomplete) rec.pages_checked_in_part.push_back(number);
            if (p.render_cut) rec.pages_too_costly.push_back(number);
            if (p.unread) rec.pages_unread.push_back(number);
            rec.text_invisible = rec.text_invisible || p.text_invisible;
        }
        receipts.push_back(std::move(rec));
        i = j;
    }

    // Compared only with receipts not marked themselves, in page order, so the first copy stays
    // unmarked and later ones are marked but remain in the list.
    std::vector<Receipt> kept;
    for (auto& rec : receipts) {
        if (detect_duplicate(rec, kept)) rec.is_duplicate = true;
        else kept.push_back(rec);
    }

    std::stable_sort(receipts.begin(), receipts.end(),
                     [](const Receipt& a, const Receipt& b) { return date_before(a.date, b.date); });
    return receipts;
}

}  // namespace belvaro::extractor
