// Closing a month of 300 one-page receipts in the by-account mode: the
// booking proposal, one account document per account, the workbook, the
// journals, the receipt copies and the stamp. BM_CloseMonth closes the same
// month again and again (after the first run the copies are found, byte for
// byte); BM_CloseMonthFresh empties the storage folder before every run, so
// each run copies every receipt anew; BM_CloseMonthLongWord closes receipts
// with very long unbroken texts.
#include "close_fixture.h"
#include "gui_bench_main.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Closes the month once per iteration; `fresh` empties the storage folder
// first, outside the timing.
void close_repeatedly(benchmark::State& state, bool fresh) {
    QTemporaryDir sandbox, root;
    use_default_settings(sandbox, QStringLiteral("bench_month_closing"));
    const close_fixture::Month m =
        close_fixture::make_month(root.path(), static_cast<int>(state.range(0)), QStringLiteral("accountant"));
    qsizetype files = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            QDir(m.out).removeRecursively();
            state.ResumeTiming();
        }
        const auto r = belvaro::builder::build_month(*m.project, m.owner, QStringLiteral("Muster AG"), m.out);
        files = r.files.size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = static_cast<double>(files);
}

void BM_CloseMonth(benchmark::State& state) { close_repeatedly(state, false); }
BENCHMARK(BM_CloseMonth)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CloseMonthFresh(benchmark::State& state) { close_repeatedly(state, true); }
BENCHMARK(BM_CloseMonthFresh)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

// A month of three receipts whose vendor and note are one word without blanks
// of N characters: the documents break it over many lines, the workbook cuts
// what passes a cell's limit. The time should grow linearly with N.
void BM_CloseMonthLongWord(benchmark::State& state) {
    QTemporaryDir sandbox, root;
    use_default_settings(sandbox, QStringLiteral("bench_month_closing"));
    const close_fixture::Month m = close_fixture::make_month(root.path(), 3, QStringLiteral("accountant"));
    const QString word(static_cast<qsizetype>(state.range(0)), QLatin1Char('W'));
    for (const auto& e : m.project->entries) {
        e->vendor = word;
        e->note = word;
    }
    for (auto _ : state) {
        const auto r = belvaro::builder::build_month(*m.project, m.owner, QStringLiteral("Muster AG"), m.out);
        benchmark::DoNotOptimize(r.files.size());
    }
}
BENCHMARK(BM_CloseMonthLongWord)->Arg(5000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return run_gui_benchmarks(argc, argv); }
