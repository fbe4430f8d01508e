// The booking proposal of a busy month: 500 ok receipts over 40 accounts,
// every fifth split over two rates, every tenth with a card fee; the figures
// alone and the whole PDF written to a file.
#include "gui_bench_main.h"
#include "project.h"
#include "report/booking.h"
#include "report/documents.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>

using namespace belvaro;

namespace {

// Builds the month in memory: 500 receipts give 550 entries, since every tenth adds a fee entry
// right behind its own. Every receipt with a fee is also a split one, as a multiple of 10 is a
// multiple of 5.
Project busy_month(int receipts) {
    Project p;
    p.name = QStringLiteral("2026-03");
    p.year = 2026;
    p.month = 3;
    for (int i = 0; i < receipts; ++i) {
        const QString file = QStringLiteral("beleg-%1.pdf").arg(i);
        auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/") + file);
        e->source_filename = file;
        e->status = QString(Status::OK);
        // Receipt 30 gets day 1 + 2 and hour 8 + 0, so 2026-03-03T08:15.
        e->date_iso = QStringLiteral("2026-03-%1T%2:15").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(8 + i % 10, 2, 10, QLatin1Char('0'));
        e->vendor = QStringLiteral("Händler %1").arg(i % 70);
        e->brutto = 12.35 + i;
        e->mwst_rate = (i % 3 == 0) ? 2.6 : 8.1;
        // Accounts run from 6000 to 6390; the fees' 6840 lies outside them and adds one more.
        e->account = QString::number(6000 + (i % 40) * 10);
        if (i % 5 == 0) {
            // Replaces the single rate set above, as the two parts carry their own. They add up to
            // the gross amount: receipt 5 has 10.00 at 8.1 and 7.35 at 2.6, together 17.35.
            e->mwst_rate = -1;
            e->splits = {{10.0, 8.1}, {2.35 + i, 2.6}};
        }
        p.entries.push_back(e);
        if (i % 10 == 0) {
            auto fee = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/") + file);
            fee->source_filename = file;
            fee->kind = QStringLiteral("fee");
            // The fee names its receipt by file name, so this has to equal the receipt's
            // source_filename.
            fee->linked_to = file;
            fee->status = QString(Status::OK);
            fee->brutto = 1.5;
            fee->mwst_rate = 0.0;
            fee->account = QStringLiteral("6840");
            p.entries.push_back(fee);
        }
    }
    return p;
}

void BM_BookingRows(benchmark::State& state) {
    // Built once outside the loop and const, so every iteration works out the same figures.
    const Project p = busy_month(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(report::booking_rows(p));
}
BENCHMARK(BM_BookingRows)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_BookingProposalPdf(benchmark::State& state) {
    const Project p = busy_month(static_cast<int>(state.range(0)));
    QTemporaryDir dir;
    // Each iteration writes to this same path, and the directory goes with its contents when the
    // function returns.
    const QString path = dir.filePath(QStringLiteral("Buchungsvorschlag_2026-03.pdf"));
    for (auto _ : state) benchmark::DoNotOptimize(report::build_overview_pdf(p, nullptr, QStringLiteral("Muster AG"), path));
}
BENCHMARK(BM_BookingProposalPdf)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_gui_benchmarks(argc, argv); }
