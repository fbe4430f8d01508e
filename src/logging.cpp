/*
 * Turns log entries into text lines, appends them to a size-limited file with numbered backups,
 * and decides where the shared loggers write. An entry reaches sink_it_, is formatted by
 * format_log_entry, and size_ decides whether rotate_ runs before the write. setup_logging
 * attaches the file sink, or an error-stream sink if that fails, and stop_logging detaches it. The
 * attached sink and its path are shared state under one mutex.
 */
#include "logging.h"

#include "app_version.h"
#include "errors.h"
#include "files.h"
#include "log.h"
#include "paths.h"

#include <QDir>
#include <spdlog/sinks/stdout_sinks.h>

#include <chrono>
#include <ctime>

namespace belvaro {

const char* log_level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::info: return "INFO";
        case spdlog::level::warn: return "WARNING";
        case spdlog::level::err: return "ERROR";
        case spdlog::level::critical: return "CRITICAL";
        default: return "DEBUG";
    }
}

std::string format_log_entry(const spdlog::details::log_msg& msg) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(msg.time);
    const auto millis = duration_cast<milliseconds>(msg.time.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char stamp[40];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string out(stamp, n);
    char ms[8];
    // Before 1970 the remainder is negative; adding 1000 keeps it in three digits, so -250 becomes
    // 750.
    std::snprintf(ms, sizeof ms, ",%03d ", static_cast<int>(millis < 0 ? millis + 1000 : millis));
    out += ms;
    out += log_level_name(msg.level);
    out += ' ';
    out.append(msg.logger_name.data(), msg.logger_name.size());
    out += ": ";
    out.append(msg.payload.data(), msg.payload.size());
    out += '\n';
#ifdef _WIN32
    std::string crlf;
    crlf.reserve(out.size() + 8);
    for (char c : out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    out.swap(crlf);
#endif
    return out;
}

// A backup count below 1 is raised to 1, because rotate_ moves the full file to ".1" in every
// case.
RotatingLogSink::RotatingLogSink(const QString& path, std::int64_t max_bytes, int backups)
    : path_(path), max_bytes_(max_bytes), backups_(backups < 1 ? 1 : backups) {
    if (!open_()) throw WriteError(path_, file_reason(file_, path_));
}

bool RotatingLogSink::open_() {
    file_.setFileName(path_);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // Starts from the length already on disk, so a continued log counts toward max_bytes_.
    size_ = file_.size();
    return true;
}

void RotatingLogSink::rotate_() {
    file_.close();
    auto numbered = [this](int i) { return path_ + QLatin1Char('.') + QString::number(i); };
    QFile::remove(numbered(backups_));
    // Runs from the highest number down because QFile::rename does not overwrite. With backups_ =
    // 3, ".3" has just been removed, ".2" becomes ".3" and ".1" becomes ".2", which leaves ".1"
    // free for the full file.
    for (int i = backups_ - 1; i >= 1; --i) {
        if (QFile::exists(numbered(i))) QFile::rename(numbered(i), numbered(i + 1));
    }
    QFile::rename(path_, numbered(1));
    // When the rename failed the full file is simply continued.
    open_();
}

// base_sink calls this with its mutex held, so file_ and size_ need no lock of their own. With the
// default limit, a file of 999,900 bytes rotates before a 100-byte entry, since reaching the limit
// is enough.
void RotatingLogSink::sink_it_(const spdlog::details::log_msg& msg) {
    const std::string entry = format_log_entry(msg);
    const auto length = static_cast<std::int64_t>(entry.size());
    // An empty file is never rotated away, even for an entry above the limit.
    if (file_.isOpen() && size_ > 0 && size_ + length >= max_bytes_) rotate_();
    if (!file_.isOpen() && !open_()) return;  // lost; try again with the next entry
    const qint64 written = file_.write(entry.data(), length);
    file_.flush();
    // write returns -1 on failure, which must not lower the count.
    if (written > 0) size_ += written;
    if (written != length) file_.close();  // reopened (and re-measured) next time
}

void RotatingLogSink::flush_() {
    if (file_.isOpen()) file_.flush();
}

namespace {

std::mutex g_setup_mutex;
std::shared_ptr<spdlog::sinks::sink> g_destination;  // what setup_logging attached
QString g_log_path;

const char kLogName[] = "belvaro.log";

}  // namespace

void setup_logging() {
    // Must come before the lock below: stop_logging takes the same non-recursive mutex and would
    // deadlock inside it.
    stop_logging();
    std::lock_guard lock(g_setup_mutex);
    try {
        const QString path = QDir(logs_dir()).filePath(QString::fromLatin1(kLogName));
        auto sink = std::make_shared<RotatingLogSink>(path);
        sink->set_level(spdlog::level::info);
        g_destination = sink;
        g_log_path = path;
    } catch (const std::exception&) {
        // No log file this run: warnings and above go to the error stream.
        auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        // g_log_path is not set on this route, so current_log_path gives the empty text.
        sink->set_level(spdlog::level::warn);
        g_destination = sink;
    }
    log::add_sink(g_destination);
    for (const char* name : LOGGER_NAMES) log::get(name);
}

void stop_logging() {
    std::lock_guard lock(g_setup_mutex);
    // The fan-out finds the sink by its pointer, so it has to be removed before the pointer is
    // reset.
    if (g_destination) log::remove_sink(g_destination);
    g_destination.reset();
    g_log_path.clear();
}

QString current_log_path() {
    std::lock_guard lock(g_setup_mutex);
    return g_log_path;
}

// Each attempt needs less than the one before: logs_dir(), then data_dir() with "Logs/" merely
// joined on, and last a relative path that asks for no folder.
QString log_file_path() {
    try {
        return QDir(logs_dir()).filePath(QString::fromLatin1(kLogName));
    } catch (...) {
    }
    try {
        return QDir(data_dir()).filePath(QStringLiteral("Logs/") + QString::fromLatin1(kLogName));
    } catch (...) {
    }
    return QStringLiteral("Logs/") + QString::fromLatin1(kLogName);
}

void log_start_line() {
    // Fetched before anything is logged, so a failure here leaves no start line behind.
    const QString data = QDir::toNativeSeparators(data_dir());
    log::get("belvaro")->info("Start {} {} · portable={} · Daten={}", product_name, version,
                              is_portable() ? "True" : "False", data.toStdString());
}

}  // namespace belvaro
