#pragma once
// The readers of outside input, each as one function over arbitrary bytes.
// The fuzz executables feed them what libFuzzer makes; the test suite feeds
// them every input that once found a fault. A function returns normally for
// any input a reader must survive; a fault shows as a crash, a sanitizer
// report or an exception the reader promises not to let out.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace belvaro::fuzz {

using TargetFn = void (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;  // also the folder name below fuzz/corpus/ and fuzz/regressions/
    TargetFn run;
};

// Every target, in a fixed order.
const std::vector<Target>& targets();
// The target of that name, nullptr when there is none.
TargetFn find_target(std::string_view name);

// The folder the targets write their input files to (created on first use,
// removed at exit).
QString scratch_dir();

// Once per fuzz process: the program's own files in a private temporary
// folder, no OCR program (a fuzz input must not wait for one) and a render
// time limit of half a second.
void prepare_fuzz_process();

}  // namespace belvaro::fuzz
