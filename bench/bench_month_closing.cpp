// Closing a month of 300 one-page receipts in the by-account mode: the
// booking proposal, one account document per account, the workbook, the
// journals, the receipt copies and the stamp. BM_CloseMonth closes the same
// month again and again (after the first run the copies are found, byte for
// byte); BM_CloseMonthFresh empties the storage folder before every run, so
// each run copies every receipt anew.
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

}  // namespace

int main(int argc, char** argv) { return run_gui_benchmarks(argc, argv); }
