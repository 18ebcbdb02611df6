#pragma once
// Builds patch-pack files signed with the test key.
#include <string>
#include <string_view>

#include "patchlib/pack.h"

namespace tl::test {

// Compact JSON of a header; entries as objects in field order.
std::string pack_header_json(const PackHeader& h);

// "TLPK1\n", the test-key signature of the rest, the header length, the header, the payload.
std::string make_pack(std::string_view header_json, std::string_view payload);

// "TLPK1\n" and the test-key signature in front of the bytes from offset 70 on
// (header length, header, payload), whatever they hold.
std::string sign_pack(std::string_view from_offset_70);

}  // namespace tl::test
