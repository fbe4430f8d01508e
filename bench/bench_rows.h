#pragma once
// The month sizes a table benchmark runs at: BELVARO_BENCH_ROWS holds one
// count or several separated by commas ("2000,20000", so that sizes compare
// within one run); unset or unreadable, the benchmark's own default.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

inline std::vector<std::int64_t> bench_rows(int fallback) {
    std::vector<std::int64_t> out;
    const char* env = std::getenv("BELVARO_BENCH_ROWS");
    std::string_view rest = env ? env : "";
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        int n = 0;
        const auto res = std::from_chars(item.data(), item.data() + item.size(), n);
        if (res.ec == std::errc() && res.ptr == item.data() + item.size() && n > 0) out.push_back(n);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    if (out.empty()) out.push_back(fallback);
    return out;
}

// Registers one run per month size, the size as the benchmark's first argument.
inline void rows_args(benchmark::internal::Benchmark* b, int fallback) {
    b->ArgName("rows");
    for (std::int64_t n : bench_rows(fallback)) b->Arg(n);
}
