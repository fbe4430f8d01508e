// The quarterly and the annual report of a client whose year has twelve
// months of 300 ok receipts each over 40 accounts: both reports, PDF and
// workbook, read afresh from the month files on every iteration.
#include "gui_bench_main.h"
#include "periodic/run.h"
#include "project.h"
#include "tool_settings.h"
#include "workspace/client.h"

#include <QTemporaryDir>

namespace {

using namespace belvaro;

ClientPtr year_client(const QString& folder) {
    auto c = std::make_shared<Client>();
    c->name = QStringLiteral("Muster AG");
    c->folder = folder;
    // Accounts 6000 to 6390 in steps of 10, the same numbers the receipts below are booked to.
    for (int a = 0; a < 40; ++a)
        c->accounts.push_back({QString::number(6000 + a * 10), QStringLiteral("Aufwand %1").arg(a + 1)});
    const double rates[] = {8.1, 2.6, 3.8, 0.0};
    for (int m = 1; m <= 12; ++m) {
        ProjectPtr p = c->open_period(2026, m);
        for (int i = 0; i < 300; ++i) {
            auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/%1-%2.pdf").arg(m).arg(i));
            e->source_filename = QStringLiteral("%1-%2.pdf").arg(m).arg(i);
            // The day stays between 1 and 28, so the date exists in February too: i = 27 gives day
            // 28, i = 28 starts again at 01.
            e->date_iso = QStringLiteral("2026-%1-%2").arg(m, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
            // 37 and 1000 share no factor, so the 300 amounts of a month all differ, between 10.0
            // and 109.9: i = 1 gives 13.7, i = 28 gives 13.6.
            e->brutto = 10.0 + (i * 37 % 1000) / 10.0;
            e->mwst_rate = rates[i % 4];
            // As 40 is a multiple of 4, an account keeps one rate throughout: 6000 has 8.1, 6010
            // has 2.6. The first 20 accounts get 8 receipts a month, the others 7.
            e->account = QString::number(6000 + (i % 40) * 10);
            e->status = QString(Status::OK);
            p->entries.push_back(e);
        }
        // The months have to be on disk before the timed loop, since the reports are built from
        // the files.
        p->save();
    }
    return c;
}

void BM_PeriodReports(benchmark::State& state) {
    QTemporaryDir sandbox, root;
    // Comes before the client is created, so that its files are written under the default
    // settings.
    use_default_settings(sandbox, QStringLiteral("bench_period_reports"));
    const ClientPtr client = year_client(root.filePath(QStringLiteral("kunden/muster-ag")));
    qsizetype files = 0;
    for (auto _ : state) {
        const QStringList written = periodic::build_periodic(*client, client->name, 2026, 12, QString(), true, true);
        files = written.size();
        benchmark::DoNotOptimize(files);
    }
    // The count from the last iteration, shown beside the time so that a run which wrote fewer
    // documents stands out.
    state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_PeriodReports)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return run_gui_benchmarks(argc, argv); }
