#pragma once
#include <source_location>
#include <string_view>

namespace tl {

// A broken invariant: runs the crash hook (when installed) and ends the process.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

}  // namespace tl
