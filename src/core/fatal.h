#pragma once
#include <source_location>
#include <string_view>

namespace tl {

// A broken invariant: runs the crash hook (when installed) and ends the process.
// Once the program has begun to end (see watch_program_end), a worker thread
// that still runs gives up quietly instead: the libraries it uses may already
// be cleaned up under it, so its failure is no fault of the program.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// Notes when the exit handlers start. Call it right after a library that
// cleans up in an exit handler of its own (OpenSSL) is initialised, so that
// ours runs first. Any thread; only the first call counts.
void watch_program_end();

}  // namespace tl
