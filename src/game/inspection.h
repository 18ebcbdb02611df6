#pragma once
// What state the game's BrawlhallaAir.swf is in: an original the launcher can
// patch, its own patched file, or a file another tool changed.
#include <filesystem>
#include <optional>
#include <vector>

#include <patchlib/pack.h>

#include "core/result.h"
#include "records/game_records.h"
#include "records/work_state.h"

namespace tl {

// Reads, hashes and classifies the install's game file against the packs, the
// backup state and the built-in originals. Error: the user's file text.
Result<SwfInspection> inspect_game_swf(const GameInstall& install, const std::vector<Pack>& packs);

// Inspects the selected install's file with no lock held and stores the result
// in work's game_file; requests no repaint. Any job thread.
void refresh_game_inspection(const WorkStateRef& work, bool want_steam);

// The next entry of the listing that can be the game file (its name in any
// letter case, or a leftover ".tamberlune-tmp" copy; a regular file under 64
// MiB); none when the listing is exhausted.
std::optional<std::filesystem::path> find_game_swf_file(std::filesystem::directory_iterator& listing);

}  // namespace tl
