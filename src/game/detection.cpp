#include "game/detection.h"

#include <fmt/format.h>

#include <string>
#include <system_error>

#include "core/files.h"
#include "core/paths.h"
#include "game/vdf.h"
#include "platform/dialog.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/store_places.h"
#include "records/work_state.h"
#include "winreg/text.h"

namespace tl {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kSteamFileMax = 4u * 1024u * 1024u;  // libraryfolders.vdf and an app manifest

constexpr std::string_view kGameSwf = "BrawlhallaAir.swf";

bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Registry folders are written with either slash; search them with the
// system's own separator.
std::optional<fs::path> registry_folder(const std::string& value) {
  auto p = text_path(value);
  if (!p) return std::nullopt;
  return std::move(p->make_preferred());
}

// Folders named by Steam's registry values and files: only absolute, local
// ones (a relative one would be searched from the current folder, a network
// share touched at every start).
template <typename Maybe>
std::optional<fs::path> steam_folder(Maybe p) {
  if (!p || !is_local_absolute_path(*p)) return std::nullopt;
  return std::move(*p);
}

void append_unique(std::vector<fs::path>& list, fs::path p) {
  for (const auto& q : list)
    if (q == p) return;
  list.push_back(std::move(p));
}

}  // namespace

// Decided on the text, cut on the system's own units: the prefix is ASCII, so
// both agree on where it ends, and a name that is not valid text (an unpaired
// surrogate) survives instead of turning into U+FFFD.
fs::path strip_verbatim_prefix(const fs::path& p) {
  const std::string text = path_text(p);
  const fs::path::string_type& name = p.native();
  if (text.starts_with(R"(\\?\UNC\)")) return fs::path(name.substr(0, 2) + name.substr(8));
  if (text.size() >= 6 && text.starts_with(R"(\\?\)") && text[5] == ':') return fs::path(name.substr(4));
  return p;
}

bool has_game_swf(const fs::path& folder) { return is_regular(folder / kGameSwf); }

std::optional<GameInstall> check_steam_game_folder(const fs::path& folder_in) {
  fs::path folder = strip_verbatim_prefix(folder_in);
  for (const fs::path& candidate : {folder, folder / "Brawlhalla", folder / "steamapps" / "common" / "Brawlhalla"}) {
    if (!has_game_swf(candidate)) continue;
    GameInstall install;
    install.folder = candidate;
    install.user_chosen = true;
    install.is_ubisoft = !is_regular(candidate / "steam_api.dll") && !is_regular(candidate / "steam_api64.dll");
    return install;
  }
  return std::nullopt;
}

std::vector<fs::path> find_steam_roots() {
  std::vector<fs::path> candidates;
  if (auto v = read_registry_string(RegistryRoot::CurrentUser, R"(Software\Valve\Steam)", "SteamPath"))
    if (auto p = steam_folder(registry_folder(*v))) candidates.push_back(std::move(*p));
  for (const char* key : {R"(SOFTWARE\WOW6432Node\Valve\Steam)", R"(SOFTWARE\Valve\Steam)"})
    if (auto v = read_registry_string(RegistryRoot::LocalMachine, key, "InstallPath"))
      if (auto p = steam_folder(text_path(*v))) candidates.push_back(std::move(*p));
  for (auto& p : steam_fixed_roots()) candidates.push_back(p);

  // The folder as stored on disk: the registry's letter case would list one
  // folder twice and carry its case into the game path.
  std::vector<fs::path> roots;
  for (auto& c : candidates) {
    if (!is_dir(c / "steamapps")) continue;
    auto real = final_path(c);
    append_unique(roots, real ? strip_verbatim_prefix(*real) : c);
  }
  return roots;
}

std::optional<GameInstall> find_steam_install(const std::vector<fs::path>& roots) {
  const std::string manifest_name = fmt::format("appmanifest_{}.acf", kSteamAppId);
  for (const auto& root : roots) {
    std::vector<fs::path> libraries{root};
    if (auto vdf = read_text_file(root / "steamapps" / "libraryfolders.vdf", kSteamFileMax))
      for (auto& text : vdf_values(*vdf, "path"))
        if (auto path = steam_folder(text_path(text))) append_unique(libraries, std::move(*path));

    for (const auto& library : libraries) {
      fs::path installdir = "Brawlhalla";
      if (auto acf = read_text_file(library / "steamapps" / manifest_name, kSteamFileMax)) {
        auto dirs = vdf_values(*acf, "installdir");
        // One plain name under steamapps\common, or the default.
        if (!dirs.empty() && is_plain_file_name(dirs.front()))
          if (auto named = text_path(dirs.front())) installdir = std::move(*named);
      }
      fs::path candidate = library / "steamapps" / "common" / installdir;
      if (!has_game_swf(candidate)) continue;
      GameInstall install;
      install.folder = candidate;
      return install;
    }
  }
  return std::nullopt;
}

std::optional<GameInstall> find_ubisoft_install() {
  for (const char* key : {R"(SOFTWARE\WOW6432Node\Ubisoft\Launcher\Installs)", R"(SOFTWARE\Ubisoft\Launcher\Installs)"}) {
    auto names = list_registry_subkeys(RegistryRoot::LocalMachine, key);
    if (!names) continue;
    for (const auto& name : *names) {
      auto dir = read_registry_string(RegistryRoot::LocalMachine, fmt::format("{}\\{}", key, name), "InstallDir");
      if (!dir) continue;
      auto folder = registry_folder(*dir);
      if (!folder || !has_game_swf(*folder)) continue;
      GameInstall install;
      install.folder = std::move(*folder);
      install.label = name;
      install.is_ubisoft = true;
      return install;
    }
  }
  for (auto& folder : ubisoft_fixed_game_folders()) {
    if (!has_game_swf(folder)) continue;
    GameInstall install;
    install.folder = folder;
    install.is_ubisoft = true;
    return install;
  }
  return std::nullopt;
}

std::optional<GameInstall> selected_game_install(const WorkState& state, bool want_steam) {
  if (state.chosen_install && state.chosen_install->is_ubisoft != want_steam) return state.chosen_install;
  return want_steam ? state.steam_install : state.ubisoft_install;
}

Picked pick_game_folder() { return pick_folder("Pasta do Brawlhalla"); }

std::vector<std::string> game_process_names() {
  auto v = env_get("TAMBERLUNE_GAME_EXE");
  if (!v) return {"Brawlhalla.exe", "Tamberlune.exe"};
  return {*v};
}

bool is_game_running() {
  for (const auto& name : game_process_names())
    if (is_process_running(name)) return true;
  return false;
}

}  // namespace tl
