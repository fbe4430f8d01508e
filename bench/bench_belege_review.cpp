// The receipts page shown with a month of 300 receipts to review
// (BELVARO_BENCH_ROWS): one review
// step (the status button "OK" on the current receipt, the next open receipt
// made current and shown in the preview: its pages placed and the first one
// rendered) and "Als OK markieren" on all 300 selected, each with the month
// written at once. Counters step_ms and bulk_ms: milliseconds per action.
#include "../tests/belege_fixture.h"
#include "../tests/extractor_fixtures.cpp"

#include "bench_rows.h"
#include "config.h"
#include "paths.h"
#include "platform.h"
#include "ui/belege_model.h"
#include "ui/belege_page.h"
#include "ui/pdf_view.h"
#include "ui/style.h"
#include "workspace/client.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>
#include <chrono>
#include <clocale>
#include <cstdlib>

using namespace belvaro;
using namespace belvaro::ui;

namespace {

constexpr int kDefaultRows = 300;
void default_rows(benchmark::internal::Benchmark* b) { rows_args(b, kDefaultRows); }

struct Fixture {
    const int rows;
    QTemporaryDir dir;
    ClientPtr client;
    ProjectPtr month;
    BelegePage page;

    explicit Fixture(int rows_) : rows(rows_) {
        platform::Environment env;
        env.exe_path = dir.path() + QStringLiteral("/bin/belvaro");
        env.home = dir.path() + QStringLiteral("/home");
        env.code_dir = dir.path() + QStringLiteral("/src");
        reset_paths_for_tests(env);
        reset_config_for_tests();
        client = belvaro::testing::belege_company(dir.path() + QStringLiteral("/kunden/acme"));
        // Neighbouring receipts point to different files, so every step
        // shows a new document.
        std::array<QString, 2> pdfs;
        for (size_t i = 0; i < pdfs.size(); ++i) {
            pdfs[i] = dir.filePath(QStringLiteral("beleg-%1.pdf").arg(i));
            fixtures::write_receipt_pdf(pdfs[i],
                                        {{QStringLiteral("Hotel Bellevue AG"), QString()},
                                         {QStringLiteral("Datum 14.03.2026"), QString()},
                                         {QStringLiteral("Total"), QStringLiteral("CHF %1.00").arg(100 + i)}},
                                        2);
        }
        month = client->open_period(2026, 3);
        for (int i = 0; i < rows; ++i) {
            auto e = std::make_shared<ReceiptEntry>(pdfs[size_t(i % 2)]);
            e->source_filename = QStringLiteral("beleg-%1.pdf").arg(i);
            e->vendor = QStringLiteral("Hotel Bellevue AG");
            e->brutto = 100.0 + i;
            e->date_iso = QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            e->account = QStringLiteral("6640");
            e->review_reasons = {QStringLiteral("Datum prüfen")};
            month->entries.push_back(e);
        }
        reset();
        page.resize(1440, 800);
        page.show();
        page.set_project(month, client);
        QCoreApplication::processEvents();
    }

    void reset() {
        for (const EntryPtr& e : month->entries) e->status = QStringLiteral("review");
    }
};

// One page per month size, closed before the application object goes (a
// widget outliving it crashes at exit).
std::map<int, std::unique_ptr<Fixture>> g_fixtures;

Fixture& fixture(const benchmark::State& state) {
    std::unique_ptr<Fixture>& f = g_fixtures[int(state.range(0))];
    if (!f) f = std::make_unique<Fixture>(int(state.range(0)));
    return *f;
}

double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReviewStep(benchmark::State& state) {
    Fixture& f = fixture(state);
    QPushButton* ok = f.page.pane->status_buttons.at(0);
    double total_ms = 0;
    int steps = 0;
    size_t next = f.rows;  // start over at once
    for (auto _ : state) {
        if (next + 1 >= size_t(f.rows)) {
            state.PauseTiming();
            f.reset();
            f.page.show_next_open();
            QCoreApplication::processEvents();
            next = 0;
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        ok->click();
        QCoreApplication::processEvents();
        f.page.preview->wait_for_pages();  // the first page comes from the preview's reader
        total_ms += ms_since(start);
        ++steps;
        ++next;
        const EntryPtr shown = f.page._current_object().entry;
        const auto& pages = f.page.preview->pages();
        if (shown != f.month->entries[next] || pages.empty() || !pages.front()->has_image() ||
            f.page.preview->path != shown->source_path) {
            state.SkipWithError("the next open receipt was not shown");
            break;
        }
    }
    state.counters["step_ms"] = steps ? total_ms / steps : 0.0;
}
BENCHMARK(BM_ReviewStep)->Apply(default_rows)->Unit(benchmark::kMillisecond);

void BM_BulkOk(benchmark::State& state) {
    Fixture& f = fixture(state);
    f.page.table->selectAll();
    double total_ms = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();  // so every run changes and writes the month
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        f.page._set_status(QStringLiteral("ok"));
        QCoreApplication::processEvents();
        total_ms += ms_since(start);
        ++runs;
        if (f.page._selected_entries().size() != size_t(f.rows) || f.month->entries.back()->status != "ok") {
            state.SkipWithError("not every receipt was set ok");
            break;
        }
    }
    state.counters["bulk_ms"] = runs ? total_ms / runs : 0.0;
}
BENCHMARK(BM_BulkOk)->Apply(default_rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    apply_light_theme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixtures.clear();
    return 0;
}
