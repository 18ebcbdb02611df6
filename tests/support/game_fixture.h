#pragma once
// Game files and packs as detection, inspection and patching see them.
#include <string>
#include <string_view>
#include <vector>

#include <patchlib/pack.h>

namespace tl::test {

// An uncompressed game SWF whose body names the build three times, as the
// game's own file does; filler makes two files of one build differ.
std::string game_fws(std::string_view build, std::string_view filler = "");

// The same file compressed, as the stores ship it.
std::string game_cws(std::string_view build, std::string_view filler = "");

// An entry with no delta (offset 0, len 0): enough for every check but applying.
Entry pack_entry(std::string_view flavor, std::string_view build, std::string_view orig_sha256,
                 std::string_view variant = "snap");

// A pack signed with the test key holding those entries and an empty payload.
std::string pack_bytes(const std::vector<Entry>& entries);

}  // namespace tl::test
