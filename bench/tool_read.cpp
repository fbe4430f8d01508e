// belvaro-read [--jobs N] [--page-limit SECONDS] [--file-limit SECONDS]
//              FOLDER YEAR MONTH [BASE_CURRENCY]
//
// Reads every PDF directly in FOLDER (sorted by name) as the receipts page
// would for the month YEAR-MONTH, through a pool of N reader processes beside
// the program (default: the program's pool size), with the default
// recognition settings held in memory, and prints one JSON line per entry in
// the order of the names; the summary line (receipts per second, pool size)
// goes to the error output. Writes no settings file and no month. The
// benchmark of the reading path, hand-over to the readers included.
// --page-limit and --file-limit set each reader's time limits per page and
// per file (default: the program's). Ended by SIGINT or SIGTERM, it ends its
// readers first (with what their OCR runs left in the temporary folder) and
// then ends by that signal.
#include "config.h"
#include "json_util.h"
#include "money.h"
#include "paths.h"
#include "platform.h"
#include "processor.h"
#include "reader_process.h"
#include "tool_settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>

using namespace belvaro;

namespace {

const char* const USAGE =
    "belvaro-read [--jobs N] [--page-limit SECONDS] [--file-limit SECONDS] FOLDER YEAR MONTH [BASE_CURRENCY]";

int usage(const char* why) { return usage_error(why, USAGE); }

// The signal that asked this process to end; 0 while none did.
std::atomic<int> g_ending_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void note_ending_signal(int sig) { g_ending_signal = sig; }

// SIGINT and SIGTERM only note that the run is to end: the reading loop then
// ends the readers, whose process groups the signal does not reach.
void catch_ending_signals() {
    struct sigaction sa {};
    sa.sa_handler = note_ending_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &sa, nullptr);
}

// Ends this process by `sig`, as it would have ended without the handler.
[[noreturn]] void end_by(int sig) {
    std::fflush(stdout);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

ojson entry_line(const ReceiptEntry& e, bool used_ocr, double ms) {
    ojson j;
    j["file"] = e.source_filename;
    j["date"] = e.date_iso ? ojson(*e.date_iso) : ojson(nullptr);
    j["vendor"] = e.vendor;
    j["brutto"] = e.brutto;
    j["mwst_rate"] = e.mwst_rate;
    ojson splits = ojson::array();
    for (const auto& s : e.splits) splits.push_back(ojson::array({s.amount, s.rate}));
    j["splits"] = splits;
    j["currency"] = e.currency;
    j["category"] = e.category;
    j["status"] = e.status;
    ojson reasons = ojson::array();
    for (const auto& r : e.review_reasons) reasons.push_back(r);
    j["reasons"] = reasons;
    ojson warnings = ojson::array();
    for (const auto& w : e.warnings) warnings.push_back(w);
    j["warnings"] = warnings;
    j["used_ocr"] = used_ocr;
    j["ms"] = round_to(ms, 1);
    return j;
}

// The run once the options are answered; returns the exit code.
int read_folder(int argc, char** argv) {
    // The readers read and render; this process only hands the files out
    // and takes the results, so it needs no platform plug-in (nor the font
    // set-up that one makes on its way out).
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    QStringList args = app.arguments();
    reader::ReaderOptions options;
    int jobs = reader::default_pool_size();
    while (args.size() > 2 && args[1].startsWith(QStringLiteral("--"))) {
        const QString option = args[1];
        if (option == QLatin1StringView("--jobs")) {
            const auto n = whole_number(args[2], 1, reader::MAX_POOL_SIZE);
            if (!n) return usage("--jobs must be 1-8");
            jobs = *n;
        } else if (option == QLatin1StringView("--page-limit") || option == QLatin1StringView("--file-limit")) {
            const auto seconds = whole_number(args[2], 1, 99999);
            if (!seconds) return usage("--page-limit and --file-limit must be 1-99999 seconds");
            (option == QLatin1StringView("--page-limit") ? options.page_time_limit : options.file_time_limit) =
                std::chrono::seconds(*seconds);
        } else {
            return usage("unknown option");
        }
        args.remove(1, 2);
    }
    if (args.size() < 4 || args.size() > 5) return usage("wrong number of arguments");
    const QString folder = args[1];
    const auto year = whole_number(args[2], 1, 9999);
    const auto month = whole_number(args[3], 1, 12);
    const QString base = args.size() == 5 ? args[4] : QStringLiteral("CHF");
    if (!QFileInfo(folder).isDir()) return usage("FOLDER is no folder");
    if (!year) return usage("YEAR must be a year 1-9999");
    if (!month) return usage("MONTH must be 1-12");
    if (!QRegularExpression(QStringLiteral("^[A-Z]{3}$")).match(base).hasMatch())
        return usage("BASE_CURRENCY must be a three-letter code such as CHF");

    // The pool first: its first reader starts while this process sets itself
    // up. This process reads and renders nothing, so it sets up no PDF library.
    reader::ReaderPool pool(jobs, options);
    QTemporaryDir sandbox;
    if (!sandbox.isValid()) return usage("no temporary folder");
    use_default_settings(sandbox, QStringLiteral("belvaro-read"));
    publish_recognition_settings(get_config());

    // Listed by the system's own names: Qt leaves out a name that is no
    // valid UTF-8, which must still get its entry (its path then names no
    // file, and the reader says why).
    QStringList files;
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const QString absolute = QFileInfo(folder).absoluteFilePath();
        for (fs::directory_iterator it(fs::path(QFile::encodeName(absolute).toStdString()), ec), end;
             !ec && it != end; it.increment(ec)) {
            std::error_code st_ec;
            if (it->is_directory(st_ec)) continue;
            const QString path = QFile::decodeName(QByteArray::fromStdString(it->path().native()));
            if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) files << path;
        }
    }
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });

    std::vector<EntryPtr> entries;
    std::vector<std::pair<bool, double>> read_info;
    QElapsedTimer total;
    total.start();
    const auto take = [&] {
        while (const auto r = pool.take_in_order()) {
            entries.push_back(r->entry);
            read_info.emplace_back(r->info.used_ocr, r->ms);
        }
    };
    // Waits a little for a result, a tenth of a second at most, so that an
    // ending signal is seen soon; false once one was.
    const auto wait_a_little = [&] {
        if (g_ending_signal) return false;
        pool.wait_for_result(std::chrono::milliseconds(100));
        take();
        return !g_ending_signal;
    };
    pool.set_waiting(int(files.size()));
    for (const QString& path : files) {
        while (!pool.has_free_lane() && wait_a_little()) {}
        if (g_ending_signal) break;
        pool.submit({path, {*year, *month}, {}, base});
    }
    while (pool.outstanding() > 0 && wait_a_little()) {}
    if (g_ending_signal) {
        // Cut short: every reader is ended, and what its OCR run left
        // removed, as the pool goes.
        pool.stop();
        return 1;
    }
    const double seconds = double(total.nsecsElapsed()) / 1e9;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i]->warnings = processor::plausibility_warnings(*entries[i], entries);
        const std::string line = entry_line(*entries[i], read_info[i].first, read_info[i].second)
                                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        std::printf("%s\n", line.c_str());
    }
    const double rate = seconds > 0 ? double(entries.size()) / seconds : 0.0;
    std::fflush(stdout);
    std::fprintf(stderr, "%d files, %d entries, %s receipts/s, %d of %d readers started\n", int(files.size()),
                 int(entries.size()), fixed_text(rate, 1).c_str(), pool.starts(), pool.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = answer_options(argc, argv, USAGE, {"--jobs", "--page-limit", "--file-limit"}))
        return *answered;
    catch_ending_signals();
    // Everything of the run (readers, settings sandbox) is gone when it returns.
    const int code = read_folder(argc, argv);
    if (const int sig = g_ending_signal) end_by(sig);
    return code;
}
