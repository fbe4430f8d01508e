#pragma once
// Shared pieces of the workspace tests: a log capture and small file helpers.
#include "files.h"
#include "log.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace belvaro::wstest {

// Collects every logger's lines while it lives.
class LogCapture : public spdlog::sinks::base_sink<std::mutex> {
public:
    struct Line {
        spdlog::level::level_enum level;
        std::string logger;
        std::string text;
    };
    std::vector<Line> lines;

    int errors(const std::string& logger = "workspace") const {
        int n = 0;
        for (const Line& l : lines) n += l.level == spdlog::level::err && l.logger == logger;
        return n;
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines.push_back({msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()),
                         std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

struct ScopedCapture {
    std::shared_ptr<LogCapture> sink = std::make_shared<LogCapture>();
    ScopedCapture() { log::add_sink(sink); }
    ~ScopedCapture() { log::remove_sink(sink); }
    LogCapture* operator->() const { return sink.get(); }
};

inline void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray bytes_of(const QString& path) { return read_file(path).value_or("<missing>"); }

// A fixed local time for created_at.
inline LocalTime fixed_time() { return {QDate(2026, 10, 31), QTime(17, 5, 9)}; }

}  // namespace belvaro::wstest
