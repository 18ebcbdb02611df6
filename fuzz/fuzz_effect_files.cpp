// The dash effect's files in a storage folder of its own. The first byte
// picks the reader, the rest is the text:
//   0  the server's "fx" text of a published effect, stored as
//      comunidade/efeito.json: the settings read from the stored file are
//      the ones read from the text, within their ranges;
//   1  bh-mod-settings.json, the engine's own settings, as the effect
//      editor reads the effect in use: the same ranges;
//   2  meta.json of the sprite cache, beside three 1x1 frames per clip: a
//      cache that reads has three clips of whole frames.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "efeitos/effect_file.h"
#include "efeitos/effect_settings.h"
#include "efeitos/sprite_cache.h"

namespace fs = std::filesystem;

namespace {

fs::path g_storage;

void put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_back(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void check_ranges(const tl::EffectSettings& s) {
  auto in = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi) { return v >= lo && v <= hi; };
  if (!in(s.alpha, tl::kEffectAlphaMin, tl::kEffectAlphaMax) || !in(s.scale, tl::kEffectScaleMin, tl::kEffectScaleMax) ||
      !in(s.speed, tl::kEffectSpeedMin, tl::kEffectSpeedMax))
    std::abort();
  if (tl::normalize_effect_color(std::string_view(s.all)) != s.all) std::abort();
  for (std::size_t i = 0; i < 3; ++i) {
    if (s.move_color[i] && tl::normalize_effect_color(std::string_view(*s.move_color[i])) != *s.move_color[i])
      std::abort();
    if (s.move_alpha[i] && !in(*s.move_alpha[i], tl::kEffectAlphaMin, tl::kEffectAlphaMax)) std::abort();
    if (s.move_scale[i] && !in(*s.move_scale[i], tl::kEffectScaleMin, tl::kEffectScaleMax)) std::abort();
    if (s.move_speed[i] && !in(*s.move_speed[i], tl::kEffectSpeedMin, tl::kEffectSpeedMax)) std::abort();
  }
}

void fx_text(std::string_view in) {
  nlohmann::json doc = tl::parse_json(in);
  if (doc.is_discarded()) doc = nullptr;
  const tl::EffectSettings settings = tl::read_effect_settings(doc);
  check_ranges(settings);
  if (!tl::save_effect_file(g_storage, settings)) std::abort();
  const nlohmann::json stored = tl::parse_json(read_back(tl::effect_file_path(g_storage)));
  if (!stored.is_object() || stored.value("format", "") != tl::kEffectFileFormat) std::abort();
  if (tl::read_effect_settings(stored) != settings) std::abort();
}

void engine_settings(std::string_view in) {
  put(g_storage / "bh-mod-settings.json", in);
  check_ranges(tl::load_engine_effect_settings(g_storage));
}

void sprite_meta(std::string_view in) {
  const fs::path folder = g_storage / "cloudfx" / "1-2";
  put(folder / "meta.json", in);
  for (int clip = 0; clip < 3; ++clip)
    for (int frame = 0; frame < 3; ++frame)
      put(folder / ("c" + std::to_string(clip) + "_f" + std::to_string(frame) + ".rgba"), "\x10\x20\x30\xFF");
  auto sprites = tl::read_sprite_cache(folder);
  if (!sprites) return;
  for (const auto& c : sprites->clips) {
    if (c.frames.empty() || c.w == 0 || c.h == 0) std::abort();
    for (const auto& f : c.frames)
      if (f.size() != std::size_t(c.w) * c.h * 4) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_effect_files.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_storage = pattern;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_storage, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: fx_text(in); break;
    case 1: engine_settings(in); break;
    default: sprite_meta(in); break;
  }
  return 0;
}
