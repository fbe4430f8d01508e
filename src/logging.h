#pragma once
// The log file of the process and the start line. All loggers (log.h) write
// through one fan-out sink; setup_logging() attaches the file sink to it.
#include <QFile>
#include <QString>
#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <mutex>
#include <string>

namespace belvaro {

// One entry as a line of the log: "2026-11-03 09:15:02,417 INFO belvaro: text"
// (local time, upper-case level name), ending with one line break. Line breaks
// inside the message are kept; on Windows every line break is CR LF.
std::string format_log_entry(const spdlog::details::log_msg& msg);

// "INFO", "WARNING", "ERROR", "CRITICAL" ("DEBUG" below INFO).
const char* log_level_name(spdlog::level::level_enum level);

// Appends entries to one file and rotates it: before an entry is written, when
// the file's size plus the entry would reach `max_bytes`, the file becomes
// "<name>.1" (".1" -> ".2" ... up to `backups`, the oldest is deleted) and the
// entry starts a fresh file. An entry that cannot be written is lost; the
// caller never sees the failure.
class RotatingLogSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    static constexpr std::int64_t default_max_bytes = 1'000'000;
    static constexpr int default_backups = 5;

    // Opens `path` for appending (an existing log is continued). Throws
    // WriteError when the file cannot be opened.
    explicit RotatingLogSink(const QString& path, std::int64_t max_bytes = default_max_bytes,
                             int backups = default_backups);

    QString path() const { return path_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    bool open_();
    void rotate_();

    QString path_;
    std::int64_t max_bytes_;
    int backups_;
    QFile file_;
    std::int64_t size_ = 0;
};

// The logger names of the program: "belvaro", "config", "workspace",
// "month_router".
inline constexpr const char* LOGGER_NAMES[] = {"belvaro", "config", "workspace", "month_router"};

// Opens "belvaro.log" in logs_dir() (settling the data folder) as the file
// destination of every logger at level INFO. When the folder or the file
// cannot be created or opened, entries of WARNING and above go to the
// standard error stream instead and INFO is dropped. A second call replaces
// what the first one attached.
void setup_logging();

// Detaches what setup_logging attached (tests).
void stop_logging();

// The file the current run logs to, "" when it has none.
QString current_log_path();

// The full path of the log file for messages to the user: logs_dir() joined
// with "belvaro.log"; when that folder cannot be created, the path the log
// would have had in the data folder. Never throws.
QString log_file_path();

// Logs "Start Belvaro 6.4.0 · portable=False · Daten=<data folder>" at INFO
// under "belvaro". Throws when the data folder cannot be created.
void log_start_line();

}  // namespace belvaro
