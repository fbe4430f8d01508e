// belvaro-close OUT [N] [MODE]
// belvaro-close --month CLIENT_FOLDER YEAR MONTH [STORAGE_FOLDER]
//
// In a new or empty folder OUT: makes a working folder with the client
// "Muster AG" and October 2026 with N ok receipts (default 300) drawn as
// one-page PDFs, then closes the month with build_month into OUT/ablage and
// prints every written file and a summary line. MODE is "accountant" (the
// default), "simple" (single account 6640) or "employee" (Anna Muster); with
// "team" the company gets three employees (one archived, one paid by the
// company card) with October 2026 months of about N/3 receipts each, and
// their overview is written by build_team_overview into OUT/ablage.
// With --month: closes the existing month YEAR-MONTH of the client in
// CLIENT_FOLDER as the closing page does, into STORAGE_FOLDER (default: the
// client's storage folder of that month), and prints the written files and
// the warnings; a month without OK receipts or a failed closing prints the
// reason and ends with exit status 1.
// The default settings are held in memory. The benchmark of the closing.
#include "tool_settings.h"
#include "builder/team.h"
#include "close_fixture.h"
#include "closing_counts.h"
#include "i18n.h"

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

const char* const USAGE =
    "belvaro-close OUT [N] [MODE]\n  MODE: accountant (default), simple, employee, team\n"
    "       belvaro-close --month CLIENT_FOLDER YEAR MONTH [STORAGE_FOLDER]";

int usage(const char* why) { return usage_error(why, USAGE); }

void print_result(const builder::MonthResult& r) {
    for (const QString& f : r.files) std::printf("%s\n", qPrintable(f));
    for (const QString& w : r.warnings) std::printf("warning: %s\n", qPrintable(w));
}

// Closes an existing month of the client in `folder`.
int close_month(const QStringList& args) {
    if (args.size() < 5 || args.size() > 6) return usage("wrong number of arguments");
    const std::optional<int> year = whole_number(args[3], 1, 9999), month = whole_number(args[4], 1, 12);
    if (!year) return usage("YEAR must be a year from 1 to 9999");
    if (!month) return usage("MONTH must be a month from 1 to 12");
    const QString folder = QFileInfo(args[2]).absoluteFilePath();
    try {
        const ClientPtr client = Client::load(folder);
        if (!QFileInfo(client->period_state_file(*year, *month)).isFile())
            throw std::runtime_error(QStringLiteral("%1: no month %2-%3")
                                         .arg(folder)
                                         .arg(*year, 4, 10, QLatin1Char('0'))
                                         .arg(*month, 2, 10, QLatin1Char('0'))
                                         .toStdString());
        const ProjectPtr project = client->open_period(*year, *month);
        if (!has_ok_entry(*project)) throw std::runtime_error(belvaro::tr("Keine OK-Belege vorhanden.").toStdString());
        const QString out = args.size() == 6 ? QFileInfo(args[5]).absoluteFilePath()
                                             : client->output_path(*year, *month, resolve_path(get_config().output_root));
        const ClientPtr firm = settings_company(client);
        print_result(builder::build_month(*project, client, firm ? firm->name : client->name, out));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = answer_options(argc, argv, USAGE, {"--month"})) return *answered;
    prefer_offscreen();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1] == QLatin1String("--month")) {
        QTemporaryDir sandbox;
        if (!sandbox.isValid()) return usage("no temporary folder");
        use_default_settings(sandbox, QStringLiteral("belvaro-close"));
        return close_month(args);
    }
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
        print_result({files, warnings});
        std::printf("closed %d receipts in %s s: %d files, %d warnings\n", receipts, fixed_text(seconds, 2).c_str(),
                    int(files.size()), int(warnings.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
