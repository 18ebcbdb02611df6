/*
 * Splits pack bytes into a parsed header and its payload, stopping at the first check that fails:
 * size and magic, signature, header length, header JSON, then the entries' ranges.
 */
#include "patchlib/pack.h"

#include <fmt/format.h>

#include "json_reader.h"
#include "patchlib/signature.h"

namespace tl {
namespace {

constexpr const char* kNotAPack = "não é um pacote de patch do Tamberlune";
constexpr const char* kBadSignature = "assinatura inválida: pacote recusado";
constexpr const char* kCut = "pacote cortado";
constexpr const char* kHeaderError = "cabeçalho: {}";

constexpr std::size_t kSigAt = 6;
constexpr std::size_t kSigLen = 64;
// The signature covers everything from here to the end: length, header and payload.
constexpr std::size_t kLenAt = 70;
constexpr std::size_t kHeaderAt = 74;

}  // namespace

std::expected<Pack, std::string> parse_pack(std::string_view bytes) {
  if (bytes.size() < kHeaderAt || !bytes.starts_with(kPackMagic)) return std::unexpected(kNotAPack);
  // Nothing past the magic is looked at before the signature holds.
  if (!verify_signature(bytes.substr(kLenAt), bytes.substr(kSigAt, kSigLen))) return std::unexpected(kBadSignature);

  std::uint64_t n = 0;
  // Little-endian: bytes 2C 01 00 00 give 300.
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[kLenAt + i]);
  // n has at most 32 bits, so this 64-bit sum cannot wrap.
  if (kHeaderAt + n > bytes.size()) return std::unexpected(kCut);

  auto header = json::read_pack_header(bytes.substr(kHeaderAt, n));
  if (!header) return std::unexpected(fmt::format(fmt::runtime(kHeaderError), header.error()));

  const std::string_view payload = bytes.substr(kHeaderAt + n);
  for (const Entry& e : header->entries) {
    std::uint64_t end = 0;
    // A wrapped sum would look small and pass, hence the overflow test; offset 10 with len 5 needs
    // 15 payload bytes.
    if (__builtin_add_overflow(e.offset, e.len, &end) || end > payload.size()) return std::unexpected(kCut);
  }
  return Pack{std::move(*header), std::string(payload)};
}

}  // namespace tl
