#pragma once
// PNG decoding (with a memory limit) and encoding, RGBA 8 bits per channel.
// Shared by the window's images and the community previews and skin files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "core/result.h"

namespace tl {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4, rows top to bottom
};

// nullopt for unreadable or broken data, or an image needing more than 64 MiB.
std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> bytes);

// Encodes RGBA pixels as a PNG (colour type RGBA, 8 bits).
Result<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                  std::span<const std::uint8_t> pixels);

}  // namespace tl
