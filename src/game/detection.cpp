#include "game/detection.h"

#include <fmt/format.h>

#include <string>
#include <system_error>

#include "core/paths.h"
#include "core/unicode.h"
#include "game/vdf.h"
#include "platform/dialog.h"
#include "platform/file_io.h"
#include "platform/registry.h"
#include "platform/store_places.h"
#include "records/work_state.h"

namespace tl {
namespace fs = std::filesystem;
namespace {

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
fs::path registry_folder(const std::string& value) { return u8path(value).make_preferred(); }

void append_unique(std::vector<fs::path>& list, fs::path p) {
  for (const auto& q : list)
    if (q == p) return;
  list.push_back(std::move(p));
}

// Steam's files, read only when they are UTF-8 text.
std::optional<std::string> read_text_file(const fs::path& p) {
  auto bytes = read_whole_file(p);
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

fs::path strip_verbatim_prefix(const fs::path& p) {
  std::string text = path_text(p);
  if (text.starts_with(R"(\\?\UNC\)")) return u8path("\\\\" + text.substr(8));
  if (text.size() >= 6 && text.starts_with(R"(\\?\)") && text[5] == ':') return u8path(text.substr(4));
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
    candidates.push_back(registry_folder(*v));
  if (auto v = read_registry_string(RegistryRoot::LocalMachine, R"(SOFTWARE\WOW6432Node\Valve\Steam)", "InstallPath"))
    candidates.push_back(u8path(*v));
  if (auto v = read_registry_string(RegistryRoot::LocalMachine, R"(SOFTWARE\Valve\Steam)", "InstallPath"))
    candidates.push_back(u8path(*v));
  for (auto& p : steam_fixed_roots()) candidates.push_back(p);

  std::vector<fs::path> roots;
  for (auto& c : candidates) {
    if (!is_dir(c / "steamapps")) continue;
    std::error_code ec;
    fs::path canonical = fs::canonical(c, ec);
    append_unique(roots, ec ? c : strip_verbatim_prefix(canonical));
  }
  return roots;
}

std::optional<GameInstall> find_steam_install(const std::vector<fs::path>& roots) {
  const std::string manifest_name = fmt::format("appmanifest_{}.acf", kSteamAppIdNumber);
  for (const auto& root : roots) {
    std::vector<fs::path> libraries{root};
    if (auto vdf = read_text_file(root / "steamapps" / "libraryfolders.vdf"))
      for (auto& path : vdf_values(*vdf, "path")) append_unique(libraries, u8path(path));

    for (const auto& library : libraries) {
      std::string installdir = "Brawlhalla";
      if (auto acf = read_text_file(library / "steamapps" / manifest_name)) {
        auto dirs = vdf_values(*acf, "installdir");
        if (!dirs.empty()) installdir = dirs.front();
      }
      fs::path candidate = library / "steamapps" / "common" / u8path(installdir);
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
      fs::path folder = registry_folder(*dir);
      if (!has_game_swf(folder)) continue;
      GameInstall install;
      install.folder = folder;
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

std::optional<fs::path> pick_game_folder() { return pick_folder("Pasta do Brawlhalla"); }

}  // namespace tl
