#pragma once
// The pure pieces of preparing an engine process: its environment rows, the
// lines of tamberlune.cfg forwarded into it, and the renderer in engine.json.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/forwarded_env.h"
#include "engine/resolution.h"

namespace tl {

using EnvList = std::vector<std::pair<std::string, std::string>>;

struct EngineEnvFacts {
  bool snap = false, snap_easy = false;
  EngineResolution resolution;
  std::string game_folder;   // already without a verbatim prefix
  std::string storage_dir;   // <root>/storage
  std::string boot_log;      // <root>/logs/boot.txt
};

EnvList engine_env_rows_1_to_11(const EngineEnvFacts& f);
void add_env_if_absent(EnvList& env, std::string name, std::string value);
// Rows 14 to 16: forwarded cfg lines, then the two defaults, each only when new.
void add_forwarded_and_defaults(EnvList& env, std::string_view cfg_text);
// "{path};{game}", the launcher's PATH first (empty when unset). A game
// folder holding ';' or '"' would split into other folders searched for
// DLLs: it stays off, and the launcher's PATH goes alone.
std::string engine_path_value(const std::optional<std::string>& launcher_path, std::string_view game_folder);

// engine.json: nullopt when it already holds the wanted renderer; otherwise
// the new text (two-space indent, sorted keys) keeping every other key.
std::optional<std::string> engine_json_with_renderer(const std::optional<std::string>& current_text,
                                                     std::string_view renderer);

enum class RendererChoice { NotSet, Vulkan, Dx11 };
RendererChoice renderer_in_engine_json(const std::optional<std::string>& text);

}  // namespace tl
