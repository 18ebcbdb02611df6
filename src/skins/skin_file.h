#pragma once
// Skin files: a PNG of three stacked planes (the skin's colours, the palette
// slots each pixel takes its colour from, and how strongly), enciphered with
// ChaCha20 under a key derived from a label the server shares and the game
// build. Pure functions: any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comunidade/palette.h"
#include "core/result.h"

namespace tl {

struct DecodedSkin {
  std::vector<std::uint8_t> pixels;  // RGBA, rows top to bottom, three planes stacked
  std::uint32_t width = 0;
  std::uint32_t plane_height = 0;  // the image height / 3
};

// The 32-byte key: SHA-256 of the label's bytes followed by the build text's.
std::string skin_file_key(std::string_view label, std::string_view build);

// ChaCha20 with 20 rounds in its original form: a 64-bit nonce (state words
// 14 and 15, little-endian) and a 64-bit block counter from 0 (words 12 and
// 13). XORs the keystream over data; the same call enciphers and deciphers.
std::string chacha20_xor(std::string_view key, std::uint64_t nonce, std::string_view data);

// Deciphers a skin file (nonce: the skin id) and decodes its planes. Fails
// with "PNG inválido" or "plano inválido" (width 0, height not a multiple of 3).
Result<DecodedSkin> decode_skin_file(std::string_view file, std::string_view key, std::int64_t id);

// The skin in the palette's colours: width x plane height RGBA pixels.
std::vector<std::uint8_t> recolour_skin(const DecodedSkin& skin, const PaletteColours& colours);

}  // namespace tl
