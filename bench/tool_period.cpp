// belvaro-period CLIENT_FOLDER YEAR MONTH [quarter|year|both]
//
// Renews the quarterly report (quarter), the annual report (year) or both
// (the default) of the client in CLIENT_FOLDER for the month YEAR-MONTH, as
// a month closing does: the client's name as the firm, no general storage
// folder, the default settings held in memory. Prints each written path and
// last "N files, T ms"; exits 1 with the error when the run fails.
#include "money.h"
#include "periodic/run.h"
#include "tool_settings.h"
#include "workspace/client.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <exception>

using namespace belvaro;

namespace {

const char* const USAGE = "belvaro-period CLIENT_FOLDER YEAR MONTH [quarter|year|both]";

int usage(const char* why) { return usage_error(why, USAGE); }

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = answer_options(argc, argv, USAGE)) return *answered;
    prefer_offscreen();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 5) return usage("wrong number of arguments");
    const QString folder = QFileInfo(args[1]).absoluteFilePath();
    const auto year = whole_number(args[2], 1, 9999);
    const auto month = whole_number(args[3], 1, 12);
    const QString which = args.size() == 5 ? args[4] : QStringLiteral("both");
    if (!QFileInfo(folder).isDir()) return usage("CLIENT_FOLDER is no folder");
    if (!year) return usage("YEAR must be a year 1-9999");
    if (!month) return usage("MONTH must be 1-12");
    if (!QStringList({"quarter", "year", "both"}).contains(which)) return usage("unknown report choice");

    QTemporaryDir sandbox;
    if (!sandbox.isValid()) return usage("no temporary folder");
    use_default_settings(sandbox, QStringLiteral("belvaro-period"));

    try {
        const ClientPtr client = Client::load(folder);
        client->folder = folder;
        QElapsedTimer t;
        t.start();
        const QStringList files =
            periodic::build_periodic(*client, client->name, *year, *month, QString(),
                                     which != QLatin1String("year"), which != QLatin1String("quarter"));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        for (const QString& f : files) std::printf("%s\n", f.toLocal8Bit().constData());
        std::printf("%d files, %s ms\n", int(files.size()), fixed_text(ms, 0).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
