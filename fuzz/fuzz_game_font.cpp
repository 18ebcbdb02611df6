// The check a game_font.ttf from the assets folder passes before any text
// machinery reads it: it must never crash or hang, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "gfx/font_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tl::check_font_file(std::span<const std::uint8_t>(data, size));
  return 0;
}
