#pragma once
// The delta stream of a pack entry (after inflating), applied to the old file.
#include <expected>
#include <string>
#include <string_view>

namespace tl::detail {

// The new file built from old by the blocks of delta; errors are "delta: {}".
std::expected<std::string, std::string> apply_delta(std::string_view old, std::string_view delta);

}  // namespace tl::detail
