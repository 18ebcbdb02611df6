/*
 * Converts PNG data in memory to and from tightly packed 8-bit RGBA. Decoding uses libpng's
 * low-level reader, fed from a Reader; errors found by libpng or raised here with png_error pass
 * through on_error to the setjmp branch, which ends in nullopt. Encoding uses the simplified
 * png_image calls, which report failure by return value.
 */
#include "core/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace tl {

namespace {

// 4096 x 4096 x 4 bytes is exactly this limit and passes; one more row does not.
constexpr std::size_t kDecodeLimit = 64u * 1024u * 1024u;

struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // at never passes the size, so the subtraction cannot wrap. libpng expects all n bytes, so a
  // short read has to fail.
  if (n > r->bytes.size() - r->at) png_error(png, "truncated");
  std::memcpy(out, r->bytes.data() + r->at, n);
  r->at += n;
}

void on_warning(png_structp, png_const_charp) {}
// libpng requires an error handler that does not return.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  Reader reader{bytes};
  // Declared before setjmp: a decoding error jumps back here.
  RgbaImage* out = new RgbaImage;
  // Only locals unchanged since setjmp have defined values after the jump; out is set before it,
  // and later code changes just what it points to.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    delete out;
    return std::nullopt;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  // The decoder's own memory (one row buffer and the inflater) is bounded by
  // the same cap as the image.
  png_set_chunk_malloc_max(png, kDecodeLimit);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Checked on the header's dimensions, before the pixel buffer is allocated.
  if (w == 0 || h == 0 || std::size_t(w) * std::size_t(h) * 4 > kDecodeLimit) png_error(png, "too large");
  // Palettes, low bit depths and tRNS expanded; 16-bit samples stripped to
  // their high byte; grey made RGB; a missing alpha filled opaque.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  // Must follow the transforms: it recomputes the row size checked next, and png_read_image writes
  // that many bytes through each row pointer.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t(w) * 4) png_error(png, "unexpected row size");
  out->width = w;
  out->height = h;
  out->pixels.resize(std::size_t(w) * h * 4);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = out->pixels.data() + std::size_t(y) * w * 4;
  png_read_image(png, rows.data());
  // Reads on through the end chunk, so a file cut off after its pixels is refused too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  RgbaImage result = std::move(*out);
  delete out;
  return result;
}

Result<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> pixels) {
  if (std::size_t(width) * height * 4 != pixels.size()) return fail("imagem com tamanho inválido");
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer this call only reports the size needed; the second one writes into out.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
    return fail("não foi possível codificar a imagem PNG");
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
    return fail("não foi possível codificar a imagem PNG");
  out.resize(size);
  return out;
}

}  // namespace tl
