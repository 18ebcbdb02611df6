// Implemented: the desktop's animation switch, read from
//   - GNOME's org.gnome.desktop.interface enable-animations, through gsettings
//     when it is installed (it also answers for desktops built on GNOME's settings);
//   - KDE's AnimationDurationFactor in kdeglobals (0 means no animations);
//   - GTK 3's gtk-enable-animations in its settings.ini;
// the files under $XDG_CONFIG_HOME, else ~/.config. Any one of them saying
// "off" is enough; none readable means "on".
#include "platform/desktop.h"

#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>

#include "core/paths.h"
#include "core/text.h"
#include "platform/env.h"
#include "platform/file_io.h"
#include "platform/process.h"

namespace tl {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> config_home() {
  if (auto x = env_path("XDG_CONFIG_HOME"); x && !x->empty()) return x;
  if (auto home = env_path("HOME"); home && !home->empty()) return *home / ".config";
  return std::nullopt;
}

// Desktop settings files are a few kilobytes; one that is not a regular file
// (a pipe, a device) is not waited on.
constexpr std::uint64_t kIniFileMax = 1024u * 1024u;

std::optional<std::string> ini_value(const fs::path& file, std::string_view section, std::string_view key) {
  auto text = read_whole_file(file, kIniFileMax);
  if (!text) return std::nullopt;
  return ini_value_in(*text, section, key);
}

bool gnome_animations_off() {
  ProcessSpec req;
  req.program = "gsettings";
  req.args = {"get", "org.gnome.desktop.interface", "enable-animations"};
  req.in = StreamTarget::null();
  req.err = StreamTarget::null();
  auto out = run_and_capture(std::move(req));
  return out && out->exit_code == 0 && trim_blank(out->out) == "false";
}

bool kde_animations_off(const fs::path& config) {
  auto factor = ini_value(config / "kdeglobals", "KDE", "AnimationDurationFactor");
  if (!factor) return false;
  char* end = nullptr;
  double v = std::strtod(factor->c_str(), &end);
  return end != factor->c_str() && *end == '\0' && v == 0;
}

bool gtk_animations_off(const fs::path& config) {
  auto v = ini_value(config / "gtk-3.0" / "settings.ini", "Settings", "gtk-enable-animations");
  return v && (*v == "false" || *v == "0");
}

}  // namespace

bool client_area_animation_off() {
  if (auto config = config_home(); config && (kde_animations_off(*config) || gtk_animations_off(*config)))
    return true;
  return gnome_animations_off();
}

}  // namespace tl
