// The receipts table over a month of 2,000 receipts (BELVARO_BENCH_ROWS), one
// user action per iteration: a change of the search text, a sort by one
// column, one typed cell edit with its re-classification.
#include "bench_rows.h"
#include "gui_bench_main.h"
#include "ui/belege_model.h"
#include "ui/belege_proxy.h"
#include "workspace/client.h"

#include <array>

using namespace belvaro;
using namespace belvaro::ui;

namespace {

// A month with its model and sorted proxy, ready for one user action at a time. The proxy is
// declared after the model it reads, so it is destroyed first.
struct Table {
    ClientPtr client = std::make_shared<Client>();
    ProjectPtr month = std::make_shared<Project>();
    EntriesModel model;
    ProxyModel proxy;

    explicit Table(int rows) {
        client->accounts = {{QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                            {QStringLiteral("6500"), QStringLiteral("Büromaterial")},
                            {QStringLiteral("6570"), QStringLiteral("Informatik")}};
        client->category_map.set(QStringLiteral("Reise"), QStringLiteral("6640"));
        const std::array<const char*, 6> vendors{"Migros", "Coop", "SBB", "Hotel Adler", "Bäckerei Müller", "Digitec"};
        const std::array<const char*, 6> statuses{"ok", "review", "ok", "duplicate", "ok", "other_month"};
        month->year = 2026;
        month->month = 3;
        for (int i = 0; i < rows; ++i) {
            auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/beleg-%1.pdf").arg(i));
            e->source_filename = QStringLiteral("beleg-%1.pdf").arg(i);
            // Vendor and status both follow i % 6, so a vendor keeps one status throughout: Coop
            // is always "review", Hotel Adler always "duplicate". Half the rows are "ok".
            e->vendor = QString::fromUtf8(vendors[size_t(i % 6)]);
            // 37 and 900 share no factor, so the amounts run from 3.50 to 902.50 out of row order
            // and repeat only after 900 rows. Row 24 gives 888 + 3.5 = 891.50, row 25 gives 28.50.
            e->brutto = 3.5 + (i * 37 % 900);
            e->date_iso = QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            e->status = QString::fromLatin1(statuses[size_t(i % 6)]);
            // Rows 0, 3, 6 and so on have no account.
            e->account = i % 3 ? QStringLiteral("6640") : QString();
            if (i % 7 == 0) e->currency = QStringLiteral("EUR");
            if (i % 5 == 0) e->review_reasons = {QStringLiteral("Datum prüfen")};
            month->entries.push_back(e);
        }
        // The month is filled before the model receives it, so no row is added behind the model's
        // back.
        model.set_project(month, client);
        proxy.setSourceModel(&model);
        proxy.sort(COL_STATUS, Qt::AscendingOrder);
    }
};

constexpr int kDefaultRows = 2000;
// Apply takes a function with the benchmark as its only argument, so this one supplies the default
// row count.
void default_rows(benchmark::internal::Benchmark* b) { rows_args(b, kDefaultRows); }

void BM_SetFilter(benchmark::State& state) {
    Table t(int(state.range(0)));
    const std::array<QString, 2> texts{QStringLiteral("migros"), QString()};
    size_t i = 0;
    for (auto _ : state) {
        // The two texts alternate, so each call brings a different filter from the one before.
        // "Migros" is the vendor of 334 of 2,000 rows.
        t.proxy.set_filter(texts[i++ % 2], {});
        // Asking for the row count keeps work the proxy may have put off inside the timed step.
        benchmark::DoNotOptimize(t.proxy.rowCount());
    }
}
BENCHMARK(BM_SetFilter)->Apply(default_rows)->Unit(benchmark::kMillisecond);

// The second argument is the column, the third the direction, 1 being descending. Four columns in
// two directions make eight runs per row count.
void BM_Sort(benchmark::State& state) {
    Table t(int(state.range(0)));
    const int column = int(state.range(1));
    const auto order = state.range(2) ? Qt::DescendingOrder : Qt::AscendingOrder;
    for (auto _ : state) {
        state.PauseTiming();
        t.proxy.sort(-1);  // back to the month's order, so every sort starts afresh
        state.ResumeTiming();
        t.proxy.sort(column, order);
        benchmark::DoNotOptimize(t.proxy.rowCount());
    }
}
BENCHMARK(BM_Sort)
    ->ArgNames({"rows", "column", "descending"})
    ->ArgsProduct({bench_rows(kDefaultRows), {COL_STATUS, COL_DATE, COL_GROSS, COL_VENDOR}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_EditCell(benchmark::State& state) {
    const int rows = int(state.range(0));
    Table t(rows);
    // Taken from the source model, where the proxy's sorting moves nothing: row 1000 of 2,000 for
    // the whole run.
    const QModelIndex cell = t.model.index(rows / 2, COL_GROSS);
    // Two amounts in different notations, one with a decimal comma, one with an apostrophe for
    // thousands and a point. Alternating them gives the cell a new text on every edit.
    const std::array<QString, 2> amounts{QStringLiteral("123,40"), QStringLiteral("1'234.50")};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(t.model.setData(cell, amounts[i++ % 2]));
}
BENCHMARK(BM_EditCell)->Apply(default_rows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return run_gui_benchmarks(argc, argv); }
