// The receipts page's reading run on a shown page, through its pool of
// reader processes (`readers`, one per core up to 8): 300 text-layer receipts
// and 24 image-only receipts read by the OCR program, each from the import to
// the end-of-run message (receipts_per_s, all saved), and 100 receipts of
// which 50 are image-only, with a receipt shown in the preview, while a 10 ms
// timer on the interface thread measures the longest gap between its ticks
// (max_gap_ms, goal at most 50 ms), beside the peak memory of this process
// (peak_mb) and of the largest reader with its OCR program (ocr_peak_mb).
#include "config.h"
#include "extractor/initialize.h"
#include "paths.h"
#include "platform.h"
#include "reader_process.h"
#include "ui/belege_page.h"
#include "ui/text_fit.h"
#include "ui/pdf_view.h"
#include "workspace/client.h"

#include "../tests/extractor_fixtures.cpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace belvaro;
using namespace belvaro::ui;

namespace {

QString amount(int cents) { return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')); }

std::vector<fixtures::Row> receipt(int i) {
    const QString date = QStringLiteral("%1.03.2026 %2:%3")
                             .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                             .arg(8 + i % 12, 2, 10, QLatin1Char('0'))
                             .arg(i % 60, 2, 10, QLatin1Char('0'));
    const int cents = 1000 + (i * 137) % 9000;
    return {{QStringLiteral("Restaurant Sonne %1").arg(i), ""}, {"Hauptgasse 3, 3011 Bern", ""}, {date, ""},
            {"1x Tagesmenü", amount(cents)}, {"Total CHF", amount(cents)},
            {"MWST 8.1% von " + amount(cents), amount(cents * 81 / 1081)}};
}

double max_rss_mb(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_maxrss) / 1024.0;
}

struct Run {
    QTemporaryDir dir;
    ClientPtr client = std::make_shared<Client>();
    ProjectPtr month;
    BelegePage page;

    Run() {
        platform::Environment env;
        env.exe_path = dir.path() + QStringLiteral("/bin/belvaro");
        env.home = dir.path() + QStringLiteral("/home");
        env.code_dir = dir.path() + QStringLiteral("/src");
        reset_paths_for_tests(env);
        reset_config_for_tests();
        client->id = QStringLiteral("acme");
        client->name = QStringLiteral("Acme AG");
        client->folder = dir.path() + QStringLiteral("/kunden/acme");
        month = client->open_period(2026, 3, period_label(2026, 3));
        page.set_project(month, client);
        page.resize(1400, 800);
        page.show();
        QDir().mkpath(dir.filePath("scan"));
    }
    QStringList write(int count, int image_every = 0) {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString path = dir.filePath(QStringLiteral("scan/beleg-%1.pdf").arg(i, 4, 10, QLatin1Char('0')));
            if (image_every && i % image_every == 0) fixtures::write_image_pdf(path, receipt(i));
            else fixtures::write_receipt_pdf(path, receipt(i));
            paths << path;
        }
        return paths;
    }
    // The event loop runs (idle between events) until the run has ended.
    void wait_for_end() {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!page.reading->_running) loop.quit();
        });
        poll.start(5);
        loop.exec();
    }
};

// All `count` receipts (every one image-only when `image_every` is 1) read
// from the import to the end of the run.
void read_run(benchmark::State& state, int count, int image_every) {
    for (auto _ : state) {
        state.PauseTiming();
        Run run;
        const QStringList files = run.write(count, image_every);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        run.page.import_paths(files);
        run.wait_for_end();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        const ProjectPtr stored = Project::load(run.month->state_file());
        if (int(stored->entries.size()) != count ||
            !run.page.progress_label->full_text().startsWith(QString::number(count) + QLatin1Char(' ')))
            state.SkipWithError("not every receipt was saved");
        state.counters["receipts_per_s"] = double(count) / seconds;
        state.counters["readers"] = reader::default_pool_size();
        state.ResumeTiming();
    }
}

void BM_ReadRun300TextReceipts(benchmark::State& state) { read_run(state, 300, 0); }
BENCHMARK(BM_ReadRun300TextReceipts)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ReadRun24OcrReceipts(benchmark::State& state) { read_run(state, 24, 1); }
BENCHMARK(BM_ReadRun24OcrReceipts)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ReadRunWithOcrKeepsTheWindowResponsive(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Run run;
        // A receipt already in the month, shown before the drop.
        const QString shown = run.dir.filePath("shown.pdf");
        fixtures::write_receipt_pdf(shown, receipt(999));
        auto e = std::make_shared<ReceiptEntry>(shown);
        e->source_filename = QStringLiteral("shown.pdf");
        e->vendor = QStringLiteral("Restaurant Sonne");
        e->status = QStringLiteral("ok");
        run.month->entries.push_back(e);
        run.page.set_project(run.month, run.client);
        run.page._select_entry(e);
        // The window painted once and the shown receipt rendered before the
        // run: the first paint of a window is not part of a reading run.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QStringList files = run.write(100, 2);
        // On the disk before the run, as a user's receipts are: otherwise
        // the first save of the month waits for the file system to write
        // them out first.
        ::sync();
        state.ResumeTiming();

        qint64 max_gap = 0;
        QElapsedTimer since;
        since.start();
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            max_gap = std::max(max_gap, since.restart());
        });
        tick.start();
        since.restart();
        run.page.import_paths(files);
        run.wait_for_end();
        run.page.preview->wait_for_pages();
        tick.stop();
        state.PauseTiming();
        if (run.page.preview->pages().empty()) state.SkipWithError("the shown receipt was not rendered");
        state.counters["max_gap_ms"] = double(max_gap);
        state.counters["readers"] = reader::default_pool_size();
        state.counters["peak_mb"] = max_rss_mb(RUSAGE_SELF);
        state.counters["ocr_peak_mb"] = max_rss_mb(RUSAGE_CHILDREN);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadRunWithOcrKeepsTheWindowResponsive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    extractor::initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
