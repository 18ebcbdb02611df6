#pragma once
// When the window asks the server for the play hours again: on the first
// frame, when the hours page is entered, when a launch has ended (never
// within 2 s of the previous request), and once for TAMBERLUNE_HORAS_PAGE.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tl {

struct App;
class Gui;

struct HoursTick {
  bool request = false;  // start_hours_request now
  bool was_on_hours = false;
  bool launch_was_active = false;
};

// One frame's decision (the first frame's load is separate).
HoursTick hours_tick(bool launch_was_active, bool launch_in_progress, bool on_hours_page, bool was_on_hours,
                     double now, double requested_at);

// TAMBERLUNE_HORAS_PAGE: digits with one optional leading "+", at most 64
// bits; the page asked for, at least 1. nullopt for anything else.
std::optional<std::uint64_t> horas_page_from_env(std::optional<std::string_view> text);

// Records now as hours_requested_at and the page asked for (hours_page, 0
// taken as 1) in the shared hours state, then starts the request.
void start_hours_request(App& app, Gui& gui, double now);

// The first frame's read of horas.json into the shared hours state.
void load_hours_cache(App& app);

// Frame step: the first-frame load, the refresh rules and the hook.
void refresh_play_hours(App& app, Gui& gui, double now);

}  // namespace tl
