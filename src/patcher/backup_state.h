#pragma once
// state.conf, the record of one game folder's backup, and the undo decision
// over plain facts (no file access).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tl {

// state.conf as read back. Its "path" line is written too; it is read only to
// find a backup whose folder text has changed.
struct BackupState {
  std::string backup_sha256;   // the original's digest (equal to the copy's)
  std::string patched_sha256;  // the digest of the patched file written
  std::string variant;         // the pack entry's variant applied
  bool created_appid = false;  // the launcher created steam_appid.txt
};

// The outcome of unpatch_game.
struct UnpatchDone { bool changed = false; };   // false: nothing was left to undo
struct UnpatchUnknown { std::string sha256; };  // none of the known files; nothing touched
struct UnpatchFailed { std::string message; };  // restoring failed; the user's text
using UnpatchOutcome = std::variant<UnpatchDone, UnpatchUnknown, UnpatchFailed>;

// What unpatch_game does with a folder.
enum class UnpatchAction {
  Nothing,          // no backup state
  AlreadyOriginal,  // the game file is the backed-up original: finish the restore
  Restore,          // the game file is the launcher's patch: put the original back
  GameUpdated,      // the game file is a known original: keep it, drop the backup
  Ask,              // none of those: touch nothing, ask the user
};
UnpatchAction decide_unpatch(const std::optional<BackupState>& state, std::string_view current_sha256,
                             bool current_is_known_original);

// The value after "key=" on the first line that starts so, untrimmed; "" when none.
std::string conf_value(std::string_view text, std::string_view key);

// The five lines of state.conf, each ended by a line feed.
std::string backup_state_text(const std::filesystem::path& game_folder, const BackupState& state);

// The state in a state.conf text; none without both digests.
std::optional<BackupState> parse_backup_state(std::string_view text);

}  // namespace tl
