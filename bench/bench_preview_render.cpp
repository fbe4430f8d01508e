// The preview's page images: a three-page A4 receipt rendered page by page at
// the preview's scale (144 dpi) by the reader process the preview asks, each
// request opening and closing the document, the image coming back through the
// pipe and the event loop as the preview gets it (the reader started before).
// The page sizes are measured in this process, as the reader reads them.
#include "extractor/page_images.h"
#include "reader/render_client.h"

#include "../tests/extractor_fixtures.cpp"
#include "gui_bench_main.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace belvaro::extractor;

namespace {

constexpr double PREVIEW_SCALE = 2.0;  // the preview's render scale

const std::vector<fixtures::Row> kReceipt = {
    {"Hotel Bellevue AG", ""},          {"Seestrasse 40, 6004 Luzern", ""}, {"Datum 14.10.2026", ""},
    {"2 Nächte Einzelzimmer", "380.00"}, {"Frühstück", "48.00"},              {"Total", "CHF 428.00"},
    {"MWST 3.8% von 428.00", "15.67"},
};

const QString& receipt() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("receipt.pdf"));
        fixtures::write_receipt_pdf(p, kReceipt, 3);
        warm_up_renderer();
        return p;
    }();
    return path;
}

// Pages `pages` of `path` from `client`, asked for at once and waited for in
// the event loop.
std::vector<QImage> rendered(belvaro::reader::RenderClient& client, const QString& path, std::vector<int> pages) {
    std::vector<QImage> images(pages.size());
    std::size_t done = 0;
    for (std::size_t i = 0; i < pages.size(); ++i)
        client.render(path, pages[i], PREVIEW_SCALE, [&images, &done, i](belvaro::reader::PageImage got) {
            images[i] = std::move(got.image);
            ++done;
        });
    while (done < pages.size()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return images;
}

// As the preview asks: the first page, then the two after it that are in
// or near view.
void BM_PreviewRenderThreePages(benchmark::State& state) {
    const QString& path = receipt();
    belvaro::reader::RenderClient client;
    if (rendered(client, path, {0}).front().isNull()) state.SkipWithError("the reader drew nothing");
    for (auto _ : state) {
        benchmark::DoNotOptimize(rendered(client, path, {0}));
        benchmark::DoNotOptimize(rendered(client, path, {1, 2}));
    }
}
BENCHMARK(BM_PreviewRenderThreePages)->Unit(benchmark::kMillisecond);

void BM_PreviewPageSizes(benchmark::State& state) {
    const QString& path = receipt();
    for (auto _ : state) benchmark::DoNotOptimize(pdf_page_sizes(path));
}
BENCHMARK(BM_PreviewPageSizes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--write-receipt")) {
        // Writes the same receipt, for comparing with other renderers.
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QGuiApplication app(argc, argv);
        const QString target = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("receipt.pdf");
        fixtures::write_receipt_pdf(target, kReceipt, 3);
        return 0;
    }
    return run_gui_benchmarks(argc, argv);
}
