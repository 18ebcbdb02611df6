/*
 * Converts a BackupState to and from state.conf text and picks the undo action from digests,
 * without touching the disk. Writer and parser share key names only as literals, so a renamed key
 * must change in both.
 */
#include "patcher/backup_state.h"

#include <fmt/format.h>

#include "core/paths.h"
#include "core/text.h"

namespace tl {

UnpatchAction decide_unpatch(const std::optional<BackupState>& state, std::string_view current,
                             bool current_is_known_original) {
  if (!state) return UnpatchAction::Nothing;
  // Checked before the patched digest: should both digests be equal, the file counts as original
  // and no restore is chosen.
  if (current == state->backup_sha256) return UnpatchAction::AlreadyOriginal;
  if (current == state->patched_sha256) return UnpatchAction::Restore;
  if (current_is_known_original) return UnpatchAction::GameUpdated;
  return UnpatchAction::Ask;
}

std::string conf_value(std::string_view text, std::string_view key) {
  for (std::string_view line : text_lines(text)) {
    // The size test keeps the index valid, and requiring '=' right after the key stops "path" from
    // matching "paths=x".
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
      return std::string(line.substr(key.size() + 1));
  }
  return {};
}

std::string backup_state_text(const std::filesystem::path& game_folder, const BackupState& s) {
  return fmt::format("path={}\nbackup_sha256={}\npatched_sha256={}\nvariant={}\ncreated_appid={}\n",
                     path_text(game_folder), s.backup_sha256, s.patched_sha256, s.variant,
                     s.created_appid ? "1" : "0");
}

std::optional<BackupState> parse_backup_state(std::string_view text) {
  BackupState s;
  s.backup_sha256 = conf_value(text, "backup_sha256");
  s.patched_sha256 = conf_value(text, "patched_sha256");
  s.variant = conf_value(text, "variant");
  s.created_appid = conf_value(text, "created_appid") == "1";
  // conf_value gives "" for a missing line and an empty value alike, so both are rejected here.
  if (s.backup_sha256.empty() || s.patched_sha256.empty()) return std::nullopt;
  return s;
}

}  // namespace tl
