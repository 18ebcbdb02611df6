#pragma once
// The right-hand column of the play page, x 758 to 1038 from y 289: the
// client chooser, then the NORMAL controls (snap dash, performance patches)
// or the ENGINE controls (renderer, resolution with a typed size, fit, snap
// dash and its easy form), and last the play button. The rules are pure
// functions below; draw_play_options lays them out and collects the clicks
// as play actions, which apply_play_actions (play_actions.h) writes and saves.
#include <optional>
#include <string>
#include <string_view>

#include "app/play/play_actions.h"
#include "core/settings.h"
#include "engine/resolution.h"
#include "gfx/theme.h"
#include "records/engine_records.h"
#include "records/work_state.h"

struct ImGuiContext;

namespace tl {

struct App;
class Gui;
class Painter;

// The message of a game version the engine does not support yet.
ModalMessage engine_not_supported_message();

struct PlayHints {
  std::string client, snap, perf;
  bool operator==(const PlayHints&) const = default;
};
PlayHints play_hints(bool official, bool engine_client, bool engine_known, const BuildProgress& build);

// What the client chooser's click on ENGINE or NORMAL does.
struct ClientPick {
  std::optional<ModalMessage> modal;  // the engine cannot be chosen for this game
  std::optional<std::string> toast;
  std::optional<bool> engine_client;  // the new flag, saved as client "engine" or "normal"
  bool build_engine = false;          // start the build job (wanted)
  bool operator==(const ClientPick&) const = default;
};
ClientPick client_pick(bool engine_picked, bool engine_client, const BuildProgress& build);

// SettingChange (one setting to write and its toast) is in play_actions.h.
// The resolution stepper: choice (0 native, 1-3 presets, 4 custom) moved by
// step (−1 or +1), wrapping both ways.
SettingChange resolution_step(const Settings& settings, int step);
SettingChange renderer_switch(bool dx11);    // from the current renderer to the other
SettingChange fit_switch(bool stretch);      // from the current fit to the other

// The typed size fields: only digits stay; a field reads well when it holds
// a number in 320..7680 (width) or 240..4320 (height).
std::string keep_digits(std::string_view text);
bool res_field_ok(std::string_view text, bool width);

// Leaving a field: a valid new size is written; a refused one resets both
// fields to the stored size with the range in the toast; an unchanged one
// does nothing.
struct CustomCommit {
  std::optional<std::string> write;  // engine_res_custom
  std::optional<std::string> toast;
  bool reset_fields = false;
  bool operator==(const CustomCommit&) const = default;
};
CustomCommit commit_custom_resolution(std::string_view width, std::string_view height, const EngineResolution& stored);

// Draws the column and, last, the play button, adding what was clicked to
// out. official_t is the theme's animated official factor.
void draw_play_options(App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme, float official_t,
                       double now, PlayActions& out);

}  // namespace tl
