/*
 * Turns an installed engine and the launch options into a ready run folder and a description of
 * the process to start. Preparation works on disk step by step: run folder, Steam files, renamed
 * program, then the renderer setting, with the environment list growing alongside. Only a missing
 * Vulkan piece or a failed program copy stops the launch; other failures are logged or ignored. A
 * separate part reads a list of files and pulls them through the disk cache on a worker thread.
 */
#include "engine/launch_setup.h"

#include <fmt/format.h>

#include <cctype>
#include <fstream>
#include <system_error>

#include "core/files.h"
#include "core/folders.h"
#include "core/paths.h"
#include "core/text.h"
#include "dxvk/dxvk.h"
#include "engine/folders.h"
#include "game/detection.h"
#include "patchlib/digest.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/thread.h"
#include "records/engine_records.h"
#include "records/game_records.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kEngineTextFileMax = 1024u * 1024u;  // engine.json, tamberlune.cfg, bh-boot-files.txt

std::string lower_ascii(std::string s) {
  // The cast matters: tolower is undefined for negative char values, which UTF-8 bytes can be
  // where char is signed.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A cheap test for "already copied" that reads no contents. Any error, such as a missing target,
// gives false, so the caller goes on to make the file.
bool same_size_and_time(const fs::path& a, const fs::path& b) {
  std::error_code e1, e2, e3, e4;
  auto sa = fs::file_size(a, e1), sb = fs::file_size(b, e2);
  auto ta = fs::last_write_time(a, e3), tb = fs::last_write_time(b, e4);
  return !e1 && !e2 && !e3 && !e4 && sa == sb && ta == tb;
}

// Mirrors one file into the Vulkan run folder: a hard link, else a copy.
bool mirror(const fs::path& source, const fs::path& target) {
  if (same_size_and_time(source, target)) return true;
  std::error_code ec;
  // The old entry is removed first, since it may be a hard link: removal drops only this name and
  // leaves the other name's file untouched.
  fs::remove(target, ec);
  return bool(hard_link_or_copy(source, target));
}

// The engine's files are UTF-8 text; one that is not counts as unreadable.
std::optional<std::string> read_text(const fs::path& p) {
  auto r = read_text_file(p, kEngineTextFileMax);
  if (!r) return std::nullopt;
  return std::move(*r);
}

}  // namespace

std::optional<fs::path> first_existing_entry(fs::directory_iterator& it) {
  std::error_code ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    if (it->is_regular_file(ec)) {
      fs::path p = it->path();
      // The iterator is moved past the returned file, so calling again with the same iterator
      // continues the listing instead of giving that file again.
      it.increment(ec);
      if (ec) it = fs::directory_iterator();
      return p;
    }
  }
  return std::nullopt;
}

Result<EngineCommand> prepare_engine_launch(const EngineInstall& engine, const fs::path& game_folder_in,
                                            const EngineLaunchOptions& o) {
  const fs::path& root = engine.root;
  // The prefix is stripped once here, so the environment row, the Steam library's source and PATH
  // all use the same plain form.
  const fs::path game_folder = strip_verbatim_prefix(game_folder_in);

  // The fixed rows of the engine environment.
  EnvList env = engine_env_rows_1_to_11({o.snap, o.snap_easy, o.resolution, path_text(game_folder),
                                         path_text(root / "storage"), path_text(engine_boot_log_path(root))});

  // DXVK's old logs.
  std::error_code ec;
  // Errors are ignored here; the logs are usually just absent.
  fs::remove(root / "logs" / "hl_dxgi.log", ec);
  fs::remove(root / "logs" / "hl_d3d11.log", ec);

  // Run folder.
  fs::path run = engine.bin;
  // With dx11 the engine runs straight from bin and no mirror is made. For Vulkan any failure in
  // this block gives the same error code, so the caller can tell it from other failures.
  if (!o.dx11) {
    auto dxvk = find_dxvk_dlls(engine);
    if (!dxvk) return fail(kVulkanUnavailable);
    run = root / "bin-vulkan";
    fs::create_directories(run, ec);
    if (ec) return fail(kVulkanUnavailable);
    std::vector<fs::path> sources;
    fs::directory_iterator it(engine.bin, ec);
    if (ec) return fail(kVulkanUnavailable);
    while (auto f = first_existing_entry(it)) sources.push_back(*f);
    // The DXVK libraries come after bin's files, so if bin has a d3d11.dll or dxgi.dll of its own,
    // the later mirror replaces it in the run folder.
    sources.push_back(*dxvk / "d3d11.dll");
    sources.push_back(*dxvk / "dxgi.dll");
    for (const auto& src : sources) {
      std::string name = lower_ascii(path_text(src.filename()));
      // The .hl code is not mirrored because the command line names game-dx11.hl in bin by its
      // full path.
      if (name.ends_with(".hl") || name == "crash-stack.txt") continue;
      if (!mirror(src, run / src.filename())) return fail(kVulkanUnavailable);
    }
    fs::create_directories(root / "logs", ec);
    env.emplace_back("DXVK_LOG_PATH", path_text(root / "logs"));
  }

  // Steam's library beside the program.
  fs::path steam_src = game_folder / "steam_api64.dll", steam_dst = run / "steam_api64.dll";
  // The copy keeps the source's time, so the next launch finds size and time equal and skips it. A
  // failed copy is logged and the launch goes on.
  if (fs::is_regular_file(steam_src, ec) && !same_size_and_time(steam_src, steam_dst)) {
    fs::remove(steam_dst, ec);
    if (auto st = copy_file_keep_mtime(steam_src, steam_dst); !st)
      append_launcher_log(fmt::format("engine: não copiei o steam_api64.dll: {}", st.error()));
  }

  // The app id file.
  (void)write_file_atomic(run / kSteamAppIdName, kSteamAppId);

  // The program under the launcher's process name.
  fs::path program = run / "Tamberlune.exe";
  // Contents are compared here, not size and time, so a changed hl.exe is noticed even if both
  // match. When only one of the two files can be hashed, they count as different and the copy is
  // tried.
  auto have = sha256_file(program);
  auto want = sha256_file(engine.bin / "hl.exe");
  bool same = (have && want && *have == *want) || (!have && !want);
  if (!same) {
    if (auto st = copy_file_keep_mtime(engine.bin / "hl.exe", program); !st)
      return fail(fmt::format(kEngineExeFailed, st.error()));
  }

  // PATH: the launcher's, then the game folder.
  env.emplace_back("PATH", engine_path_value(env_get("PATH"), path_text(game_folder)));

  // Arguments.
  std::vector<std::string> args = {path_text(engine.bin / "game-dx11.hl"), "-h", o.server_host, "-p",
                                   std::to_string(o.server_port)};

  // The renderer in engine.json; every other key is the engine's.
  fs::path storage = root / "storage";
  // No text comes back when the file already names the wanted renderer, so it is then left
  // unwritten.
  if (auto text = engine_json_with_renderer(read_text(storage / "engine.json"), o.dx11 ? "dx11" : "vulkan")) {
    fs::create_directories(storage, ec);
    (void)write_file_atomic(storage / "engine.json", *text);
  }

  // Forwarded settings lines, then the defaults.
  add_forwarded_and_defaults(env, read_text(storage / "tamberlune.cfg").value_or(""));

  return EngineCommand{program, std::move(args), std::move(env), run, o.console};
}

RendererChoice engine_renderer_choice(const fs::path& root) {
  return renderer_in_engine_json(read_text(root / "storage" / "engine.json"));
}

std::vector<fs::path> boot_file_list(std::string_view text) {
  std::vector<fs::path> out;
  for (std::string_view line : text_lines(text)) {
    // Without a tab, find gives npos and the whole line is kept; a line that starts with a tab
    // becomes empty and is skipped.
    line = line.substr(0, line.find('\t'));
    if (line.empty()) continue;
    if (auto p = text_path(line)) out.push_back(std::move(*p));
  }
  return out;
}

void warm_boot_files(const std::vector<fs::path>& files) {
  // One buffer of 1 MiB serves every file. The bytes are thrown away, as reading them is what
  // fills the cache.
  std::vector<char> buf(1u << 20);
  for (const auto& p : files) {
    // The list is the engine's: a pipe or a device named there would hold
    // this thread for good.
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) continue;
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    // A short last read sets the fail state but still has a count. A file of 2.5 MiB takes three
    // reads with data, then a fourth that gets 0 bytes and ends the loop.
    while (in.read(buf.data(), std::streamsize(buf.size())) || in.gcount() > 0) {
    }
  }
}

void start_boot_file_warmup(const fs::path& root) {
  auto text = read_text(root / "storage" / "bh-boot-files.txt");
  if (!text) return;
  // The list is parsed on the calling thread and owned by the lambda, so the worker refers to
  // nothing of the caller's after this returns.
  spawn_worker([files = boot_file_list(*text)] { warm_boot_files(files); });
}

}  // namespace tl
