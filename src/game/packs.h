#pragma once
// Finding and loading the signed patch packs on disk.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include <patchlib/pack.h>

namespace tl {

// The pack folders in search order: the data folder's "packs", the
// executable's folder, the folder of $APPIMAGE. Neither created nor deduplicated.
std::vector<std::filesystem::path> pack_dirs();

// Every verified pack of the pack folders, a file's copies once, in load
// order; refusals are logged and counted, then one summary line. Never fails;
// any thread.
std::vector<Pack> load_patch_packs();

// Packs refused by the last load to finish (0 before any).
std::uint64_t refused_pack_count();

// A known original game file: a built-in digest, else an original of a pack
// loaded afresh. "" is none.
bool is_known_original(std::string_view sha256);

}  // namespace tl
