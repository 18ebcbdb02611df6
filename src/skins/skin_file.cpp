/*
 * Decrypts skin files, splits the decoded picture into its planes and paints it in a palette's
 * colours. skin_file_key makes the key that decode_skin_file hands to chacha20_xor, with the skin
 * id as nonce; the DecodedSkin that results can be recoloured many times without decoding again.
 * Bad file contents come back as a failed Result, while a key of the wrong length or an OpenSSL
 * error ends in fatal().
 */
#include "skins/skin_file.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/png.h"
#include "core/fatal.h"
#include "patchlib/digest.h"
#include "patchlib/hex.h"

namespace tl {

namespace {

constexpr const char* kBadPng = "PNG inválido";
constexpr const char* kBadPlanes = "plano inválido";

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

std::string skin_file_key(std::string_view label, std::string_view build) {
  std::string input(label);
  input += build;
  // The result is dereferenced unchecked because the input is sha256_hex's own output: 64 hex
  // digits, which decode to 32 bytes.
  return *hex_decode(sha256_hex(input));
}

std::string chacha20_xor(std::string_view key, std::uint64_t nonce, std::string_view data) {
  if (key.size() != 32) fatal("chacha20_xor: a chave precisa de 32 bytes");
  // OpenSSL's 16-byte IV is state words 12 to 15: the block counter (which it
  // carries from word 12 into word 13, so it is 64 bits wide) and then the
  // nonce. The original form puts a 64-bit counter, then a 64-bit nonce there.
  unsigned char iv[16] = {};
  // Bytes 0 to 7 stay zero, so the counter starts at block 0. The nonce goes in low byte first:
  // 0x0102 puts 0x02 in iv[8] and 0x01 in iv[9].
  for (int i = 0; i < 8; ++i) iv[8 + i] = static_cast<unsigned char>(nonce >> (8 * i));
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_chacha20(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv) != 1)
    fatal("chacha20_xor: EVP_chacha20 indisponível");
  std::string out(data.size(), '\0');
  std::size_t done = 0;
  // EVP lengths are ints: large inputs go in slices.
  while (done < data.size()) {
    // The context carries the keystream position from call to call, so the slices give the same
    // bytes as one long call would.
    const int n = static_cast<int>(std::min<std::size_t>(data.size() - done, 1u << 30));
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + done), &written,
                          reinterpret_cast<const unsigned char*>(data.data() + done), n) != 1 || written != n)
      fatal("chacha20_xor: EVP_EncryptUpdate falhou");
    done += std::size_t(n);
  }
  return out;
}

Result<DecodedSkin> decode_skin_file(std::string_view file, std::string_view key, std::int64_t id) {
  // The id must be the one the file was enciphered under. The cipher itself detects nothing: a
  // wrong key or id gives noise, which then fails as a PNG.
  const std::string plain = chacha20_xor(key, static_cast<std::uint64_t>(id), file);
  auto image = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()});
  if (!image) return fail(kBadPng);
  if (image->width == 0 || image->height % 3 != 0) return fail(kBadPlanes);
  DecodedSkin skin;
  skin.width = image->width;
  // An image 300 rows high holds three planes of 100 rows each.
  skin.plane_height = image->height / 3;
  skin.pixels = std::move(image->pixels);
  return skin;
}

std::vector<std::uint8_t> recolour_skin(const DecodedSkin& skin, const PaletteColours& colours) {
  // P[1..30]; a black slot counts as 0x010101, which leaves a layer's pixel as it is.
  float palette[31][3] = {};
  // Slots count from 1 while colours counts from 0, so slot 1 reads colours[0]. The palette array
  // needs kPaletteSlotCount + 1 rows.
  for (std::size_t s = 1; s <= kPaletteSlotCount; ++s) {
    std::uint32_t c = colours[s - 1];
    if (c == 0) c = 0x010101;
    palette[s][0] = float((c >> 16) & 0xFF);
    palette[s][1] = float((c >> 8) & 0xFF);
    palette[s][2] = float(c & 0xFF);
  }
  const std::size_t n = std::size_t(skin.width) * skin.plane_height;
  std::vector<std::uint8_t> out(n * 4, 0);
  // Three RGBA planes take 12 bytes per output pixel. A shorter buffer gives a fully transparent
  // picture instead of reading past its end.
  if (skin.pixels.size() < n * 12) return out;
  const std::uint8_t* base = skin.pixels.data();
  const std::uint8_t* slots = base + n * 4;
  const std::uint8_t* weights = base + n * 8;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* px = base + i * 4;
    const std::uint8_t alpha = px[3];
    if (alpha == 0) continue;
    float c[3] = {float(px[0]), float(px[1]), float(px[2])};
    for (std::size_t j = 0; j < 3; ++j) {
      // Bytes 0 to 2 of a pixel in the slot and weight planes describe up to three layers; the
      // fourth byte is not read.
      const unsigned s = slots[i * 4 + j];
      const float w = float(weights[i * 4 + j]) / 255.0f;
      if (s < 1 || s > kPaletteSlotCount || w == 0.0f) continue;
      // Each layer adds to the base colour. A base channel of 100 with a palette channel of 201 at
      // weight 51 gains 200 * 0.2 and becomes 140; at weight 255 it reaches 300 and is clamped to
      // 255 below.
      for (std::size_t k = 0; k < 3; ++k) c[k] += (palette[s][k] - 1.0f) * w;
    }
    for (std::size_t k = 0; k < 3; ++k) out[i * 4 + k] = static_cast<std::uint8_t>(std::clamp(std::round(c[k]), 0.0f, 255.0f));
    out[i * 4 + 3] = alpha;
  }
  return out;
}

}  // namespace tl
