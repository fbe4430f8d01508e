/*
 * Creates loggers by name on first use and joins them to one process-wide sink list, so a sink
 * attached later also reaches loggers handed out earlier.
 */
#include "log.h"

#include <spdlog/sinks/dist_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace belvaro::log {

namespace {
std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout() {
    static auto sink = std::make_shared<spdlog::sinks::dist_sink_mt>();
    return sink;
}
std::mutex g_mutex;
}  // namespace

std::shared_ptr<spdlog::logger> get(const std::string& name) {
    // Held across lookup and registration, because register_logger throws when two threads add the
    // same new name.
    std::lock_guard lock(g_mutex);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, fanout());
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    spdlog::register_logger(logger);
    return logger;
}

void add_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { fanout()->add_sink(sink); }
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { fanout()->remove_sink(sink); }

}  // namespace belvaro::log
