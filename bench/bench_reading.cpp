// Reading long files: a 2,000-page text-layer PDF through receipt assembly
// (page count, every page's text, grouping and building), and the date
// search over the text of a 60-page card statement.
#include "config.h"
#include "extractor/dates.h"
#include "extractor/ocr.h"
#include "extractor/receipt.h"
#include "gui_bench_main.h"

#include "../tests/receipt_pages.cpp"

#include <QTemporaryDir>

namespace {

using namespace belvaro;
using namespace belvaro::extractor;

// One receipt per page, each with its own date, time and amount.
QString receipt_page(int i) {
    const int day = 1 + i % 28;
    return QStringLiteral("Restaurant Sonne AG\nBahnhofstrasse %1, 8001 Zürich\nDatum %2.03.2026 %3:%4\n"
                          "1x Tagesmenü %5.50\nTotal CHF %5.50\nMWST 8.1% von %5.50\nVisa CHF %5.50")
        .arg(1 + i % 90)
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(8 + i % 12, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(10 + i % 80);
}

const QString& long_pdf(int pages) {
    static QTemporaryDir dir;
    static std::map<int, QString> files;
    auto it = files.find(pages);
    if (it != files.end()) return it->second;
    QStringList texts;
    for (int i = 0; i < pages; ++i) texts << receipt_page(i);
    const QString path = dir.filePath(QStringLiteral("long-%1.pdf").arg(pages));
    fixtures::write_pages_pdf(path, texts);
    return files.emplace(pages, path).first->second;
}

void BM_ReadTextLayerPdf(benchmark::State& state) {
    const int pages = int(state.range(0));
    const QString& path = long_pdf(pages);
    for (auto _ : state) {
        const auto receipts = extract_all_receipts(path, TargetMonth{2026, 3});
        if (int(receipts.size()) != pages) {
            state.SkipWithError("wrong number of receipts");
            break;
        }
    }
    state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadTextLayerPdf)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A card statement: 60 pages of 45 booking lines, each with two dates and
// no time, with umlauts and a character outside the Basic Multilingual Plane
// on every page.
QString statement_text(int pages) {
    QString text;
    for (int p = 0; p < pages; ++p) {
        text += QStringLiteral("Kartenabrechnung März 2026 – Seite %1 \U0001F4B3\n").arg(p + 1);
        for (int l = 0; l < 45; ++l) {
            const int day = 1 + (p + l) % 28;
            text += QStringLiteral("%1.03.2026 %2.03.2026 Zahlung Geschäft Nr. %3 Zürich CHF %4.%5\n")
                        .arg(day, 2, 10, QLatin1Char('0'))
                        .arg(day, 2, 10, QLatin1Char('0'))
                        .arg(p * 100 + l)
                        .arg(10 + l)
                        .arg(l % 100, 2, 10, QLatin1Char('0'));
        }
    }
    return text;
}

void BM_DatesOfLongText(benchmark::State& state) {
    const QString text = statement_text(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(find_date_time(text, TargetMonth{2026, 3}));
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_DatesOfLongText)->Arg(1)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The default recognition settings in memory; no settings file is read,
    // and no page goes to OCR.
    publish_recognition_settings(Config());
    set_tesseract_program(QString());
    return run_gui_benchmarks(argc, argv);
}
