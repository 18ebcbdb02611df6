#pragma once
// Capped inflate for outside data: the output buffer starts small and doubles
// up to the cap, and never grows past it whatever the stream claims.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tl::detail {

enum class Wrapper { Zlib, Raw };

// The most a DEFLATE stream of n bytes can inflate to, or cap if less.
std::size_t inflated_at_most(std::size_t n, std::size_t cap);

// One whole-buffer pass of one stream into dst, which has room bytes; the
// length made, or none when it fails for any reason (a stream longer than
// room included). Says nothing of why: inflate_capped words failures.
std::optional<std::size_t> inflate_into(std::string_view in, Wrapper wrapper, char* dst, std::size_t room);

// Inflates one stream (bytes after its end are ignored) into a string that
// starts with `prefix` bytes for the caller's header. The error describes
// the kind of failure: invalid data, truncated stream, checksum mismatch,
// output over the cap, out of memory. `expect`, when not 0, is the output
// length the caller expects: a stream that inflates to at most that (or to
// what the input could hold, or the cap, if less) is inflated in one
// whole-buffer pass into a buffer of that size; any other goes the
// step-by-step way, which also words every failure.
std::expected<std::string, std::string> inflate_capped(std::string_view in, Wrapper wrapper, std::size_t cap,
                                                       std::size_t prefix = 0, std::size_t expect = 0);

}  // namespace tl::detail
