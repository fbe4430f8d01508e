// belvaro-close OUT [N] [MODE]
//
// In a new or empty folder OUT: makes a working folder with the client
// "Muster AG" and October 2026 with N ok receipts (default 300) drawn as
// one-page PDFs, then closes the month with build_month into OUT/ablage and
// prints every written file and a summary line. MODE is "accountant" (the
// default), "simple" (single account 6640) or "employee" (Anna Muster); with
// "team" the company gets three employees (one archived, one paid by the
// company card) with October 2026 months of about N/3 receipts each, and
// their overview is written by build_team_overview into OUT/ablage.
// The default settings are held in memory. The benchmark of the closing.
#include "tool_settings.h"
#include "builder/team.h"
#include "close_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <clocale>
#include <cstdio>
#include <exception>

using namespace belvaro;

namespace {

int usage(const char* why) { return usage_error(why, "belvaro-close OUT [N] [MODE]\n  MODE: accountant (default), simple, employee, team"); }

}  // namespace

int main(int argc, char** argv) {
    prefer_offscreen();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) return usage("wrong number of arguments");
    const QString root = QFileInfo(args[1]).absoluteFilePath();
    int n = 300;
    if (args.size() >= 3) {
        if (!QRegularExpression(QStringLiteral("^[0-9]{1,5}$")).match(args[2]).hasMatch()) return usage("N must be a whole number");
        n = args[2].toInt();
    }
    const QString mode = args.size() == 4 ? args[3] : QStringLiteral("accountant");
    if (!QStringList({"accountant", "simple", "employee", "team"}).contains(mode)) return usage("unknown MODE");
    if (QFileInfo::exists(root) &&
        (!QFileInfo(root).isDir() || !QDir(root).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)))
        return usage("OUT must be a new or empty folder");

    QTemporaryDir sandbox;
    if (!sandbox.isValid()) return usage("no temporary folder");
    use_default_settings(sandbox, QStringLiteral("belvaro-close"));

    try {
        if (!QDir().mkpath(root)) throw std::runtime_error("cannot make " + root.toStdString());
        QStringList files, warnings;
        int receipts = 0;
        QElapsedTimer t;
        if (mode == QLatin1String("team")) {
            const close_fixture::Team team = close_fixture::make_team(root, n);
            receipts = team.ok_receipts;
            t.start();
            files = builder::build_team_overview(team.company, 2026, 10, QStringLiteral("Muster AG"), team.out);
        } else {
            const close_fixture::Month m = close_fixture::make_month(root, n, mode);
            receipts = m.ok_receipts;
            t.start();
            const builder::MonthResult r = builder::build_month(*m.project, m.owner, QStringLiteral("Muster AG"), m.out);
            files = r.files;
            warnings = r.warnings;
        }
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        for (const QString& f : files) std::printf("%s\n", qPrintable(f));
        for (const QString& w : warnings) std::printf("warning: %s\n", qPrintable(w));
        std::printf("closed %d receipts in %s s: %d files, %d warnings\n", receipts, fixed_text(seconds, 2).c_str(),
                    int(files.size()), int(warnings.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
