#pragma once
// Everything the engine process needs before it starts: its run folder (for
// Vulkan a hard-linked mirror of bin with DXVK beside the program), the
// program under the launcher's process name, the Steam files, engine.json,
// the environment and the command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/engine_env.h"
#include "engine/resolution.h"

namespace tl {

struct EngineInstall;

struct EngineCommand {
  std::filesystem::path program;  // <run folder>/Tamberlune.exe
  std::vector<std::string> args;
  EnvList env;                    // added to the launcher's environment, in order
  std::filesystem::path working_folder;
  bool console = false;
};

inline constexpr const char* kVulkanUnavailable = "VULKAN_UNAVAILABLE";
inline constexpr const char* kEngineExeFailed = "Não consegui preparar o executável da engine: {}";

struct EngineLaunchOptions {
  std::string server_host;
  std::uint16_t server_port = 0;
  bool dx11 = true, snap = false, snap_easy = false, console = false;
  EngineResolution resolution;
};

// Prepares the folders and files and describes the process. Play-job thread.
Result<EngineCommand> prepare_engine_launch(const EngineInstall& engine, const std::filesystem::path& game_folder,
                                            const EngineLaunchOptions& options);

// The first regular file among the entries, or nullopt.
std::optional<std::filesystem::path> first_existing_entry(std::filesystem::directory_iterator& it);

RendererChoice engine_renderer_choice(const std::filesystem::path& root);

// Reads <root>/storage/bh-boot-files.txt and warms those files into the
// system's cache on a thread of its own; returns at once.
void start_boot_file_warmup(const std::filesystem::path& root);
void warm_boot_files(const std::vector<std::filesystem::path>& files);
// The paths of the list's lines (each up to its first tab); a line that is not
// UTF-8 names no path and is left out.
std::vector<std::filesystem::path> boot_file_list(std::string_view text);

}  // namespace tl
