#pragma once
// Capped inflate for outside data: the output buffer starts small and doubles
// up to the cap, and never grows past it whatever the stream claims.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace tl::detail {

enum class Wrapper { Zlib, Raw };

// Inflates one stream (bytes after its end are ignored) into a string that
// starts with `prefix` zero bytes for the caller's header. The error
// describes the kind of failure: invalid data, truncated stream, checksum
// mismatch, output over the cap, out of memory.
std::expected<std::string, std::string> inflate_capped(std::string_view in, Wrapper wrapper, std::size_t cap,
                                                       std::size_t prefix = 0);

}  // namespace tl::detail
