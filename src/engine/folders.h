#pragma once
// Where the engine lives: its own folder (whose "bin" holds hl.exe and
// game-dx11.hl) and the launcher's engine work folder <data>/engine.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "records/engine_records.h"

namespace tl {

std::filesystem::path engine_work_root();   // <data>/engine
std::filesystem::path engine_output_dir();  // <data>/engine/bin: the builder writes the engine there
// <data>/engine/storage, the engine's saves, palettes and effects: the
// engine's root is always engine_work_root(), found or built. Not created here.
std::filesystem::path engine_storage_dir();

// <folder>/bin/hl.exe and <folder>/bin/game-dx11.hl are both regular files.
bool is_engine_dir(const std::filesystem::path& folder);

// The first engine among: the given folder, "engine" beside the executable,
// <local app data>/Tamberlune/engine, <home>/.local/share/tamberlune/engine and,
// with TAMBERLUNE_ENGINE_DEV=1, the developer folders. Not managed, no version.
std::optional<EngineInstall> find_engine_dir(const std::optional<std::string>& given);

// The engine built into engine_output_dir(), with the given version; nullopt
// when hl.exe or game-dx11.hl is missing there.
std::optional<EngineInstall> engine_runtime_paths(std::optional<std::string> version);

std::filesystem::path engine_boot_log_path(const std::filesystem::path& root);     // <root>/logs/boot.txt
std::filesystem::path engine_console_log_path(const std::filesystem::path& root);  // <root>/logs/console.txt

// The digest of the game file the engine was made for: its version, else the
// first token of "swf.sha256" beside bin when 64 characters long, else the
// built-in digest.
std::string expected_game_swf_sha256(const EngineInstall& engine);
extern const char* const kDefaultExpectedGameSha256;
// The first token of a swf.sha256 text when it is 64 characters long.
std::optional<std::string> swf_sha256_from_text(std::string_view text);

// What the problem reports take of the engine.
struct EngineFolders {
  std::string game_build;  // "" when the game file was not inspected
  std::optional<EngineInstall> engine;
  std::filesystem::path storage;  // always <data>/engine/storage
};

// From the window's copies: the inspected build, its engine record, and the
// settings (engine_dir is searched when there is no record).
EngineFolders engine_folders(std::string game_build, const std::optional<EngineInstall>& engine_info,
                             const Settings& settings);

}  // namespace tl
