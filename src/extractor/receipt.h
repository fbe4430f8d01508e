#pragma once
// Receipt assembly: the pages of one PDF grouped into receipts, each built
// from its text by the field detectors, with the VAT table turned into parts,
// the tip split off, repeated receipts of the same file marked, and the list
// ordered by date.
#include "config.h"
#include "extractor/dates.h"
#include "extractor/ocr_trust.h"
#include "project.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace belvaro::extractor {

// What recognition makes of one receipt of a PDF.
struct Receipt {
    std::vector<int> page_numbers;  // pages from 1, ascending and consecutive
    std::optional<ReceiptDate> date;
    QString vendor;
    double brutto = 0.0;    // in `currency`; 0.0 = not found
    double mwst_rate = 8.1; // -1: several rates or a tip, listed in splits
    QString category = QStringLiteral("Andere");
    QString note;
    bool is_storno = false;
    QString vat_source = QStringLiteral("vendor");  // "vendor", "guess", "table", "text"
    QString vat_note;
    QString currency;  // "CHF", "EUR", "USD", "GBP" or "" when none was recognised
    bool is_duplicate = false;
    QString confidence = QStringLiteral("medium");  // "high", "medium", "low"
    std::vector<VatPart> splits;                    // (amount, rate), amount first
    QString raw_text;                               // the pages' texts joined by "\n"
    bool read_by_ocr = false;  // the text of one of its pages came from OCR
    QStringList named_currencies;  // the currencies its total and amount lines name (judge_ocr_reading)
    OcrDoubt ocr_doubt;        // the figures whose reading is in doubt (by OCR or the receipt's contradictions)
    // What could not be looked at in full while its pages were read (PageText).
    std::vector<int> pages_checked_in_part;  // pages from 1 whose drawing was checked only in part
    std::vector<int> pages_too_costly;       // pages from 1 whose render ran out of time
    std::vector<int> pages_unread;           // pages from 1 the PDF library could not give
    bool text_invisible = false;             // a page's text is mostly drawn invisibly
};

// Called before each page is read: (page from 1, page count, progress text).
using ProgressFn = std::function<void(int page, int count, const QString& text)>;

// What reading a file took: its pages and whether any went through OCR.
struct ReadInfo {
    int pages = 0;
    bool used_ocr = false;
};

// The receipts of one PDF, ordered by date (undated ones last, page order
// kept among equals). Every page is read once, all from one document that is
// opened once and closed before this returns. A file without pages gives an
// empty list; an unreadable file or page throws PdfError. `info`, when
// given, learns the page count and whether OCR was used.
std::vector<Receipt> extract_all_receipts(const QString& pdf_path,
                                          std::optional<TargetMonth> target_month = std::nullopt,
                                          const ProgressFn& progress_cb = {}, ReadInfo* info = nullptr);

// One receipt from the text of its pages. The overload without settings
// reads the current recognition snapshot once for the whole receipt.
// `ocr_words`, for a receipt whose text came from OCR on any page, are the
// OCR words placed in `text`: the receipt is then also judged by their
// confidence. Every receipt is judged for figures its text contradicts.
Receipt build_receipt(const QString& text, std::vector<int> page_numbers,
                      std::optional<TargetMonth> target_month, const RecognitionSettings& settings,
                      const std::vector<PlacedWord>* ocr_words = nullptr);
Receipt build_receipt(const QString& text, std::vector<int> page_numbers,
                      std::optional<TargetMonth> target_month = std::nullopt);

// True when the page with `this_text` continues the receipt of the page
// with `prev_text` (same identification number, an SBB order's short
// follow-up page, a FOODIES receipt's closing page).
bool detect_continuation(const QString& prev_text, const QString& this_text);

// True when `rec` repeats one of `others`: same date and time, gross within
// 0.01 and the very same vendor text. Undated receipts never repeat.
bool detect_duplicate(const Receipt& rec, const std::vector<Receipt>& others);

// True when the text is a cancellation receipt ("STORNO CHF 12.50").
bool is_storno(const QString& text);

}  // namespace belvaro::extractor
