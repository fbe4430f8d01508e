#pragma once
// The reader program's side of the conversation (reader/protocol.h): its
// main, which sets the reader's limits (its own process group, an
// address-space limit, a reader that ends with its program), then reads one
// file a request with process_pdf (or gives a preview's page sizes or page
// image) and answers on the original standard output.
#include <cstdint>

namespace belvaro::reader {

// The reader's address-space limit.
inline constexpr std::uint64_t ADDRESS_SPACE_LIMIT = std::uint64_t(2) << 30;

// Whether the reader sets that limit: not in a build with a sanitizer that
// reserves shadow memory (it would not start), where memory is unbounded.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool LIMITS_ADDRESS_SPACE = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool LIMITS_ADDRESS_SPACE = false;
#else
inline constexpr bool LIMITS_ADDRESS_SPACE = true;
#endif
#else
inline constexpr bool LIMITS_ADDRESS_SPACE = true;
#endif

// The first argument of the reader that draws the preview's pages
// (render_client.h): it reads no file, and holds its memory differently.
inline constexpr char PREVIEW_ARGUMENT[] = "--preview";

// The reader program's main: reads requests from standard input until it
// ends and answers on standard output. Returns the exit code.
int run_reader(int argc, char** argv);

}  // namespace belvaro::reader
