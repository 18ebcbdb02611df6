#pragma once
// The per-folder backup of the game file (a verified copy of the original and
// state.conf), its restore, and unpatch_game, the undo decision that runs
// after every classic play, before every engine play, at start-up and on request.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "patcher/backup_state.h"
#include "patcher/game_io.h"
#include "records/game_records.h"

namespace tl {

inline constexpr std::string_view kGameSwfName = "BrawlhallaAir.swf";

// "<data folder>/backup/<first 16 hex of sha256(folder text)>"; not created.
std::filesystem::path backup_dir(const std::filesystem::path& game_folder);

// The backed-up original that read_backup_state's state describes: in the
// keyed folder, or in the one whose "path" line names the same folder.
std::filesystem::path backup_copy_path(const std::filesystem::path& game_folder);

// None when state.conf is unreadable or lacks a digest.
std::optional<BackupState> read_backup_state(const std::filesystem::path& game_folder);

// Creates the backup folder and writes state.conf through its temporary sibling.
FileResult<void> write_backup_state(const std::filesystem::path& game_folder, const BackupState& state);

// Puts the verified backup copy back over the game file and checks it; the
// backup stays on any failure. Error: the user's text.
Status restore_game_swf(const std::filesystem::path& game_folder, const BackupState& state);


// Accepts the current game file and discards the backup.
void keep_current_game_file(const std::filesystem::path& game_folder);

// Deletes state.conf, the copy, then the folder when empty; failures ignored.
void remove_backup(const std::filesystem::path& game_folder);

// Whether a game file digest is an original the launcher knows; asked only of
// a file that is neither the backup nor the patched one.
using OriginalCheck = std::function<bool(std::string_view sha256)>;

// The undo decision carried out. Any job thread; takes no lock.
UnpatchOutcome unpatch_game(const std::filesystem::path& game_folder, const OriginalCheck& is_known_original);

// What a stopped run of ours can leave behind for one game folder: the
// temporary siblings of the game file and of steam_appid.txt, and in a backup
// folder without state.conf the copy, the temporary files and the folder.
// Removed only when no backup is pending for the folder and its game file can
// be read (the file meant to stay is in place); a temporary game file that is
// a known original stays while the game file is not one.
void clean_leftovers(const std::filesystem::path& game_folder, const OriginalCheck& is_known_original);

// The start-up's care of one game folder: unpatch_game, then, when that ended
// Done, clean_leftovers.
UnpatchOutcome recover_game_folder(const std::filesystem::path& game_folder, const OriginalCheck& is_known_original);

// Backs up the current game file and writes the patched one, in the order that
// always leaves either the original in place or a verified backup of it:
// copy, verify, state.conf, patched file, steam_appid.txt. Error: the user's text.
Status write_patched_game_file(const std::filesystem::path& game_folder, std::string_view current_bytes,
                               std::string_view patched_bytes, std::string_view variant);

}  // namespace tl
