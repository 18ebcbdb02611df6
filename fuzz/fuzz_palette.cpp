// parse_palette on any text (palette files come from other players, the
// server and the colour-maker tool): a palette that reads must write and read
// back unchanged, and its name never exceeds 32 characters.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comunidade/palette.h"
#include "core/fatal.h"

// slot_label's guard; never reached from the readers.
[[noreturn]] void tl::fatal(std::string_view, std::source_location) { std::abort(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto parsed = tl::parse_palette(in);
  if (!parsed) {
    if (parsed.error().empty()) std::abort();
    return 0;
  }
  if (tl::cut_to_chars(parsed->name, tl::kPaletteNameMax) != parsed->name) std::abort();
  auto back = tl::parse_palette(tl::write_palette_json(parsed->name, parsed->colours));
  if (!back || back->colours != parsed->colours || back->name != parsed->name) std::abort();
  auto doc = nlohmann::json::parse(tl::write_palette_json(parsed->name, parsed->colours), nullptr, false);
  if (tl::parse_palette_colours(doc) != parsed->colours) std::abort();
  return 0;
}
