#include "comunidade/community_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace tl {

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* in = static_cast<Input*>(png_get_io_ptr(png));
  if (n > in->size - in->at) png_error(png, "truncated");
  std::memcpy(out, in->data + in->at, n);
  in->at += n;
}

void ignore_warning(png_structp, png_const_charp) {}
// Silent: a refused image is an ordinary outcome here.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Everything that must outlive a longjmp out of libpng lives on the heap,
// owned by this frame, and is not touched by the frame's own locals after
// setjmp.
struct Decode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  RgbaImage image;
  std::vector<png_bytep> rows;
  ~Decode() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

std::optional<RgbaImage> decode_community_png(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
  Input in{bytes.data(), bytes.size()};
  auto d = std::make_unique<Decode>();
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, ignore_warning);
  if (!d->png) return std::nullopt;
  d->info = png_create_info_struct(d->png);
  if (!d->info) return std::nullopt;
  Decode* const state = d.get();
  if (setjmp(png_jmpbuf(state->png))) return std::nullopt;

  png_set_read_fn(state->png, &in, read_bytes);
  // Bounds what libpng itself may allocate for one chunk (text, ICC profiles...).
  png_set_chunk_malloc_max(state->png, kCommunityPngLimit);
  png_read_info(state->png, state->info);
  const png_uint_32 width = png_get_image_width(state->png, state->info);
  const png_uint_32 height = png_get_image_height(state->png, state->info);
  if (std::uint64_t(width) * height * 4 > kCommunityPngLimit) return std::nullopt;

  const int colour = png_get_color_type(state->png, state->info);
  png_set_expand(state->png);    // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(state->png);  // the high byte of each sample
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(state->png);
  png_set_add_alpha(state->png, 0xFF, PNG_FILLER_AFTER);  // only where no alpha came from the file
  png_set_interlace_handling(state->png);
  png_read_update_info(state->png, state->info);
  if (png_get_rowbytes(state->png, state->info) != std::size_t(width) * 4 ||
      png_get_channels(state->png, state->info) != 4 || png_get_bit_depth(state->png, state->info) != 8)
    return std::nullopt;

  state->image.width = width;
  state->image.height = height;
  state->image.pixels.resize(std::size_t(width) * height * 4);
  state->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) state->rows[y] = state->image.pixels.data() + std::size_t(y) * width * 4;
  png_read_image(state->png, state->rows.data());
  return std::move(state->image);
}

}  // namespace tl
