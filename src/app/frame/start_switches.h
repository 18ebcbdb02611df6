#pragma once
// What the window reads once at start: the settings and TAMBERLUNE_
// variables that pick the first page, the launcher colour, the what's-new
// view and the start-up flags. Pure decisions over a settings list and an
// environment lookup, so tables can test them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame/page_area.h"
#include "core/settings.h"
#include "gfx/color.h"
#include "patchlib/release_notes.h"

namespace tl {

// An environment lookup: nullopt when the variable is unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_env();

// TAMBERLUNE_VIEW's word to a page number; exact and case-sensitive, any
// other word (or none) is the play page 0.
Page start_page_from_view(std::optional<std::string_view> word);

// close_mode: "+"? digits, capped at 2; anything else (empty, a sign alone,
// other characters, overflow) is 0.
std::uint64_t close_mode_from_setting(std::optional<std::string_view> text);

// Version of the first release tagged exactly "NOVO", or "".
std::string first_new_release_version(const std::vector<Release>& releases);

// The what's-new view after an update: TAMBERLUNE_UPDATED_TO is this
// version, or news_seen is older than it, or TAMBERLUNE_WHATSNEW is set.
bool whats_new_due(std::optional<std::string_view> updated_to, std::optional<std::string_view> news_seen,
                   bool whatsnew_set);

struct LauncherColor {
  std::string skin;
  Color color;
};
// skin and color together when color reads strictly, else "Noite" #A78BFA.
LauncherColor launcher_color_from_settings(const Settings& settings);

// Everything the start switches decide, in the App's terms.
struct StartSwitches {
  bool show_whats_new = false;
  LauncherColor launcher_color;
  bool want_steam = true;
  bool reports_auto = true;
  bool report_notice = false;
  Page page = Page::play;
  float whats_new_scroll = 0;
  bool news_seen_current = false;
  bool official = false;
  bool engine_client = false;
  bool snap = true, snap_easy = false, engine_console = false, perf = true;
  bool autoplay = false;
  bool license_open = false;
  bool no_splash = false;
  std::optional<std::string> notice;  // TAMBERLUNE_TOAST's text
  bool picker_open = false;
  bool reduced_motion = false;
  std::uint64_t close_mode = 0;
  bool beta = false;
  bool autostart = false;
};

// builtin_changelog is the list the news-seen check compares with.
StartSwitches read_start_switches(const Settings& settings, const EnvLookup& env,
                                  const std::vector<Release>& builtin_changelog);

}  // namespace tl
