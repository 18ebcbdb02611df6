#pragma once
// Order of dotted version texts such as "1.0.18".
#include <cstdint>
#include <string_view>
#include <vector>

namespace tl {

// One number per dot-separated piece; a piece that is not a plain number counts as 0.
std::vector<std::uint64_t> split_version(std::string_view text);

// True when candidate is strictly newer than reference; missing pieces count as 0.
bool is_newer_version(std::string_view candidate, std::string_view reference);

}  // namespace tl
