/*
 * Converts between PNG bytes and tightly packed 8-bit RGBA through libpng's simplified interface.
 * Decoding reads the header first and checks the dimensions before any pixel memory is allocated;
 * encoding measures the output before writing it.
 */
#include "assets/png.h"

#include <png.h>

#include <cstring>

namespace tl {

namespace {
constexpr std::size_t kDecodeLimit = 64u * 1024u * 1024u;
}

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes) {
  // Also covers a name that embedded_file did not find.
  if (bytes.empty()) return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    png_image_free(&image);
    return std::nullopt;
  }
  // The simplified reader expands palettes, low bit depths and tRNS, and
  // strips 16-bit samples, when asked for 8-bit RGBA.
  image.format = PNG_FORMAT_RGBA;
  // Depends on the format set above, at four bytes a pixel.
  std::size_t need = PNG_IMAGE_SIZE(image);
  // Dividing back to the width catches a size that wrapped around. The limit equals 4096 x 4096
  // pixels, which still pass.
  if (image.width == 0 || image.height == 0 || need > kDecodeLimit ||
      need / image.height / 4 != image.width) {
    png_image_free(&image);
    return std::nullopt;
  }
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(need);
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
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
  // Without a buffer this call only reports the size needed; the second one writes.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
    return fail("não foi possível codificar a imagem PNG");
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
    return fail("não foi possível codificar a imagem PNG");
  out.resize(size);
  return out;
}

}  // namespace tl
