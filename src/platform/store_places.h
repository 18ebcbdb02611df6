#pragma once
// The fixed folders where the stores install by default, searched after the
// registry. Linux has none: Steam's Linux root comes from the registry stand-in.
#include <filesystem>
#include <vector>

namespace tl {

// "C:\Program Files (x86)\Steam", "C:\Program Files\Steam".
std::vector<std::filesystem::path> steam_fixed_roots();

// Ubisoft Connect's default games folder joined with "Brawlhalla", x86 first.
std::vector<std::filesystem::path> ubisoft_fixed_game_folders();

}  // namespace tl
