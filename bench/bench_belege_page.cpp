// The receipts page shown with a month of 2,000 receipts (BELVARO_BENCH_ROWS):
// one cell edit from setData through the warnings of the receipts it touches,
// the repaint and the autosave scheduled; and one save of that month to its
// state file.
#include "bench_rows.h"
#include "config.h"
#include "paths.h"
#include "platform.h"
#include "ui/belege_model.h"
#include "ui/belege_page.h"
#include "ui/style.h"
#include "workspace/client.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>
#include <clocale>
#include <cstdlib>

using namespace belvaro;
using namespace belvaro::ui;

namespace {

constexpr int kDefaultRows = 2000;
void default_rows(benchmark::internal::Benchmark* b) { rows_args(b, kDefaultRows); }

// A shown page over a generated month, with its files in a temporary directory. The page is
// declared last and so destroyed first, while the month, the client and the directory still exist.
struct Fixture {
    const int rows;
    QTemporaryDir dir;
    ClientPtr client = std::make_shared<Client>();
    ProjectPtr month;
    BelegePage page;

    explicit Fixture(int rows_) : rows(rows_) {
        // Home, program and code paths all point into the temporary directory, which keeps the run
        // away from the user's own files. They are set before the config is reset, so that a
        // config read afterwards is looked for there.
        platform::Environment env;
        env.exe_path = dir.path() + QStringLiteral("/bin/belvaro");
        env.home = dir.path() + QStringLiteral("/home");
        env.code_dir = dir.path() + QStringLiteral("/src");
        reset_paths_for_tests(env);
        reset_config_for_tests();
        client->id = QStringLiteral("acme");
        client->name = QStringLiteral("Acme AG");
        client->folder = dir.path() + QStringLiteral("/kunden/acme");
        client->accounts = {{QStringLiteral("6640"), QStringLiteral("Reisespesen")},
                            {QStringLiteral("6500"), QStringLiteral("Büromaterial")}};
        month = client->open_period(2026, 3);
        const std::array<const char*, 6> vendors{"Migros", "Coop", "SBB", "Hotel Adler", "Bäckerei Müller", "Digitec"};
        const std::array<const char*, 4> statuses{"ok", "review", "ok", "excluded"};
        for (int i = 0; i < rows; ++i) {
            auto e = std::make_shared<ReceiptEntry>(QStringLiteral("/belege/beleg-%1.pdf").arg(i));
            e->source_filename = QStringLiteral("beleg-%1.pdf").arg(i);
            e->vendor = QString::fromUtf8(vendors[size_t(i % 6)]);
            e->brutto = 3.5 + (i * 37 % 900);
            e->date_iso = QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            // Status repeats every 4 rows and vendor every 6, so the pairs repeat every 12 and a
            // vendor can have several statuses: Coop is "review" in row 1 and "excluded" in row 7.
            e->status = QString::fromLatin1(statuses[size_t(i % 4)]);
            e->account = i % 3 ? QStringLiteral("6640") : QString();
            if (i % 7 == 0) e->currency = QStringLiteral("EUR");
            month->entries.push_back(e);
        }
        page.resize(1440, 800);
        page.show();
        page.set_project(month, client);
        // Handles the events of showing and filling the page now, so that they do not fall into
        // the first timed edit.
        QCoreApplication::processEvents();
    }
};

// One page per month size, closed before the application object goes (a
// widget outliving it crashes at exit).
std::map<int, std::unique_ptr<Fixture>> g_fixtures;

// Asking the map for a new size adds an empty slot, which the reference then fills; later calls
// get the same page back. Benchmarks of one size therefore share a month, including the notes that
// earlier ones left in it.
Fixture& fixture(const benchmark::State& state) {
    std::unique_ptr<Fixture>& f = g_fixtures[int(state.range(0))];
    if (!f) f = std::make_unique<Fixture>(int(state.range(0)));
    return *f;
}

void BM_CellEdit(benchmark::State& state) {
    Fixture& f = fixture(state);
    // The note column of the middle row, addressed in the source model.
    const QModelIndex cell = f.page.model->index(f.rows / 2, COL_NOTE);
    int i = 0;
    for (auto _ : state) {
        // The number makes each note differ from the one before. After an error the loop has to be
        // left by hand, as SkipWithError does not end it.
        if (!f.page.model->setData(cell, QStringLiteral("Notiz %1").arg(i++))) {
            state.SkipWithError("the edit was refused");
            break;
        }
        QCoreApplication::processEvents();  // the repaint
        // A running timer shows that the edit got as far as scheduling its save.
        if (!f.page._save_timer->isActive()) {
            state.SkipWithError("no autosave scheduled");
            break;
        }
    }
    // Stops the save still pending from the last edit, so it cannot fire during a later benchmark.
    f.page._save_timer->stop();
}
BENCHMARK(BM_CellEdit)->Apply(default_rows)->Unit(benchmark::kMillisecond);

void BM_SaveMonth(benchmark::State& state) {
    Fixture& f = fixture(state);
    int i = 0;
    for (auto _ : state) {
        // Set on the entry itself and not through the model, so the time holds the save without an
        // edit's signals and repaint. It needs a month with at least one row.
        f.month->entries.front()->note = QStringLiteral("Notiz %1").arg(i++);  // a change, so it writes
        if (!f.page.save()) {
            state.SkipWithError("the month was not saved");
            break;
        }
    }
}
BENCHMARK(BM_SaveMonth)->Apply(default_rows)->Unit(benchmark::kMillisecond);

// A save with nothing changed (a switch, an explicit save, the end of a
// reading run): the month is written as it stands, its stamp kept.
void BM_SaveUnchangedMonth(benchmark::State& state) {
    Fixture& f = fixture(state);
    // Writes out whatever earlier benchmarks changed. The stamp is read only after this save, so
    // the saves in the loop have no change left that could move it.
    if (!f.page.save()) state.SkipWithError("the month was not saved");
    const QString stamp = f.month->updated_at;
    for (auto _ : state) {
        if (!f.page.save()) {
            state.SkipWithError("the month was not saved");
            break;
        }
    }
    // Checked once after the loop: one moved stamp in any iteration would still show here.
    if (f.month->updated_at != stamp) state.SkipWithError("the stamp moved");
    if (!QFileInfo::exists(f.month->state_file() + QStringLiteral(".bak"))) state.SkipWithError("no backup was made");
}
BENCHMARK(BM_SaveUnchangedMonth)->Apply(default_rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The platform must be chosen before QApplication is built, which reads this variable.
    // Offscreen needs no display; a value set by the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Placed after QApplication, which adopts the system's number format on Unix.
    std::setlocale(LC_NUMERIC, "C");
    apply_light_theme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixtures.clear();
    return 0;
}
