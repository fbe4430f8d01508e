// Closing a month of 300 one-page receipts in the by-account mode: the
// booking proposal, one account document per account, the journals and the
// stamp. Every iteration closes the same month again.
#include "close_fixture.h"
#include "gui_bench_main.h"

#include <QTemporaryDir>

namespace {

void BM_CloseMonth(benchmark::State& state) {
    QTemporaryDir sandbox, root;
    use_default_settings(sandbox, QStringLiteral("bench_month_closing"));
    const close_fixture::Month m =
        close_fixture::make_month(root.path(), static_cast<int>(state.range(0)), QStringLiteral("accountant"));
    qsizetype files = 0;
    for (auto _ : state) {
        const auto r = belvaro::builder::build_month(*m.project, m.owner, QStringLiteral("Muster AG"), m.out);
        files = r.files.size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_CloseMonth)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return run_gui_benchmarks(argc, argv); }
