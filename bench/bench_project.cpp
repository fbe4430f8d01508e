// Month files: hashing a receipt file, saving and loading a full month, and
// the scan of an owner's other months for receipts already booked.
#include "files.h"
#include "project.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <clocale>

using namespace belvaro;

namespace {

ProjectPtr big_month(const QString& dir, int entries, int year, int month) {
    auto p = std::make_shared<Project>();
    p->name = QStringLiteral("Monat");
    p->year = year;
    p->month = month;
    p->output_dir = dir;
    for (int i = 0; i < entries; ++i) {
        auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/beleg-%1.pdf").arg(i));
        e->file_hash = QStringLiteral("%1").arg(i + month * 100000, 64, 16, QLatin1Char('0'));
        e->vendor = QStringLiteral("Bäckerei Müller");
        e->brutto = 12.5 + i;
        e->status = QString(Status::OK);
        e->splits = {{10.0, 8.1}, {2.5 + i, 2.6}};
        e->raw_text = QString(2000, QLatin1Char('x'));  // a typical page of text
        p->entries.push_back(e);
    }
    return p;
}

void BM_FileSha256(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("receipt.pdf");
    write_direct(path, QByteArray(int(state.range(0)), 'a'));
    for (auto _ : state) benchmark::DoNotOptimize(file_sha256(path));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FileSha256)->Arg(200 << 10)->Arg(8 << 20);

void BM_SaveMonth(benchmark::State& state) {
    QTemporaryDir dir;
    auto p = big_month(dir.path(), int(state.range(0)), 2026, 10);
    for (auto _ : state) p->save();
}
BENCHMARK(BM_SaveMonth)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_LoadMonth(benchmark::State& state) {
    QTemporaryDir dir;
    auto p = big_month(dir.path(), int(state.range(0)), 2026, 10);
    p->save();
    for (auto _ : state) benchmark::DoNotOptimize(Project::load(p->state_file()));
}
BENCHMARK(BM_LoadMonth)->Arg(200)->Unit(benchmark::kMillisecond);

// Two years of months with 200 receipts each.
void BM_CrossMonthDupes(benchmark::State& state) {
    QTemporaryDir dir;
    for (int m = 1; m <= 24; ++m) {
        const QString md = QDir(dir.path()).filePath(QStringLiteral("%1-%2").arg(2025 + (m - 1) / 12).arg((m - 1) % 12 + 1, 2, 10, QLatin1Char('0')));
        big_month(md, 200, 2025 + (m - 1) / 12, (m - 1) % 12 + 1)->save_without_touch();
    }
    const QString current = QDir(dir.path()).filePath("2026-12");
    for (auto _ : state) benchmark::DoNotOptimize(find_cross_month_dupes(dir.path(), current));
}
BENCHMARK(BM_CrossMonthDupes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
