// Building and showing the main window over a working folder of 30 clients,
// the start client with a month of 300 receipts.
#include "config.h"
#include "paths.h"
#include "platform.h"
#include "ui/main_window.h"
#include "ui/style.h"
#include "workspace/client.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>

namespace {

constexpr int kClients = 30;
constexpr int kReceipts = 300;

// Built once and shared by every iteration. The temporary folder lives as long as the fixture, so
// the paths saved in the settings stay valid while windows open.
struct Fixture {
    QTemporaryDir dir;
    Fixture() {
        // Home, program and code folder all point into the temporary folder. The paths are reset
        // before the settings, and both before anything is saved, so the run works on its own
        // settings rather than the user's.
        belvaro::platform::Environment env;
        env.exe_path = dir.path() + QStringLiteral("/bin/belvaro");
        env.home = dir.path() + QStringLiteral("/home");
        env.code_dir = dir.path() + QStringLiteral("/src");
        belvaro::reset_paths_for_tests(env);
        belvaro::reset_config_for_tests();
        const QString root = dir.path() + QStringLiteral("/arbeit");
        belvaro::Workspace ws = belvaro::Workspace::open(root);
        ws.firm_name = QStringLiteral("Treuhand");
        ws.save();
        // Ids are padded to two digits and run from k00 to k29; the settings below name the first
        // one as the start client.
        for (int i = 0; i < kClients; ++i) {
            auto c = std::make_shared<belvaro::Client>();
            c->id = QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
            c->name = QStringLiteral("Kunde %1").arg(i, 2, 10, QLatin1Char('0'));
            c->folder = ws.clients_dir() + QLatin1Char('/') + c->id;
            c->save();
            // Only k00 gets a month; the other 29 clients are just saved.
            if (i != 0) continue;
            belvaro::ProjectPtr month = c->open_period(2026, 3);
            for (int r = 0; r < kReceipts; ++r) {
                auto e = std::make_shared<belvaro::ReceiptEntry>(QStringLiteral("/belege/%1.pdf").arg(r));
                e->vendor = QStringLiteral("Laden %1").arg(r % 40);
                e->brutto = 10.0 + r * 0.35;
                // The remainders mix the rows: 43 of the 300 receipts are up for review and 60
                // have no account. Receipt 35 is both, receipt 7 only the first.
                e->status = r % 7 == 0 ? QStringLiteral("review") : QStringLiteral("ok");
                e->account = r % 5 == 0 ? QString() : QStringLiteral("6500");
                month->entries.push_back(e);
            }
            month->save();
        }
        // The window is given no arguments, so the workspace and start client have to be in the
        // settings before it is built.
        belvaro::Config& cfg = belvaro::get_config();
        cfg.workspace_dir = root;
        cfg.last_client = QStringLiteral("k00");
        cfg.save();
    }
};

void BM_BuildAndShowMainWindow(benchmark::State& state) {
    // Constructed on the first call, ahead of the loop, so writing the clients and the month is
    // not timed.
    static Fixture fixture;
    for (auto _ : state) {
        belvaro::ui::MainWindow window;
        window.show();
        // Handles the events that showing the window has queued. The window is destroyed at the
        // end of each pass, so its teardown is timed too.
        QCoreApplication::processEvents();
        // Guards against timing an empty window: without the month and its 300 receipts the run is
        // reported as an error.
        if (!window.project || window.project->entries.size() != size_t(kReceipts)) {
            state.SkipWithError("the start month did not open");
            break;
        }
    }
}
BENCHMARK(BM_BuildAndShowMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before QApplication is constructed, which picks the platform plugin. A value
    // already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // QApplication takes over the locale of the environment on Unix, so the number format is set
    // back after it; a decimal comma would otherwise reach the C number functions.
    std::setlocale(LC_NUMERIC, "C");
    belvaro::ui::apply_light_theme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
