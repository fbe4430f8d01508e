/*
 * Stores log lines in memory in the order they arrive. ScopedCapture registers the sink on
 * construction and removes it on destruction, and its arrow operator gives tests access to the
 * lines and counts.
 */
#pragma once
// Collects the lines of every logger while a ScopedCapture lives, so tests can
// assert on what was logged, at which level and under which logger.
#include "log.h"

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace belvaro::testing {

class LogCapture : public spdlog::sinks::base_sink<std::mutex> {
public:
    struct Line {
        spdlog::level::level_enum level;
        std::string logger;
        std::string text;
    };
    std::vector<Line> lines;

    int count(spdlog::level::level_enum level, const std::string& logger = "workspace") const {
        int n = 0;
        // Level and logger name must both match exactly, so a count for errors leaves out critical
        // lines.
        for (const Line& l : lines) n += l.level == level && l.logger == logger;
        return n;
    }
    int errors(const std::string& logger = "workspace") const { return count(spdlog::level::err, logger); }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The message only holds views of its text, so both strings are copied to outlive the
        // call.
        lines.push_back({msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()),
                         std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

struct ScopedCapture {
    std::shared_ptr<LogCapture> sink = std::make_shared<LogCapture>();
    ScopedCapture() { log::add_sink(sink); }
    ~ScopedCapture() { log::remove_sink(sink); }
    // A copy would remove the shared sink when it dies, while the first capture still needs it.
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;
    LogCapture* operator->() const { return sink.get(); }
};

}  // namespace belvaro::testing
