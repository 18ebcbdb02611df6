#pragma once
// The launcher's pictures: asset files a user may drop in, the legend
// portraits with their grey, dimmed and silhouette variants, and the logo in
// its pre-rendered sizes. Decoding runs once at start (on a worker, beside
// the rest of the start); textures are made on the window thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/png.h"
#include "gfx/texture.h"

namespace tl {

// assets/<name> beside the program, then %LOCALAPPDATA%\tamberlune-launcher\assets\<name>;
// the first that is a regular file.
std::optional<std::filesystem::path> find_asset_file(std::string_view name);

// Each pixel's red, green and blue moved t of the way to its luminance, then
// scaled by k and truncated; alpha kept.
std::vector<std::uint8_t> desaturate(std::span<const std::uint8_t> rgba, float t, float k);

// The four images of a portrait, straight alpha.
struct PortraitImages {
  RgbaImage color, grey, dimmed, silhouette;
  std::uint32_t pad = 0;  // the silhouette's margin on every side
};
PortraitImages make_portrait_images(const RgbaImage& image);

// The names with a built-in fall-back portrait.
inline constexpr std::array<std::string_view, 5> kBuiltInLegends = {"ember", "hattori", "caspian", "mordex", "bodvar"};

// The image of "legend_{name}.png" from the assets folder, else the built-in
// one of that name; nullopt when there is neither.
std::optional<RgbaImage> legend_portrait_image(std::string_view name);
// Its four textures (premultiplied, linear, clamped, mipmapped).
std::optional<Portrait> load_legend_portrait(std::string_view name);

// load_legend_portrait in two halves: the decoding and the four images,
// premultiplied, with their mipmap chains, on any thread; then their textures, on the window thread.
struct PreparedPortrait {
  std::string name;
  std::uint32_t width = 0, height = 0;
  PortraitImages images;
  std::array<MipLevels, 4> levels;  // of color, grey, dimmed and silhouette
};
std::optional<PreparedPortrait> prepare_legend_portrait(std::string_view name);
Portrait upload_legend_portrait(PreparedPortrait prepared);

// The logo: colour and gold layers per size, sizes ascending.
struct MarkImage {
  std::vector<std::uint32_t> sizes;
  std::vector<TextureId> colour, gold;
};
inline constexpr std::array<std::uint32_t, 8> kMarkSizes = {42, 63, 84, 120, 126, 180, 240, 360};
MarkImage load_mark_image();
// The same in two halves: the layers decoded and premultiplied (colour,
// gold per size, in kMarkSizes' order) on any thread; their textures on the
// window thread.
std::vector<RgbaImage> prepare_mark_images();
MarkImage upload_mark_images(std::vector<RgbaImage> layers);
// The first size at least wanted − 0.5, else the largest: its index.
std::size_t pick_image_size(std::span<const std::uint32_t> sizes, float wanted);

}  // namespace tl
