/*
 * Finds picture files, decodes them and turns them into textures. A portrait takes two stages: the
 * first decodes it, derives four variants, premultiplies them and builds their mipmaps; the second
 * only creates textures. The logo is split the same way. The two stages agree on an order by
 * position alone, levels 0 to 3 for a portrait and colour before gold for each logo size, so a
 * change on one side must be matched on the other.
 */
#include "assets/images.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "assets/embedded.h"
#include "core/files.h"
#include "core/paths.h"
#include "platform/system.h"

namespace tl {

std::optional<std::filesystem::path> find_asset_file(std::string_view name) {
  namespace fs = std::filesystem;
  auto file = text_path(name);
  if (!file) return std::nullopt;
  std::vector<fs::path> candidates;
  if (auto exe = current_exe_path()) candidates.push_back(exe->parent_path() / "assets" / *file);
  if (auto local = local_app_data()) candidates.push_back(*local / "tamberlune-launcher" / "assets" / *file);
  for (const fs::path& p : candidates) {
    // With an error code, a folder that can't be examined counts as not found instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> desaturate(std::span<const std::uint8_t> rgba, float t, float k) {
  std::vector<std::uint8_t> out(rgba.begin(), rgba.end());
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    // Taken before the loop below overwrites the channels. With t 0.85 and k 0.8, the pixel (200,
    // 100, 50) has luminance 117.65 and becomes (104, 92, 86).
    float l = (0.2126f * out[i] + 0.7152f * out[i + 1]) + 0.0722f * out[i + 2];
    for (int c = 0; c < 3; ++c) {
      float v = ((l - float(out[i + c])) * t + float(out[i + c])) * k;
      out[i + c] = std::uint8_t(std::clamp(v, 0.0f, 255.0f));
    }
  }
  return out;
}

namespace {

constexpr std::uint64_t kPortraitFileMax = 64u * 1024u * 1024u;  // the PNG decoder's own memory limit

// Each value becomes the largest within radius along one direction
// (count values, step apart).
void dilate_line(std::uint8_t* first, std::size_t count, std::size_t step, std::size_t radius,
                 std::vector<std::uint8_t>& scratch) {
  scratch.resize(count);
  // The maxima are read from this copy; read in place, one high value would spread to the end of
  // the line. With radius 1, 0 0 9 0 0 becomes 0 9 9 9 0.
  for (std::size_t i = 0; i < count; ++i) scratch[i] = first[i * step];
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t lo = i >= radius ? i - radius : 0, hi = std::min(count - 1, i + radius);
    first[i * step] = *std::max_element(scratch.begin() + std::ptrdiff_t(lo), scratch.begin() + std::ptrdiff_t(hi) + 1);
  }
}

RgbaImage embedded_png(std::string_view name) {
  auto img = decode_png_rgba(embedded_file(name));
  // A missing or undecodable picture becomes one transparent pixel, so the list of logo layers
  // keeps its pairs.
  return img ? std::move(*img) : RgbaImage{1, 1, {0, 0, 0, 0}};
}

}  // namespace

PortraitImages make_portrait_images(const RgbaImage& image) {
  PortraitImages out;
  const std::uint32_t w = image.width, h = image.height;
  // The margin grows with the picture: 2 at height 112, 4 at 224, and 0 below 28, where the
  // outline is not widened at all.
  out.pad = std::uint32_t(std::lround(2.0 * double(h) / 112.0));
  const std::uint32_t pad = out.pad, sw = w + 2 * pad, sh = h + 2 * pad;
  std::vector<std::uint8_t> alpha(std::size_t(sw) * sh, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      alpha[std::size_t(y + pad) * sw + x + pad] = image.pixels[(std::size_t(y) * w + x) * 4 + 3];
  std::vector<std::uint8_t> scratch;
  if (pad > 0) {
    // Rows first, then columns over the result: together they give the maximum of the whole square
    // around each pixel, at far less cost than searching the square.
    for (std::uint32_t y = 0; y < sh; ++y) dilate_line(&alpha[std::size_t(y) * sw], sw, 1, pad, scratch);
    for (std::uint32_t x = 0; x < sw; ++x) dilate_line(&alpha[x], sh, sw, pad, scratch);
  }
  out.silhouette = {sw, sh, std::vector<std::uint8_t>(alpha.size() * 4)};
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    std::uint8_t* px = &out.silhouette.pixels[i * 4];
    // White everywhere, so the shape lies in alpha alone.
    px[0] = px[1] = px[2] = 255;
    px[3] = alpha[i];
  }
  out.color = image;
  out.grey = {w, h, desaturate(image.pixels, 1.0f, 1.0f)};
  out.dimmed = {w, h, desaturate(image.pixels, 0.85f, 0.8f)};
  return out;
}

std::optional<RgbaImage> legend_portrait_image(std::string_view name) {
  std::string file = "legend_" + std::string(name) + ".png";
  if (auto path = find_asset_file(file)) {
    // A file that can't be read or decoded falls through to the built-in portrait of that name, if
    // there is one.
    if (auto bytes = read_file(*path, kPortraitFileMax)) {
      auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
      if (auto img = decode_png_rgba(span)) return img;
    }
  }
  if (std::find(kBuiltInLegends.begin(), kBuiltInLegends.end(), name) == kBuiltInLegends.end()) return std::nullopt;
  return decode_png_rgba(embedded_file("images/" + file));
}

std::optional<PreparedPortrait> prepare_legend_portrait(std::string_view name) {
  auto image = legend_portrait_image(name);
  if (!image) return std::nullopt;
  PreparedPortrait p{std::string(name), image->width, image->height, make_portrait_images(*image)};
  std::size_t i = 0;
  for (RgbaImage* img : {&p.images.color, &p.images.grey, &p.images.dimmed, &p.images.silhouette}) {
    // Premultiplied before the mipmaps are made, so the colour of transparent pixels does not
    // bleed into the smaller levels.
    premultiply(img->pixels);
    p.levels[i++] = make_mip_levels(img->width, img->height, img->pixels);
  }
  return p;
}

Portrait upload_legend_portrait(PreparedPortrait prepared) {
  PortraitImages& imgs = prepared.images;
  Portrait p;
  p.name = std::move(prepared.name);
  p.width = float(prepared.width);
  p.height = float(prepared.height);
  // The margin relative to the picture's own height, not the silhouette's; the decoder refuses a
  // height of 0, so the division holds.
  p.pad_ratio = float(imgs.pad) / float(prepared.height);
  p.silhouette_width = imgs.silhouette.width;
  p.silhouette_height = imgs.silhouette.height;
  auto make = [&](const RgbaImage& img, const MipLevels& levels) {
    return create_texture(img.width, img.height, img.pixels, {.mipmaps = true, .levels = &levels});
  };
  p.color = make(imgs.color, prepared.levels[0]);
  p.grey = make(imgs.grey, prepared.levels[1]);
  p.dimmed = make(imgs.dimmed, prepared.levels[2]);
  p.silhouette = make(imgs.silhouette, prepared.levels[3]);
  return p;
}

std::optional<Portrait> load_legend_portrait(std::string_view name) {
  auto prepared = prepare_legend_portrait(name);
  if (!prepared) return std::nullopt;
  return upload_legend_portrait(std::move(*prepared));
}

std::vector<RgbaImage> prepare_mark_images() {
  std::vector<RgbaImage> layers;
  for (std::uint32_t size : kMarkSizes)
    for (const char* layer : {"l", "g"}) {
      layers.push_back(embedded_png("images/mark-" + std::string(layer) + std::to_string(size) + ".png"));
      premultiply(layers.back().pixels);
    }
  return layers;
}

MarkImage upload_mark_images(std::vector<RgbaImage> layers) {
  MarkImage m;
  // Layer 2i is the colour and 2i + 1 the gold of size i; a short list ends the loop early, and an
  // unpaired last layer is ignored.
  for (std::size_t i = 0; i < kMarkSizes.size() && 2 * i + 1 < layers.size(); ++i) {
    m.sizes.push_back(kMarkSizes[i]);
    m.colour.push_back(create_texture(layers[2 * i].width, layers[2 * i].height, layers[2 * i].pixels, {}));
    m.gold.push_back(create_texture(layers[2 * i + 1].width, layers[2 * i + 1].height, layers[2 * i + 1].pixels, {}));
  }
  return m;
}

MarkImage load_mark_image() { return upload_mark_images(prepare_mark_images()); }

std::size_t pick_image_size(std::span<const std::uint32_t> sizes, float wanted) {
  // Sizes must ascend. With kMarkSizes, 84.4 still takes 84, while 84.6 moves up to 120. An empty
  // list gives 0, which is then no valid index.
  for (std::size_t i = 0; i < sizes.size(); ++i)
    if (float(sizes[i]) >= wanted - 0.5f) return i;
  return sizes.empty() ? 0 : sizes.size() - 1;
}

}  // namespace tl
