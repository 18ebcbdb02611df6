#pragma once
// The little of Valve's KeyValues text that detection reads: quoted
// "key" "value" pairs, one a line (libraryfolders.vdf, appmanifest_*.acf).
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Every value of `key` (ASCII case-insensitive), in line order; "\\\\" in a value
// becomes "\\". Lines with fewer than four quotes give nothing. Never fails.
std::vector<std::string> vdf_values(std::string_view text, std::string_view key);

}  // namespace tl
