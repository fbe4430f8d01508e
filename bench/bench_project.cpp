// Month files: hashing a receipt file, saving and loading a full month, a
// month of 100,000 receipts opened and saved after an edit as the receipts
// page does it, and the scan of an owner's other months for receipts
// already booked.
#include "files.h"
#include "project.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

#include <QFile>
#include <QFileInfo>

#include <clocale>
#include <fstream>
#include <string>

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

// A month as reading leaves it: dates, vendors, amounts, reasons, warnings
// and some 500 characters of receipt text (about 890 bytes a receipt on disk).
ProjectPtr read_month(const QString& dir, int entries) {
    auto p = std::make_shared<Project>();
    p->name = QStringLiteral("Gross AG 2026-03");
    p->year = 2026;
    p->month = 3;
    p->output_dir = dir;
    p->created_at = QStringLiteral("2026-03-01T08:00:00");
    const QString text = QStringLiteral("Bäckerei Müller AG\nBahnhofstrasse 1, 8001 Zürich\n").repeated(10).left(500);
    for (int i = 0; i < entries; ++i) {
        auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/2026-03/beleg-%1.pdf").arg(i));
        e->file_hash = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
        e->source_filename = QStringLiteral("beleg-%1.pdf").arg(i);
        e->date_iso = QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        e->vendor = QStringLiteral("Bäckerei Müller %1").arg(i % 50);
        e->brutto = 3.5 + (i * 37 % 900) / 7.0;
        e->status = QString(i % 4 ? Status::OK : Status::NEEDS_REVIEW);
        if (i % 4 == 0) e->review_reasons = {QStringLiteral("MWST-Satz nicht erkannt")};
        if (i % 9 == 0) e->warnings = {QStringLiteral("Fremdwährung EUR, Kurs 0.95 → 12.30 in Grundwährung")};
        e->account = QStringLiteral("6640");
        e->vat_source = QStringLiteral("text");
        e->raw_text = text;
        p->entries.push_back(e);
    }
    return p;
}

// Megabytes of the process's resident set: now ("VmRSS") or its peak since
// the last reset_peak ("VmHWM").
double resident_mb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size() + 1)) / 1024.0;
    return 0.0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

constexpr int kBigMonth = 100000;

struct BigMonthFile {
    QTemporaryDir dir;
    QString path;
    BigMonthFile() {
        auto p = read_month(dir.path(), kBigMonth);
        p->save();
        path = p->state_file();
    }
};
BigMonthFile& big_month_file() {
    static BigMonthFile f;
    return f;
}

// Counters: file_mb, and peak_mb, the most memory the process held while
// opening above what it held before (clean only with this benchmark alone:
// --benchmark_filter=BigMonthOpen).
void BM_BigMonthOpen(benchmark::State& state) {
    BigMonthFile& f = big_month_file();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double before = resident_mb("VmRSS:");
        reset_peak();
        state.ResumeTiming();
        auto p = Project::load(f.path);
        benchmark::DoNotOptimize(p.get());
        state.PauseTiming();
        peak = std::max(peak, resident_mb("VmHWM:") - before);
        if (p->entries.size() != size_t(kBigMonth)) state.SkipWithError("not every receipt was read");
        p.reset();
        state.ResumeTiming();
    }
    state.counters["file_mb"] = double(QFileInfo(f.path).size()) / (1024.0 * 1024.0);
    state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_BigMonthOpen)->Unit(benchmark::kMillisecond);

// One edit, then what the receipts page does to save it: the check for a
// change, the look for a file changed elsewhere, the save with its backup.
void BM_BigMonthSaveAfterEdit(benchmark::State& state) {
    BigMonthFile& f = big_month_file();
    auto p = Project::load(f.path);
    // Counted over runs of the benchmark, which each load the file again:
    // every edit writes a note the file does not hold yet.
    static int i = 0;
    for (auto _ : state) {
        p->entries[size_t(i * 7919 % kBigMonth)]->note = QStringLiteral("Notiz %1").arg(i);
        ++i;
        if (p->unchanged_since_sync() || !p->set_aside_foreign_file().isEmpty()) {
            state.SkipWithError("the edit was not seen as a change of this window");
            break;
        }
        p->save();
    }
    if (!QFileInfo::exists(f.path + QStringLiteral(".bak"))) state.SkipWithError("no backup was made");
}
BENCHMARK(BM_BigMonthSaveAfterEdit)->Unit(benchmark::kMillisecond);

// What the receipts page does to save a month nothing changed in: the check
// for a change, the look for a file changed elsewhere, and the write as it
// stands.
void BM_BigMonthSaveUnchanged(benchmark::State& state) {
    BigMonthFile& f = big_month_file();
    auto p = Project::load(f.path);
    const QString stamp = p->updated_at;
    for (auto _ : state) {
        if (!p->unchanged_since_sync() || p->file_changed_elsewhere()) {
            state.SkipWithError("the month was seen as changed");
            break;
        }
        p->save();
    }
    if (p->updated_at != stamp) state.SkipWithError("the stamp moved");
}
BENCHMARK(BM_BigMonthSaveUnchanged)->Unit(benchmark::kMillisecond);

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
