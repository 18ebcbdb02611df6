/*
 * Assembles a pack from the inside out: the length, header and payload are joined first, then
 * signed, then put behind the magic and the signature. The magic itself is not covered by the
 * signature.
 */
#include "support/pack_writer.h"

#include <nlohmann/json.hpp>

#include "support/signer.h"

namespace tl::test {

std::string pack_header_json(const PackHeader& h) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const Entry& e : h.entries)
    entries.push_back({{"flavor", e.flavor}, {"build", e.build}, {"orig_sha256", e.orig_sha256},
                       {"variant", e.variant}, {"out_fws_sha256", e.out_fws_sha256},
                       {"offset", e.offset}, {"len", e.len}});
  return nlohmann::ordered_json{{"note", h.note}, {"entries", entries}}.dump();
}

// The header text is taken as it is, so malformed JSON can be packed and signed too.
std::string make_pack(std::string_view header_json, std::string_view payload) {
  std::string signed_part;
  const auto n = static_cast<std::uint32_t>(header_json.size());
  // Little-endian: a 300-byte header gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) signed_part.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  signed_part.append(header_json);
  signed_part.append(payload);
  return sign_pack(signed_part);
}

std::string sign_pack(std::string_view from_offset_70) {
  std::string out(kPackMagic);
  out += test_sign(from_offset_70);
  out += from_offset_70;
  return out;
}

}  // namespace tl::test
