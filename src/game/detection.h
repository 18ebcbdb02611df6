#pragma once
// Where the game is installed: Steam's libraries, Ubisoft Connect's installs,
// or a folder the user chose. Nothing here writes to a game folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "records/game_records.h"

namespace tl {

struct WorkState;

// The path without a Windows verbatim prefix ("\\?\", "\\?\UNC\").
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& p);

// The folder holds "BrawlhallaAir.swf" as a regular file.
bool has_game_swf(const std::filesystem::path& folder);

// The record for a folder the user names: the folder, its "Brawlhalla", or
// its "steamapps/common/Brawlhalla"; Ubisoft Connect's when no steam_api DLL.
std::optional<GameInstall> check_steam_game_folder(const std::filesystem::path& folder);

// The Steam client folders (registry, then the fixed places), canonical, once each.
std::vector<std::filesystem::path> find_steam_roots();

// The game in the Steam libraries of those roots (libraryfolders.vdf, appmanifest).
std::optional<GameInstall> find_steam_install(const std::vector<std::filesystem::path>& roots);

// The game as Ubisoft Connect installed it (its "Installs" keys, then the fixed folders).
std::optional<GameInstall> find_ubisoft_install();

// A copy of the record to use for one store: the chosen folder when it is of
// that store, else the detected record. `state` is already locked.
std::optional<GameInstall> selected_game_install(const WorkState& state, bool want_steam);

// A game process runs: TAMBERLUNE_GAME_EXE's name (else "Brawlhalla.exe"),
// and "Tamberlune.exe" too while that variable is unset. Any thread.
bool is_game_running();
std::vector<std::string> game_process_names();

// The folder picked in the system's folder dialog; none when cancelled, the
// error kNoFolderPicker when the system has no dialog. Blocks its thread;
// never call it from the window thread.
Picked pick_game_folder();

}  // namespace tl
