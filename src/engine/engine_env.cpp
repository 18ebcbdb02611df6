/*
 * Builds the text an engine process is configured with: environment rows, the PATH value and the
 * renderer entry of its JSON settings. Nothing here touches files or the real environment; callers
 * pass text in and store what comes back. Rows are added under a first-come rule, so the order of
 * the calls decides which value a name keeps.
 */
#include "engine/engine_env.h"

#include "core/json.h"
#include "core/text.h"
#include "records/game_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tl {

EnvList engine_env_rows_1_to_11(const EngineEnvFacts& f) {
  const auto& r = f.resolution;
  // A width of 0 means the native size whatever the height; 1920 and 1080 give "1920x1080". The
  // easy variant counts only with snap on, so snap off and snap_easy on still give "0".
  return {
      {"NC_SEPARATE_SAVES", "1"},
      {"BH_ENGINE_SNAP", f.snap ? "1" : "0"},
      {"BH_ENGINE_SNAP_EASY", f.snap && f.snap_easy ? "1" : "0"},
      {"SteamAppId", std::string(kSteamAppId)},
      {"SteamGameId", std::string(kSteamAppId)},
      {"BH_ENGINE_LATEPOLL", "1"},
      {"BH_ENGINE_RES", r.width != 0 ? fmt::format("{}x{}", r.width, r.height) : "native"},
      {"BH_ENGINE_RES_FIT", r.stretch ? "stretch" : "keep"},
      {"BH_PORT_APP_DIR", f.game_folder},
      {"BH_PORT_STORAGE_DIR", f.storage_dir},
      {"BH_PORT_LOG", f.boot_log},
  };
}

void add_env_if_absent(EnvList& env, std::string name, std::string value) {
  // Names are compared exactly, case included, and a value already in the list is never replaced.
  bool present = std::any_of(env.begin(), env.end(), [&](const auto& p) { return p.first == name; });
  if (!present) env.emplace_back(std::move(name), std::move(value));
}

void add_forwarded_and_defaults(EnvList& env, std::string_view cfg_text) {
  // Forwarded lines go in before the defaults, so a forwarded BH_ENGINE_FPS beats "monitor", while
  // rows the caller added earlier beat both.
  ForwardedEnvReader reader(cfg_text);
  while (auto pair = reader.next()) add_env_if_absent(env, std::move(pair->first), std::move(pair->second));
  add_env_if_absent(env, "BH_PORT_SPILL", "1");
  add_env_if_absent(env, "BH_ENGINE_FPS", "monitor");
}

std::string engine_path_value(const std::optional<std::string>& launcher_path, std::string_view game_folder) {
  if (game_folder.find_first_of(";\"") != std::string_view::npos) return launcher_path.value_or("");
  return fmt::format("{};{}", launcher_path.value_or(""), game_folder);
}

std::optional<std::string> engine_json_with_renderer(const std::optional<std::string>& current_text,
                                                     std::string_view renderer) {
  // Absent text, broken JSON or a value that is not an object leaves this empty object, and the
  // result then holds the renderer alone.
  nlohmann::json obj = nlohmann::json::object();
  if (current_text) {
    auto parsed = parse_json(*current_text);
    if (!parsed.is_discarded() && parsed.is_object()) obj = std::move(parsed);
  }
  auto it = obj.find("renderer");
  // The type is tested before get, which throws on a value that is not a string.
  if (it != obj.end() && it->is_string() && it->get<std::string>() == renderer) return std::nullopt;
  obj["renderer"] = std::string(renderer);
  return obj.dump(2);  // nlohmann's json keeps keys sorted
}

RendererChoice renderer_in_engine_json(const std::optional<std::string>& text) {
  if (!text) return RendererChoice::NotSet;
  auto parsed = parse_json(*text);
  if (parsed.is_discarded() || !parsed.is_object()) return RendererChoice::NotSet;
  auto it = parsed.find("renderer");
  if (it == parsed.end() || !it->is_string()) return RendererChoice::NotSet;
  // The match is exact: "Vulkan" or "DX11" counts as not set, like a missing key.
  if (*it == "vulkan") return RendererChoice::Vulkan;
  if (*it == "dx11") return RendererChoice::Dx11;
  return RendererChoice::NotSet;
}

}  // namespace tl
