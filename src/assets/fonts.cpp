/*
 * Gathers the font bytes: the built-in faces come straight from the executable, while a font from
 * the assets folder must pass a size limit and check_font_file first. A refusal gives an empty
 * vector and, if asked for, its reason.
 */
#include "assets/fonts.h"

#include <system_error>

#include "assets/embedded.h"
#include "assets/images.h"
#include "core/files.h"
#include "gfx/font_check.h"

namespace tl {

FontFiles builtin_font_files() {
  FontFiles f;
  f.ns600 = embedded_file("fonts/Inter-SemiBold.otf");
  f.ns700 = embedded_file("fonts/Inter-Bold.otf");
  f.ns800 = embedded_file("fonts/Inter-ExtraBold.otf");
  f.lilita = embedded_file("fonts/LeagueSpartan-Black.otf");
  f.mono = embedded_file("fonts/JetBrainsMono-Regular.ttf");
  return f;
}

std::vector<std::uint8_t> read_checked_font(const std::filesystem::path& path, std::string* why_not) {
  auto refuse = [&](std::string why) {
    if (why_not) *why_not = std::move(why);
    return std::vector<std::uint8_t>{};
  };
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) return refuse("fonte ilegível");
  if (size > kMaxFontFileBytes) return refuse("fonte grande demais");
  // The limit is given again because the file may have grown since its size was read.
  auto text = read_file(path, kMaxFontFileBytes);
  if (!text) return refuse(text.error());
  std::vector<std::uint8_t> bytes(text->begin(), text->end());
  if (Status ok = check_font_file(bytes); !ok) return refuse(ok.error());
  return bytes;
}

std::vector<std::uint8_t> load_game_font(std::string* why_not) {
  auto path = find_asset_file("game_font.ttf");
  // A missing file leaves why_not untouched, which tells absence from refusal.
  if (!path) return {};
  return read_checked_font(*path, why_not);
}

}  // namespace tl
