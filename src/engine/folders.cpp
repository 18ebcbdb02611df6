/*
 * Locates an engine on disk and works out which game file digest it expects. An engine counts as
 * present only when both its program and its game code are in bin. Installed engines are searched
 * for in a fixed order of candidate folders, while the built one is looked up separately in the
 * work folder. Both kinds share the same work root, so storage and logs stay in one place
 * whichever engine runs.
 */
#include "engine/folders.h"

#include <system_error>

#include "core/files.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "platform/env.h"
#include "platform/system.h"

namespace tl {

namespace fs = std::filesystem;

// Assumed for engines that name no game file of their own.
const char* const kDefaultExpectedGameSha256 = "3ddf8524a1ba0ca1bd571ef625f0e8236f005f3d133319aae220bea872f819e8";

namespace {

constexpr std::uint64_t kSwfSha256FileMax = 4096u;  // one digest line

bool is_file(const fs::path& p) {
  // The error_code overload makes a missing or unreadable path count as false instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool holds_engine(const fs::path& bin) { return is_file(bin / "hl.exe") && is_file(bin / "game-dx11.hl"); }

std::optional<fs::path> home_dir() {
  // HOME is asked before USERPROFILE, so it wins when both are set.
  for (const char* name : {"HOME", "USERPROFILE"}) {
    // An empty value would turn the candidate into a path under the working folder.
    if (auto v = env_path(name); v && !v->empty()) return v;
  }
  return std::nullopt;
}

}  // namespace

fs::path engine_work_root() { return data_dir() / "engine"; }
fs::path engine_output_dir() { return engine_work_root() / "bin"; }
fs::path engine_storage_dir() { return engine_work_root() / "storage"; }

bool is_engine_dir(const fs::path& folder) { return holds_engine(folder / "bin"); }

// Earlier candidates win, so a given folder comes before all others. If it holds no engine or its
// text cannot become a path, the search quietly goes on. The launcher's own build output is not a
// candidate; engine_runtime_paths covers it.
std::optional<EngineInstall> find_engine_dir(const std::optional<std::string>& given) {
  std::vector<fs::path> candidates;
  if (given)
    if (auto p = text_path(*given)) candidates.push_back(std::move(*p));
  if (auto exe = current_exe_path()) candidates.push_back(exe->parent_path() / "engine");
  if (auto local = local_app_data()) candidates.push_back(*local / "Tamberlune" / "engine");
  auto home = home_dir();
  if (home) candidates.push_back(*home / ".local" / "share" / "tamberlune" / "engine");
  // An unset variable compares unequal to "1", so no separate check is needed.
  if (home && env_get("TAMBERLUNE_ENGINE_DEV") == "1") {
    candidates.push_back(*home / "Projects" / "tamberlune-engine" / "runtime");
    candidates.push_back(*home / "Projects" / "tamberlune-engine" / "dist" / "windows");
  }
  for (const auto& c : candidates) {
    // Only bin points into the folder that was found; the root is the launcher's work folder, so
    // logs and storage are not written beside the installed engine.
    if (is_engine_dir(c)) return EngineInstall{c / "bin", engine_work_root(), std::nullopt, false};
  }
  return std::nullopt;
}

std::optional<EngineInstall> engine_runtime_paths(std::optional<std::string> version) {
  fs::path bin = engine_output_dir();
  if (!holds_engine(bin)) return std::nullopt;
  return EngineInstall{bin, engine_work_root(), std::move(version), true};
}

fs::path engine_boot_log_path(const fs::path& root) { return root / "logs" / "boot.txt"; }
fs::path engine_console_log_path(const fs::path& root) { return root / "logs" / "console.txt"; }

std::string expected_game_swf_sha256(const EngineInstall& engine) {
  // The version is returned as the digest itself, without a check of its length. Engines from
  // find_engine_dir carry none and go on to the file.
  if (engine.version) return *engine.version;
  if (auto text = read_file(engine.bin.parent_path() / "swf.sha256", kSwfSha256FileMax))
    if (auto digest = swf_sha256_from_text(*text)) return *digest;
  return kDefaultExpectedGameSha256;
}

std::optional<std::string> swf_sha256_from_text(std::string_view text) {
  auto token = first_unicode_token(text);
  // Only the length in code points is checked, not that the characters are hex digits. A line such
  // as "<digest>  game.swf" works, since the text after the first token is ignored.
  if (token && code_point_count(*token) == 64) return token;
  return std::nullopt;
}

EngineFolders engine_folders(std::string game_build, const std::optional<EngineInstall>& engine_info,
                             const Settings& settings) {
  EngineFolders f;
  f.game_build = std::move(game_build);
  // A record passed in is taken as it is; the disk is searched only without one.
  f.engine = engine_info ? engine_info : find_engine_dir(get_setting(settings, "engine_dir"));
  f.storage = engine_storage_dir();
  return f;
}

}  // namespace tl
