// A skin file's PNG planes on any bytes (the input is the deciphered image;
// it is enciphered here so that the launcher's reader deciphers it back):
// a skin that decodes has three whole planes and recolours to one of them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/fatal.h"
#include "skins/skin_file.h"

[[noreturn]] void tl::fatal(std::string_view, std::source_location) { std::abort(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string key = tl::skin_file_key("fuzz-label-of-23-bytes!", "10.01.12345");
  const std::string_view plain(reinterpret_cast<const char*>(data), size);
  const std::int64_t id = static_cast<std::int64_t>(size) * 31 - 5;
  auto skin = tl::decode_skin_file(tl::chacha20_xor(key, static_cast<std::uint64_t>(id), plain), key, id);
  if (!skin) {
    if (skin.error() != "PNG inválido" && skin.error() != "plano inválido") std::abort();
    return 0;
  }
  const std::size_t n = std::size_t(skin->width) * skin->plane_height;
  if (skin->width == 0 || skin->pixels.size() != n * 12) std::abort();
  tl::PaletteColours colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = std::uint32_t(i * 0x0A0B0C + size) & 0xFFFFFF;
  if (tl::recolour_skin(*skin, colours).size() != n * 4) std::abort();
  return 0;
}
