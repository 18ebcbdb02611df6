#pragma once
// Skin files for tests: planes built pixel by pixel, and a ChaCha20 of our
// own (straight from the algorithm's definition, no library) to encipher
// them, so that the launcher's cipher is checked against an independent one.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/png.h"

namespace tl::test {

inline std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

inline void quarter_round(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 7);
}

inline std::uint32_t le32(std::string_view b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

// One 64-byte block of keystream for the given state words 12 to 15.
inline std::string chacha_block(std::string_view key, std::array<std::uint32_t, 4> words12_15) {
  std::array<std::uint32_t, 16> s{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) s[4 + i] = le32(key, std::size_t(i) * 4);
  for (int i = 0; i < 4; ++i) s[12 + i] = words12_15[i];
  auto x = s;
  for (int round = 0; round < 10; ++round) {
    // Columns, then diagonals.
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  std::string out(64, '\0');
  for (int i = 0; i < 16; ++i) {
    std::uint32_t v = x[i] + s[i];
    for (int k = 0; k < 4; ++k) out[std::size_t(i) * 4 + k] = char((v >> (8 * k)) & 0xFF);
  }
  return out;
}

// The original form: 64-bit block counter in words 12-13, 64-bit nonce in 14-15.
inline std::string reference_chacha20(std::string_view key, std::uint64_t nonce, std::string_view data) {
  std::string out(data);
  for (std::uint64_t block = 0; block * 64 < data.size(); ++block) {
    std::string ks = chacha_block(key, {std::uint32_t(block), std::uint32_t(block >> 32), std::uint32_t(nonce),
                                        std::uint32_t(nonce >> 32)});
    for (std::size_t i = 0; i < 64 && block * 64 + i < data.size(); ++i) out[block * 64 + i] ^= ks[i];
  }
  return out;
}

// A skin image of w x h pixels per plane.
struct SkinPlanes {
  std::uint32_t w, h;
  std::vector<std::uint8_t> rgba;  // 3 planes, w * h * 4 bytes each
  SkinPlanes(std::uint32_t w_, std::uint32_t h_) : w(w_), h(h_), rgba(std::size_t(w_) * h_ * 12, 0) {}
  std::uint8_t* px(int plane, std::size_t i) { return rgba.data() + (std::size_t(plane) * w * h + i) * 4; }
  void set(int plane, std::size_t i, std::array<std::uint8_t, 4> v) {
    for (int k = 0; k < 4; ++k) px(plane, i)[k] = v[std::size_t(k)];
  }
  std::string png() const {
    auto bytes = encode_png_rgba(w, h * 3, rgba);
    return std::string(bytes->begin(), bytes->end());
  }
};

}  // namespace tl::test
