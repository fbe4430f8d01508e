// Reading hostile files through a reader process as the receipts page does,
// with the program's own page and file limits: each file must end within
// its bounds with an entry that says why. The label shows status and
// reasons. The OCR program is used when it is installed (the costly drawing
// and the blank pages then go through it).
#include "config.h"
#include "gui_bench_main.h"
#include "hostile_pdfs.h"
#include "reader_process.h"

#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace {

using namespace belvaro;

const std::vector<hostile::HostilePdf>& files() {
    static const std::vector<hostile::HostilePdf> all = hostile::hostile_pdfs();
    return all;
}

void BM_ReadHostileFile(benchmark::State& state) {
    const hostile::HostilePdf& pdf = files()[std::size_t(state.range(0))];
    static QTemporaryDir dir;
    const QString path = dir.filePath(pdf.name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf.bytes) != pdf.bytes.size()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    f.close();
    reader::ReaderClient client;
    if (!client.start()) {
        state.SkipWithError("no reader");
        return;
    }
    QString label;
    for (auto _ : state) {
        const EntryPtr e = client.read(path, {2026, 5});
        label = pdf.name + QLatin1Char(' ') + (e ? e->status + QStringLiteral(": ") + e->review_reasons.join(" · ") : QStringLiteral("none"));
    }
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_ReadHostileFile)
    ->DenseRange(0, int(files().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    publish_recognition_settings(Config());
    return run_gui_benchmarks(argc, argv);
}
