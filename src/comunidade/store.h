#pragma once
// The player's palettes in the folder the launcher shares with the engine:
//
//   <storage>/comunidade/estado.json      which palettes are linked into the game, recent colours
//   <storage>/comunidade/cores/ID.json    one palette file per palette (with "tamberlune" metadata)
//   <storage>/comunidade/importar/        palette files to import (and feitas/, the imported ones)
//   <storage>/comunidade/token.txt        the account token the engine leaves after a sign-in
//
// Every call reads the files afresh; nothing is kept in memory. Any thread.
// The engine writes estado.json too (its "ids" member): the launcher's
// read-modify-writes of it run under one process-wide lock and replace it
// through estado.json.tmp and a rename, and a file that exists but cannot be
// parsed (the engine may be half-way through writing it) is never replaced.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "comunidade/palette.h"
#include "core/result.h"

namespace tl {

// The estado.json object: "on" (array of linked palette ids, link order),
// "ids" (the engine's own map, kept untouched), "recent" (colours, newest
// first); members we do not know are kept as they are.
using CommunityState = nlohmann::json;

// One stored palette, as list_local_palettes gives it.
struct LocalPalette {
  std::string id;      // the file name without ".json"
  std::string name;    // at most 32 characters
  std::string source;  // "criada" (made or imported here) or "baixada" (downloaded)
  std::string author;  // of a downloaded palette; "" for own ones
  PaletteColours colours{};
  std::int64_t mod = 0;      // the community item's server id; 0 = none
  std::int64_t version = 0;  // the server version of a downloaded palette
  std::int64_t legend = 0;   // 0 = all legends
  double at = 0;             // time of the last save, ms since 1970
  std::uint64_t file_size = 0;
};

// What save_palette_file stores.
struct PaletteToSave {
  std::optional<std::string> id;  // none or "": a new id (see save_palette_file)
  std::string name;               // cut to 32 characters when written
  PaletteColours colours{};
  std::string source = "criada";
  std::int64_t mod = 0;
  std::int64_t version = 0;
  std::string author;
  std::int64_t legend = 0;
};

struct ImportedPalette {
  std::string id;
  std::string name;
};

inline constexpr std::size_t kMaxLinkedPalettes = 20;
inline constexpr std::size_t kMaxRecentColours = 12;

// estado.json as an object with "on", "ids" and "recent" of the right types;
// a missing, unreadable or broken file reads as empty. Never fails.
CommunityState load_community_state(const std::filesystem::path& storage);

// Writes cores/ID.json and returns ID: the given id, else "mod-{mod}" for a
// download (source "baixada", mod >= 1), else "minha-{ms now}". An id with
// "/", "\" or "." fails with "Nome de arquivo inválido.".
Result<std::string> save_palette_file(const std::filesystem::path& storage, const PaletteToSave& palette);

// The readable palette files of cores/, newest save first. Never fails.
std::vector<LocalPalette> list_local_palettes(const std::filesystem::path& storage);

// The first of the stored palettes that came from community item mod, or null.
const LocalPalette* find_local_palette(const std::vector<LocalPalette>& palettes, std::int64_t mod);

// Reads a palette file (at most 16 KB, JSON or the colour-maker's XML) and
// stores it as a new own palette.
Result<ImportedPalette> import_palette_file(const std::filesystem::path& storage, const std::filesystem::path& file);

// Links (at most 20) or unlinks a stored palette in estado.json's "on".
Status set_palette_linked(const std::filesystem::path& storage, std::string_view id, bool linked);
// The text entries of "on", in order (duplicates kept).
std::vector<std::string> linked_palette_ids(const std::filesystem::path& storage);

// Puts the colour first in "recent" (no duplicates, at most 12). Errors are dropped.
void push_recent_colour(const std::filesystem::path& storage, std::uint32_t colour);
// The non-negative integers of "recent", masked to 24 bits.
std::vector<std::uint32_t> recent_colours(const std::filesystem::path& storage);

// token.txt trimmed, when it is at least 16 hex digits; none otherwise. The
// requests send it as "Bearer {token}"; it is never logged or shown.
std::optional<std::string> read_account_token(const std::filesystem::path& storage);

// A state file that stayed broken over the re-reads of a change is renamed
// beside itself ("estado.json.broken-" and the UTC time) and the change goes
// on from the empty state; the player is told once with this text (the new
// file name in the placeholder), taken by the window. Any thread.
inline constexpr const char* kStateSetAside =
    "O estado das cores estava corrompido e foi guardado como {}; as cores ligadas e recentes recomeçam.";
std::optional<std::string> take_state_set_aside_notice();

}  // namespace tl
