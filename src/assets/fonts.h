#pragma once
// The font files the text machinery reads: the built-in faces and, when one
// is dropped in the assets folder and passes the check, the game's display
// font.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/fonts.h"

namespace tl {

// The built-in faces (embedded); game left empty.
FontFiles builtin_font_files();

// The bytes of game_font.ttf from the assets folder when it is there and
// usable; empty otherwise. why_not tells the reason of a refusal (for the log).
std::vector<std::uint8_t> load_game_font(std::string* why_not = nullptr);
// The same for a given file.
std::vector<std::uint8_t> read_checked_font(const std::filesystem::path& path, std::string* why_not = nullptr);

}  // namespace tl
