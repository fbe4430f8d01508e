// Page text per page: the text-layer path, the OCR path (render, PNG, the
// real tesseract), and bare tesseract on the same rendered image for
// comparison. Needs tesseract for the OCR cases.
#include "config.h"
#include "extractor/ocr.h"
#include "extractor/pdf_text.h"
#include "extractor/plain_page.h"
#include "extractor/scan_layer.h"

#include "../tests/extractor_fixtures.cpp"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <qpdf/QPDF.hh>

#include <clocale>
#include <cstdlib>

using namespace belvaro::extractor;

namespace {

QTemporaryDir* g_dir = nullptr;

const std::vector<fixtures::Row> kReceipt = {
    {"Restaurant Sonne AG", ""},       {"Bahnhofstrasse 12, 8001 Zürich", ""},
    {"Datum 14.10.2026 12:41", ""},    {"2x Cappuccino", "9.60"},
    {"1x Tagesmenü", "24.50"},         {"1x Mineral 5dl", "5.20"},
    {"Total", "CHF 39.30"},            {"MWST 8.1% von 39.30", "2.94"},
    {"Visa", "CHF 39.30"},             {"MWST-Nr. CHE-123.456.789 MWST", ""},
};

QString file(const char* name) { return g_dir->filePath(QString::fromLatin1(name)); }

void BM_TextLayerPage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(extract_page_text(file("text.pdf"), 0));
}
BENCHMARK(BM_TextLayerPage)->Unit(benchmark::kMicrosecond);

QByteArray file_bytes(const char* name) {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parts of the look at a text page's drawing: the object library's
// opening of the file, and the opening with the full walk of the page.
void BM_ObjectLibraryOpen(benchmark::State& state) {
    const QByteArray bytes = file_bytes("text.pdf");
    for (auto _ : state) {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("text.pdf", bytes.constData(), std::size_t(bytes.size()));
        benchmark::DoNotOptimize(pdf.getAllPages().size());
    }
}
BENCHMARK(BM_ObjectLibraryOpen)->Unit(benchmark::kMicrosecond);

void BM_FullWalkOfTextPage(benchmark::State& state) {
    const QByteArray bytes = file_bytes("text.pdf");
    for (auto _ : state) {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("text.pdf", bytes.constData(), std::size_t(bytes.size()));
        benchmark::DoNotOptimize(look_at_text_layer(pdf, 0, {}));
    }
}
BENCHMARK(BM_FullWalkOfTextPage)->Unit(benchmark::kMicrosecond);

// The look a text page pays: the opening and the cheap pass that clears it.
void BM_PlainPassOfTextPage(benchmark::State& state) {
    const QByteArray bytes = file_bytes("text.pdf");
    for (auto _ : state) {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("text.pdf", bytes.constData(), std::size_t(bytes.size()));
        if (!page_is_plain(pdf, 0, 1)) {
            state.SkipWithError("the text page is not cleared");
            break;
        }
    }
}
BENCHMARK(BM_PlainPassOfTextPage)->Unit(benchmark::kMicrosecond);

void BM_OcrPage(benchmark::State& state) {
    if (!tesseract_available()) return state.SkipWithError("tesseract not installed");
    for (auto _ : state) {
        const PageText page = extract_page_text(file("scan.pdf"), 0);
        if (!page.used_ocr || !page.text.contains(QStringLiteral("39.30"))) {
            state.SkipWithError(("OCR missed the total: " + page.text.toStdString()).c_str());
            break;
        }
    }
}
BENCHMARK(BM_OcrPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// tesseract alone on the PNG of the same page at the same resolution; with
// argument 1 in one thread, as our runs are, with 0 as the environment says.
void BM_BareTesseract(benchmark::State& state) {
    if (!tesseract_available()) return state.SkipWithError("tesseract not installed");
    const auto settings = belvaro::recognition_settings();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (state.range(0) == 1 && !environment.contains(QStringLiteral("OMP_THREAD_LIMIT"))) {
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    }
    for (auto _ : state) {
        QProcess proc;
        proc.setProcessEnvironment(environment);
        proc.setStandardErrorFile(QProcess::nullDevice());
        proc.start(tesseract_program(), {file("scan.png"), QStringLiteral("stdout"), QStringLiteral("-l"),
                                         settings->ocr_language, QStringLiteral("--psm"), QStringLiteral("4")});
        proc.waitForFinished(-1);
        benchmark::DoNotOptimize(proc.readAllStandardOutput());
    }
}
BENCHMARK(BM_BareTesseract)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The parts of our path besides tesseract: rendering and PNG encoding.
void BM_RenderForOcr(benchmark::State& state) {
    const auto settings = belvaro::recognition_settings();
    for (auto _ : state) benchmark::DoNotOptimize(render_pdf_page(file("scan.pdf"), 0, settings->ocr_dpi / 72.0));
}
BENCHMARK(BM_RenderForOcr)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir dir;
    g_dir = &dir;
    fixtures::write_receipt_pdf(file("text.pdf"), kReceipt);
    fixtures::write_image_pdf(file("scan.pdf"), kReceipt);
    init_ocr();
    warm_up_renderer();
    const auto settings = belvaro::recognition_settings();
    render_pdf_page(file("scan.pdf"), 0, settings->ocr_dpi / 72.0).save(file("scan.png"), "PNG");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
