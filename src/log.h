#pragma once
// The program's loggers. Every logger writes into one shared fan-out sink, so a
// file sink added at start-up (or a capture sink in tests) sees all of them.
// Names in use: "belvaro", "config", "workspace", "month_router".
#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <memory>
#include <string>

namespace belvaro::log {

// The logger of that name (created on first use), level INFO.
std::shared_ptr<spdlog::logger> get(const std::string& name);

// Adds / removes a sink that receives every logger's entries.
void add_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

}  // namespace belvaro::log
