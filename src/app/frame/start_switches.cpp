/*
 * Turns the saved settings and the environment into one StartSwitches value. read_start_switches
 * gathers the plain flags itself and leaves the rules that need parsing or comparing to the small
 * functions above it. The environment comes in as a function, with process_env as the real one,
 * and nothing is written back. Missing or unreadable values end in a default instead of an error.
 */
#include "app/frame/start_switches.h"

#include <array>
#include <cmath>
#include <utility>

#include "core/numbers.h"
#include "core/version.h"
#include "patchlib/version_order.h"
#include "platform/env.h"

namespace tl {

namespace {

// The size is written by hand: too small does not compile, while too large compiles and adds
// entries with an empty word.
constexpr std::array<std::pair<std::string_view, Page>, 15> kViewWords{{
    {"novidades", Page::news},
    {"lancadas", Page::news},
    {"em-breve", Page::upcoming},
    {"embreve", Page::upcoming},
    {"clipes", Page::clips},
    {"opcoes", Page::options},
    {"sobre", Page::about},
    {"creditos", Page::credits},
    {"comunidade", Page::explore},
    {"explorar", Page::explore},
    {"minhas-cores", Page::my_colours},
    {"publicar", Page::publish},
    {"criar", Page::create},
    {"horas", Page::hours},
    {"efeitos", Page::effects},
}};

float scroll_from_text(const std::optional<std::string>& text) {
  if (!text) return 0;
  auto v = parse_float(*text);
  // A NaN has to stop here, since it would spread through later scroll arithmetic and fail each
  // comparison with a limit.
  if (!v || std::isnan(*v)) return 0;
  return float(*v);
}

}  // namespace

EnvLookup process_env() {
  return [](std::string_view name) { return env_get(name); };
}

Page start_page_from_view(std::optional<std::string_view> word) {
  if (!word) return Page::play;
  for (auto [w, page] : kViewWords) {
    if (w == *word) return page;
  }
  return Page::play;
}

std::uint64_t close_mode_from_setting(std::optional<std::string_view> text) {
  if (!text) return 0;
  std::uint64_t v = parse_plain_unsigned(*text).value_or(0);
  // "1" gives 1 and "7" gives 2, while text that does not parse has already become 0.
  return v > 2 ? 2 : v;
}

std::string first_new_release_version(const std::vector<Release>& releases) {
  for (const Release& r : releases) {
    // The list's order decides; versions are not compared, so a newer release further down is not
    // found.
    if (r.tag == "NOVO") return r.version;
  }
  return "";
}

bool whats_new_due(std::optional<std::string_view> updated_to, std::optional<std::string_view> news_seen,
                   bool whatsnew_set) {
  if (updated_to && *updated_to == kLauncherVersion) return true;
  // A missing news_seen does not count as old, so without the two variables a first start shows no
  // what's-new view.
  if (news_seen && is_newer_version(kLauncherVersion, *news_seen)) return true;
  return whatsnew_set;
}

LauncherColor launcher_color_from_settings(const Settings& settings) {
  auto skin = get_setting(settings, "skin");
  auto text = get_setting(settings, "color");
  if (skin && text) {
    // Both settings are needed: a valid colour without a skin is dropped too, so the pair is never
    // mixed with the default.
    if (auto c = parse_hex_strict(*text)) return {*skin, *c};
  }
  return {"Noite", rgb(0xA78BFA)};
}

StartSwitches read_start_switches(const Settings& settings, const EnvLookup& env,
                                  const std::vector<Release>& builtin_changelog) {
  auto is_set = [&](std::string_view name) { return env(name).has_value(); };
  auto flag = [&](std::string_view key, bool fallback) { return get_setting_bool(settings, key, fallback); };
  StartSwitches s;
  auto news_seen = get_setting(settings, "news_seen");
  s.show_whats_new = whats_new_due(env("TAMBERLUNE_UPDATED_TO"), news_seen, is_set("TAMBERLUNE_WHATSNEW"));
  s.launcher_color = launcher_color_from_settings(settings);
  // An unset store differs from "ubisoft" and so means Steam; the client test further down works
  // the other way, and unset means not the engine.
  s.want_steam = get_setting(settings, "store") != "ubisoft";
  s.reports_auto = flag("relatorios_auto", true);
  // TAMBERLUNE_REPORT_NOTICE wins over both the saved flag and TAMBERLUNE_NO_REPORTS.
  s.report_notice = (!flag("relatorios_aviso", false) && !is_set("TAMBERLUNE_NO_REPORTS")) ||
                    is_set("TAMBERLUNE_REPORT_NOTICE");
  s.page = start_page_from_view(env("TAMBERLUNE_VIEW"));
  s.whats_new_scroll = scroll_from_text(env("TAMBERLUNE_WN_SCROLL"));
  s.news_seen_current = news_seen && *news_seen == first_new_release_version(builtin_changelog);
  // The variable can turn this on but not off: whatever its value, being set is enough.
  s.official = is_set("TAMBERLUNE_OFFICIAL") || flag("official", false);
  s.engine_client = get_setting(settings, "client") == "engine";
  s.snap = flag("snap", true);
  s.snap_easy = flag("snap_easy", false);
  s.engine_console = flag("engine_console", false);
  s.perf = flag("perf", true);
  s.autoplay = is_set("TAMBERLUNE_AUTOPLAY");
  s.license_open = is_set("TAMBERLUNE_LICENSE");
  s.no_splash = is_set("TAMBERLUNE_NO_SPLASH");
  s.notice = env("TAMBERLUNE_TOAST");
  s.picker_open = is_set("TAMBERLUNE_PICK");
  s.reduced_motion = is_set("TAMBERLUNE_REDUCED_MOTION");
  s.close_mode = close_mode_from_setting(get_setting(settings, "close_mode"));
  s.beta = flag("beta", false);
  s.autostart = flag("autostart", false);
  return s;
}

}  // namespace tl
