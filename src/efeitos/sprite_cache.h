#pragma once
// The disk cache of rendered effect sprites: <data>/cloudfx/<key>/, one
// folder per version of the game's SFX file, holding meta.json and one raw
// RGBA file per frame ("c{clip}_f{frame}.rgba"). Any thread.
#include <filesystem>
#include <optional>
#include <string>

#include "efeitos/rasterise.h"

namespace tl {

inline constexpr const char* kSfxFileName = "SFX_1.swf";

// "{size}-{last-write second since 1970}" of the game folder's SFX file (0
// for an earlier time); nullopt when its metadata cannot be read.
std::optional<std::string> sfx_cache_key(const std::filesystem::path& game_folder);

// {"clips":[{"w":W,"h":H,"n":N},...]} for the three clips, no blanks.
std::string sprite_cache_meta(const EffectSprites& sprites);

// The cached clips, or nullopt for anything but a whole, valid cache: three
// clips, each with 1 to the limit's frames of w x h x 4 bytes, w and h from 1
// to kSpriteClipSide. A clip without frames is a bad cache: the preview
// indexes frames.
std::optional<EffectSprites> read_sprite_cache(const std::filesystem::path& folder, const SpriteLimits& limits = {});

// Writes every frame file, then meta.json, into the folder (made with its
// parents). Stops silently at the first failure, leaving no meta.json.
void write_sprite_cache(const std::filesystem::path& folder, const EffectSprites& sprites);

}  // namespace tl
