#include "patcher/backup.h"

#include <fmt/format.h>
#include <patchlib/digest.h>

#include <system_error>

#include "core/folders.h"
#include "core/paths.h"
#include "platform/file_io.h"

namespace tl {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kStateFileMax = 64u * 1024u;  // state.conf: a few lines

constexpr std::string_view kStateName = "state.conf";
constexpr std::string_view kCorruptBackup =
    "A cópia de segurança está corrompida. Use \"Verificar integridade dos arquivos\" na Steam pra recuperar o original.";
constexpr std::string_view kRestoredMismatch = "O arquivo devolvido não conferiu. Tente de novo com o jogo fechado.";
constexpr std::string_view kBackupMismatch = "A cópia de segurança não conferiu. Nada foi alterado.";

fs::path game_file(const fs::path& game_folder) { return game_folder / kGameSwfName; }

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// The backup folder that belongs to game_folder. Normally the one keyed on its
// text; when that holds no state but another backup's "path" line names the
// same folder under a different text (a changed letter case, a link, a chosen
// folder instead of the detected one), that backup is the one to give back:
// otherwise its original would never be restored.
fs::path resolve_backup_dir(const fs::path& game_folder) {
  fs::path keyed = backup_dir(game_folder);
  std::error_code ec;
  if (fs::exists(keyed / kStateName, ec)) return keyed;
  fs::directory_iterator it(keyed.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    fs::path state = it->path() / kStateName;
    auto text = read_whole_file(state, kStateFileMax);
    if (!text || !parse_backup_state(*text)) continue;
    // Another build's or a damaged file's line may not be text: it names no folder.
    auto named = text_path(conf_value(*text, "path"));
    if (named && !named->empty() && same_folder(*named, game_folder)) return it->path();
  }
  return keyed;
}

std::optional<BackupState> read_state_in(const fs::path& dir) {
  auto text = game_read(dir / kStateName);
  if (!text) return std::nullopt;
  return parse_backup_state(*text);
}

void remove_backup_in(const fs::path& dir) {
  game_remove(dir / kStateName);
  game_remove(dir / kGameSwfName);
  std::error_code ec;
  if (fs::is_empty(dir, ec) && !ec) game_remove(dir);
}

std::string trimmed(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return std::string(s);
}

void finish_restore_in(const fs::path& game_folder, const fs::path& dir, const BackupState& state);

// Whether the steam_appid.txt the launcher made is settled: gone, or holding
// someone else's text. One that failed to go keeps the backup, so the next
// start tries again; without the state nothing would ever tell it was ours.
bool appid_settled(const fs::path& game_folder) {
  const fs::path appid = game_folder / kSteamAppIdName;
  std::error_code ec;
  if (!fs::exists(appid, ec) && !ec) return true;
  auto text = game_read(appid);
  return text && trimmed(*text) != kSteamAppId;
}

Status restore_from(const fs::path& game_folder, const fs::path& dir, const BackupState& state) {
  auto copy = game_read(dir / kGameSwfName);
  if (!copy) return fail(io_error_message(copy.error()));
  if (sha256_hex(*copy) != state.backup_sha256) return fail(std::string(kCorruptBackup));
  if (auto w = write_game_file_atomic(game_file(game_folder), *copy); !w) return fail(io_error_message(w.error()));
  auto written = game_hash(game_file(game_folder));
  if (!written) return fail(io_error_message(written.error()));
  if (*written != state.backup_sha256) return fail(std::string(kRestoredMismatch));
  finish_restore_in(game_folder, dir, state);
  return {};
}

// steam_appid.txt goes only while it still holds the id we wrote: a file the
// user or Steam changed since is theirs.
void remove_our_appid(const fs::path& game_folder) {
  fs::path appid = game_folder / kSteamAppIdName;
  if (auto text = game_read(appid); text && trimmed(*text) == kSteamAppId) game_remove(appid);
}

void finish_restore_in(const fs::path& game_folder, const fs::path& dir, const BackupState& state) {
  if (state.created_appid) {
    remove_our_appid(game_folder);
    if (!appid_settled(game_folder)) return;
  }
  append_launcher_log(fmt::format("restaurado {}: {}", path_text(game_folder), state.backup_sha256));
  remove_backup_in(dir);
}

void keep_current_in(const fs::path& game_folder, const fs::path& dir, const std::optional<BackupState>& state) {
  if (state) {
    append_launcher_log(fmt::format("mantido o arquivo atual em {} (backup {} descartado)", path_text(game_folder),
                                    state->backup_sha256));
    if (state->created_appid) {
      remove_our_appid(game_folder);
      if (!appid_settled(game_folder)) return;
    }
  }
  remove_backup_in(dir);
}

}  // namespace

fs::path backup_dir(const fs::path& game_folder) {
  return data_dir() / "backup" / sha256_hex(path_text(game_folder)).substr(0, 16);
}

fs::path backup_copy_path(const fs::path& game_folder) { return resolve_backup_dir(game_folder) / kGameSwfName; }

std::optional<BackupState> read_backup_state(const fs::path& game_folder) {
  return read_state_in(resolve_backup_dir(game_folder));
}

FileResult<void> write_backup_state(const fs::path& game_folder, const BackupState& state) {
  fs::path dir = backup_dir(game_folder);
  if (auto r = game_create_dirs(dir); !r) return r;
  return write_game_file_atomic(dir / kStateName, backup_state_text(game_folder, state));
}

Status restore_game_swf(const fs::path& game_folder, const BackupState& state) {
  return restore_from(game_folder, resolve_backup_dir(game_folder), state);
}

void keep_current_game_file(const fs::path& game_folder) {
  const fs::path dir = resolve_backup_dir(game_folder);
  auto text = game_read(dir / kStateName);
  std::error_code ec;
  // A state that cannot be read just now may name a steam_appid.txt of ours: it stays for the next start.
  if (!text && (fs::exists(dir / kStateName, ec) || ec)) return;
  keep_current_in(game_folder, dir, text ? parse_backup_state(*text) : std::nullopt);
}

void remove_backup(const fs::path& game_folder) { remove_backup_in(resolve_backup_dir(game_folder)); }

UnpatchOutcome unpatch_game(const fs::path& game_folder, const OriginalCheck& is_known_original) {
  fs::path dir = resolve_backup_dir(game_folder);
  auto state = read_state_in(dir);
  if (!state) return UnpatchDone{false};
  auto hashed = game_hash(game_file(game_folder));
  std::string current = hashed ? *hashed : std::string();

  bool known = false;
  if (current != state->backup_sha256 && current != state->patched_sha256) known = is_known_original(current);
  switch (decide_unpatch(state, current, known)) {
    case UnpatchAction::Nothing:
      return UnpatchDone{false};
    case UnpatchAction::AlreadyOriginal:
      finish_restore_in(game_folder, dir, *state);
      return UnpatchDone{true};
    case UnpatchAction::Restore:
      if (auto r = restore_from(game_folder, dir, *state); !r) return UnpatchFailed{r.error()};
      return UnpatchDone{true};
    case UnpatchAction::GameUpdated:
      append_launcher_log(fmt::format("jogo atualizado em {}: {} -> {} (backup antigo {} descartado)",
                                      path_text(game_folder), state->patched_sha256, current, state->backup_sha256));
      keep_current_in(game_folder, dir, state);
      return UnpatchDone{true};
    case UnpatchAction::Ask:
      break;
  }
  return UnpatchUnknown{current};
}

void clean_leftovers(const fs::path& game_folder, const OriginalCheck& is_known_original) {
  const fs::path dir = backup_dir(game_folder);
  std::error_code ec;
  if (fs::exists(dir / kStateName, ec) || ec || read_backup_state(game_folder)) return;
  auto current = game_hash(game_file(game_folder));
  if (!current) return;

  auto drop = [](const fs::path& p) {
    std::error_code e;
    if (fs::is_regular_file(p, e)) game_remove(p);
  };
  const fs::path swf_tmp = game_temp_path(game_file(game_folder));
  bool tmp_is_the_only_original = false;
  if (!is_known_original(*current)) {
    if (auto tmp = game_hash(swf_tmp)) tmp_is_the_only_original = is_known_original(*tmp);
  }
  if (!tmp_is_the_only_original) drop(swf_tmp);
  drop(game_temp_path(game_folder / kSteamAppIdName));

  drop(dir / kGameSwfName);
  drop(game_temp_path(dir / kGameSwfName));
  drop(game_temp_path(dir / kStateName));
  if (fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec) game_remove(dir);
}

UnpatchOutcome recover_game_folder(const fs::path& game_folder, const OriginalCheck& is_known_original) {
  UnpatchOutcome outcome = unpatch_game(game_folder, is_known_original);
  if (std::holds_alternative<UnpatchDone>(outcome)) clean_leftovers(game_folder, is_known_original);
  return outcome;
}

Status write_patched_game_file(const fs::path& game_folder, std::string_view current_bytes,
                               std::string_view patched_bytes, std::string_view variant) {
  const fs::path target = game_file(game_folder);
  const fs::path dir = backup_dir(game_folder);
  const std::string current_sha = sha256_hex(current_bytes);

  // The copy of the original, written and read back before anything else.
  if (auto r = game_create_dirs(dir); !r) return fail(io_error_message(r.error()));
  if (auto r = write_game_file_atomic(dir / kGameSwfName, current_bytes); !r)
    return fail(io_error_message(r.error()));
  auto copy_sha = game_hash(dir / kGameSwfName);
  if (!copy_sha) return fail(io_error_message(copy_sha.error()));
  if (*copy_sha != current_sha) return fail(std::string(kBackupMismatch));

  // The state that lets any later start give the original back.
  std::error_code ec;
  const bool had_appid = fs::exists(game_folder / kSteamAppIdName, ec) || ec;
  BackupState state{current_sha, sha256_hex(patched_bytes), std::string(variant), !had_appid};
  if (auto r = write_backup_state(game_folder, state); !r) return fail(io_error_message(r.error()));

  // The patched file. The backup goes only when the original is verifiably
  // still in place; otherwise the next start restores from it.
  if (auto r = write_game_file_atomic(target, patched_bytes); !r) {
    if (auto now = game_hash(target); now && *now == current_sha) remove_backup_in(dir);
    return fail(patch_io_error(r.error()).message);
  }

  // Steam needs its app id beside the game when started through it.
  if (!had_appid) (void)write_game_file_atomic(game_folder / kSteamAppIdName, kSteamAppId);

  append_launcher_log(fmt::format("patch {} em {}: {} -> {}", variant, path_text(game_folder), state.backup_sha256,
                                  state.patched_sha256));
  return {};
}

}  // namespace tl
