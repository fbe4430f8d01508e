// Dates, VAT table and vendor detection on a typical one-page receipt text,
// and the whole receipt assembly of that text as an OCR reading with its
// word confidences.
#include "config.h"
#include "extractor/dates.h"
#include "extractor/ocr_trust.h"
#include "extractor/receipt.h"
#include "extractor/vat.h"
#include "extractor/vendor.h"

#include <benchmark/benchmark.h>

#include <QRegularExpression>

namespace {

using namespace belvaro;
using namespace belvaro::extractor;

// Converted once and kept, so the loops time the recognizers and not the UTF-8 decoding. The text
// has two dates with times, 12:41 in the header and 12:43:10 on the terminal line, and the total
// 68.50 appears several times, so the searches have competing candidates.
const QString& receipt() {
    static const QString text = QString::fromUtf8(
        "Restaurant zur Linde\n"
        "Hauptstrasse 12\n"
        "8000 Zürich\n"
        "MWST-Nr. CHE-123.456.789 MWST\n"
        "\n"
        "Tisch 4            Bedienung: Anna\n"
        "Datum 14.05.2026   Zeit 12:41\n"
        "\n"
        "2 x Menu du jour          2 x 24.50     49.00\n"
        "1 x Mineral 5dl                          5.50\n"
        "1 x Espresso                             4.20\n"
        "1 x Tiramisu                             9.80\n"
        "Zwischensumme                           68.50\n"
        "Total CHF                               68.50\n"
        "Bezahlt Mastercard                      68.50\n"
        "\n"
        "MwSt-Satz     Brutto     MwSt\n"
        "8.1%           68.50     5.14\n"
        "Netto          63.36\n"
        "\n"
        "Vielen Dank für Ihren Besuch!\n"
        "Kartennummer **** **** **** 1234\n"
        "Terminal 12345678  Trx 0042  14.05.26 12:43:10\n");
    return text;
}

// Filled in memory from the default vendor rules and rates; the other fields keep their initial
// values. The benchmarks share this one object, so a change made in one would carry over to those
// after it.
RecognitionSettings& settings() {
    static RecognitionSettings s = [] {
        RecognitionSettings r;
        r.vendor_rules = default_vendor_rules();
        r.mwst_rates = default_mwst_rates();
        return r;
    }();
    return s;
}

// The target month is that of both dates in the text.
void BM_Dates(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(find_date_time(receipt(), TargetMonth{2026, 5}));
}
BENCHMARK(BM_Dates)->Unit(benchmark::kMicrosecond);

void BM_VatTable(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(find_vat_table(receipt(), settings()));
}
BENCHMARK(BM_VatTable)->Unit(benchmark::kMicrosecond);

// Times two calls together, the detection of the name and the separate question whether a vendor
// rule matched.
void BM_Vendor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(detect_vendor(receipt(), settings()));
        benchmark::DoNotOptimize(vendor_rule_matched(receipt(), settings()));
    }
}
BENCHMARK(BM_Vendor)->Unit(benchmark::kMicrosecond);

void BM_AllThree(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_date_time(receipt(), TargetMonth{2026, 5}));
        const auto rows = find_vat_table(receipt(), settings());
        // The search for a rate in the running text is a fallback, reached only when the table
        // search returns no rows; its cost counts here only in that case.
        if (rows.empty()) benchmark::DoNotOptimize(find_rate_in_text(receipt(), settings()));
        benchmark::DoNotOptimize(detect_vendor(receipt(), settings()));
        benchmark::DoNotOptimize(vendor_rule_matched(receipt(), settings()));
    }
}
BENCHMARK(BM_AllThree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The receipt read by OCR: every word placed with a confidence that varies
// from word to word (some below the thresholds), so every check of the
// judging runs.
void BM_ReceiptReadByOcr(benchmark::State& state) {
    std::vector<OcrWord> words;
    // Splits at white space only, so "2 x 24.50" becomes three words and punctuation stays
    // attached, as in "Anna" after "Bedienung:".
    static const QRegularExpression token(QStringLiteral(R"(\S+)"));
    int n = 0;
    for (auto it = token.globalMatch(receipt()); it.hasNext();) {
        OcrWord w;
        w.text = it.next().captured(0);
        // 37 and 45 share no factor, so the confidences pass through all 45 whole values from 55
        // to 99 before repeating: 55, 92, 84, 76 and so on. The sequence is the same in every run,
        // which keeps timings comparable.
        w.conf = 55.0 + double((n++ * 37) % 45);
        words.push_back(w);
    }
    std::vector<PlacedWord> placed;
    // Done once before the loop: matching the words to their places in the text is preparation,
    // and only the assembly that reads them is timed.
    place_words(receipt(), words, 0, &placed);
    for (auto _ : state)
        benchmark::DoNotOptimize(build_receipt(receipt(), {1}, TargetMonth{2026, 5}, settings(), &placed));
}
// Registration happens while static objects are initialized, before main runs, so this benchmark
// is included although it stands below BENCHMARK_MAIN.
BENCHMARK(BM_ReceiptReadByOcr)->Unit(benchmark::kMicrosecond);
