#pragma once
// Patch packs (".tlp"): "TLPK1\n", an Ed25519 signature of everything from
// offset 70 on, the header length, a JSON PackHeader, then the payload.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

inline constexpr std::string_view kPackMagic{"TLPK1\n", 6};

struct Entry {
  std::string flavor;          // "steam" or "ubisoft"
  std::string build;           // game build of the original file, e.g. "11.00.36258"
  std::string orig_sha256;     // digest of the original file as on disk (compressed)
  std::string variant;         // name of the patch variant produced
  std::string out_fws_sha256;  // digest of the patched file, uncompressed
  std::uint64_t offset = 0;    // delta stream start within the payload
  std::uint64_t len = 0;       // delta stream length
};

struct PackHeader {
  std::string note;
  std::vector<Entry> entries;
};

// A parsed, verified pack; immutable once made and shared read-only.
struct Pack {
  PackHeader header;
  std::string payload;  // every byte after the header
};

// Verifies and reads a whole pack file. Errors: "não é um pacote de patch do
// Tamberlune", "assinatura inválida: pacote recusado", "pacote cortado",
// "cabeçalho: {}". Any thread.
std::expected<Pack, std::string> parse_pack(std::string_view bytes);

}  // namespace tl
