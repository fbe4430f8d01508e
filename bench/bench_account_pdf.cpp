// Stamping and merging 200 one-page receipts into an account document, beside
// the qpdf program merging the same files without stamps.
#include "gui_bench_main.h"
#include "report/account_pdf.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>

using namespace belvaro::report;

namespace {

constexpr int kReceipts = 200;

// Builds the PDF in memory. At 72 dots per inch a device unit is one point, so the 30 lines run
// from y = 80 to 80 + 29 * 16 = 544, well inside an A4 page of about 842 points.
QByteArray one_page(const QString& text) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    p.setFont(QFont(QStringLiteral("Helvetica"), 12));
    for (int line = 0; line < 30; ++line)
        p.drawText(QPointF(60, 80 + line * 16), text + QStringLiteral(" Position %1  CHF %2.50").arg(line).arg(line * 7));
    // Ends the document here, so that the closing parts of the PDF are in bytes before they are
    // returned.
    p.end();
    return bytes;
}

struct Fixture {
    QTemporaryDir dir;
    QByteArray cover;
    std::vector<ReceiptFile> receipts;
    QStringList files;
    Fixture() {
        cover = one_page(QStringLiteral("Cover"));
        for (int i = 1; i <= kReceipts; ++i) {
            // Padded to three digits: receipt 7 becomes r007.pdf.
            const QString path = dir.filePath(QStringLiteral("r%1.pdf").arg(i, 3, 10, QLatin1Char('0')));
            QFile f(path);
            const QByteArray bytes = one_page(QStringLiteral("Receipt %1").arg(i));
            // A short write aborts the program, as a truncated receipt would make both merge times
            // meaningless.
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::abort();
            receipts.push_back({i, path, QFileInfo(path).fileName()});
            files << path;
        }
    }
};

// Built on the first call and then shared, so both benchmarks merge the same files. Being local to
// the function, it draws no text before main has started. Callers fetch it ahead of their timing
// loop, which keeps the 200 writes out of the figures.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_StampAndMerge(benchmark::State& state) {
    Fixture& f = fixture();
    // This limit outlives the call, so it is set before the loop and cleared after it; otherwise
    // the next run would inherit it.
    set_max_pdf_bytes_for_tests(state.range(0));
    const QString out = f.dir.filePath(QStringLiteral("6640_Reise_2026-03.pdf"));
    for (auto _ : state) {
        auto warnings = write_account_pdf(f.cover, QStringLiteral("6640"), f.receipts, out, QStringLiteral("Muster AG"));
        benchmark::DoNotOptimize(warnings);
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
    set_max_pdf_bytes_for_tests(std::nullopt);
}
// 0 = never split (one write); 12 MB = the size test in memory, then the write.
BENCHMARK(BM_StampAndMerge)->Arg(0)->Arg(12'000'000)->Unit(benchmark::kMillisecond);

// Each iteration starts a new process, so the time includes the program's start and exit as well
// as the merge.
void BM_QpdfProgramMerge(benchmark::State& state) {
    Fixture& f = fixture();
    const QString out = f.dir.filePath(QStringLiteral("qpdf-merged.pdf"));
    QStringList args{QStringLiteral("--empty")};
    // qpdf closes and reopens its inputs when given more than 200 files
    // unless asked to keep them open.
    if (state.range(0) != 0) args << QStringLiteral("--keep-files-open=y");
    // Starting from an empty document, the output takes its pages only from the files listed
    // between --pages and the closing --.
    args << QStringLiteral("--pages");
    args << f.files << QStringLiteral("--") << out;
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("qpdf"), args);
        // Waits up to two minutes; a program that cannot be started also ends up here.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) state.SkipWithError("qpdf failed");
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
}
BENCHMARK(BM_QpdfProgramMerge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_gui_benchmarks(argc, argv); }
