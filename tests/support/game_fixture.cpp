/*
 * Puts together small game files and packs by filling in bodies and header entries, and leaves the
 * file formats to the SWF and pack writers.
 */
#include "support/game_fixture.h"

#include "support/cws_writer.h"
#include "support/pack_writer.h"

namespace tl::test {

std::string game_fws(std::string_view build, std::string_view filler) {
  std::string body;
  for (int i = 0; i < 3; ++i) {
    // Control bytes fence off each copy, so the version text never runs into the filler around it.
    body += "\x01\x02version ";
    body += build;
    body += " \x03";
    body += filler;
  }
  return make_fws(body);
}

std::string game_cws(std::string_view build, std::string_view filler) { return make_cws(game_fws(build, filler)); }

Entry pack_entry(std::string_view flavor, std::string_view build, std::string_view orig_sha256,
                 std::string_view variant) {
  Entry e;
  e.flavor = flavor;
  e.build = build;
  e.orig_sha256 = orig_sha256;
  e.variant = variant;
  // Fills the 64 hex digits of a SHA-256; nothing is hashed here.
  e.out_fws_sha256 = std::string(64, '0');
  return e;
}

std::string pack_bytes(const std::vector<Entry>& entries) {
  PackHeader h;
  h.entries = entries;
  return make_pack(pack_header_json(h), "");
}

}  // namespace tl::test
