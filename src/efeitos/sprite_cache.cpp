/*
 * Saves rendered clips as raw frame files with a small JSON description, and loads them back.
 * meta.json acts as the mark of a complete cache: the writer removes it first and writes it last,
 * and the reader starts from it and gives up at the first thing that does not fit. sfx_cache_key
 * derives a key from the SFX file's size and time, so that a changed file gets a different one.
 */
#include "efeitos/sprite_cache.h"

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/json.h"
#include "platform/file_io.h"

namespace tl {

namespace fs = std::filesystem;

namespace {


constexpr std::uintmax_t kMetaMaxBytes = 64 * 1024;

// Reader and writer both build frame names here, so the two cannot drift apart.
fs::path frame_path(const fs::path& folder, std::size_t clip, std::size_t frame) {
  return folder / fmt::format("c{}_f{}.rgba", clip, frame);
}

// A non-negative JSON integer no larger than max.
std::optional<std::uint64_t> small_count(const nlohmann::json& o, const char* key, std::uint64_t max) {
  // Missing keys, fractions and strings are refused. The signed branch tests for negatives before
  // the conversion, which would otherwise turn -1 into a huge count.
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    return v <= max ? std::optional(v) : std::nullopt;
  }
  auto v = it->get<std::int64_t>();
  return v >= 0 && std::uint64_t(v) <= max ? std::optional(std::uint64_t(v)) : std::nullopt;
}

// The file's bytes when it is exactly `size` long.
std::optional<std::vector<std::uint8_t>> read_exact(const fs::path& p, std::uintmax_t size) {
  auto read = read_whole_file(p, size);
  // The frame's size follows from meta.json, so a file of another length belongs to a different or
  // damaged cache.
  if (!read || read->size() != size) return std::nullopt;
  return std::vector<std::uint8_t>(read->begin(), read->end());
}

// Through a sibling and a rename: a cut write leaves no short frame for the
// next start to take.
bool write_bytes(const fs::path& p, const void* data, std::size_t size) {
  return bool(write_file_atomic(p, std::string_view(static_cast<const char*>(data), size)));
}

}  // namespace

std::optional<std::string> sfx_cache_key(const fs::path& game_folder) {
  const fs::path sfx = game_folder / kSfxFileName;
  std::error_code ec;
  auto size = fs::file_size(sfx, ec);
  if (ec) return std::nullopt;
  auto written = fs::last_write_time(sfx, ec);
  if (ec) return std::nullopt;
  // The file clock's epoch depends on the platform; converting to system time makes the seconds
  // count from 1970.
  auto since = std::chrono::file_clock::to_sys(written).time_since_epoch();
  // A file of 5000 bytes written at second 12.7 gets the key "5000-12".
  auto secs = std::chrono::floor<std::chrono::seconds>(since).count();
  return fmt::format("{}-{}", size, secs < 0 ? 0 : secs);
}

std::string sprite_cache_meta(const EffectSprites& sprites) {
  std::string out = "{\"clips\":[";
  for (std::size_t i = 0; i < sprites.clips.size(); ++i) {
    const SpriteClip& c = sprites.clips[i];
    if (i > 0) out += ",";
    // The doubled braces are fmt's escape for a literal brace.
    out += fmt::format("{{\"w\":{},\"h\":{},\"n\":{}}}", c.w, c.h, c.frames.size());
  }
  return out + "]}";
}

std::optional<EffectSprites> read_sprite_cache(const fs::path& folder, const SpriteLimits& limits) {
  const fs::path meta_path = folder / "meta.json";
  std::error_code ec;
  // On an error file_size returns the largest possible value, so a missing file is refused here as
  // well.
  if (fs::file_size(meta_path, ec) > kMetaMaxBytes || ec) return std::nullopt;
  auto text = read_whole_file(meta_path, kMetaMaxBytes);
  if (!text) return std::nullopt;
  auto meta = parse_json(*text);
  if (!meta.is_object()) return std::nullopt;
  auto clips = meta.find("clips");
  if (clips == meta.end() || !clips->is_array() || clips->size() != 3) return std::nullopt;
  EffectSprites out;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& c = (*clips)[i];
    if (!c.is_object()) return std::nullopt;
    auto w = small_count(c, "w", kSpriteClipSide), h = small_count(c, "h", kSpriteClipSide);
    auto n = small_count(c, "n", limits.max_frames);
    if (!w || !h || !n || *w == 0 || *h == 0 || *n == 0) return std::nullopt;
    // Values within their own ranges can still be too much together: 300 x 300 x 240 is 21,600,000
    // pixels, above the default limit of 8,388,608.
    if (*w * *h * *n > limits.max_pixels) return std::nullopt;
    SpriteClip& clip = out.clips[i];
    clip.w = static_cast<std::uint32_t>(*w);
    clip.h = static_cast<std::uint32_t>(*h);
    for (std::uint64_t j = 0; j < *n; ++j) {
      auto bytes = read_exact(frame_path(folder, i, j), *w * *h * 4);
      if (!bytes) return std::nullopt;
      clip.frames.push_back(std::move(*bytes));
    }
  }
  return out;
}

void write_sprite_cache(const fs::path& folder, const EffectSprites& sprites) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return;
  // A meta.json left from an earlier cache must not vouch for half-written frames.
  fs::remove(folder / "meta.json", ec);
  // Removing a file that does not exist is no error, so a first write carries on; if an old
  // meta.json cannot be removed, no frame is touched.
  if (ec) return;
  for (std::size_t i = 0; i < sprites.clips.size(); ++i) {
    const auto& frames = sprites.clips[i].frames;
    for (std::size_t j = 0; j < frames.size(); ++j)
      if (!write_bytes(frame_path(folder, i, j), frames[j].data(), frames[j].size())) return;
  }
  std::string meta = sprite_cache_meta(sprites);
  (void)write_bytes(folder / "meta.json", meta.data(), meta.size());
}

}  // namespace tl
