#pragma once
// Page 0, the launcher's home: the hero panel that says how the game will
// open, the two mode cards (COM MODS / LIMPO), the status panel "TEU JOGO"
// with the game file's state and the store chips, the window fix card, the
// options column and the play button. Not scrolled; every position is a
// window point. The words it shows are pure functions below.
#include <optional>
#include <string>

#include "app/play/play_actions.h"
#include "core/repaint.h"
#include "gfx/theme.h"
#include "records/engine_records.h"
#include "records/game_records.h"
#include "records/work_state.h"

struct ImGuiContext;

namespace tl {

struct App;
class Gui;
class Painter;

// The colour a word of the status panel is painted in.
enum class Tone : std::uint8_t { good, warning, accent, muted };

struct ToneText {
  std::string text;
  Tone tone = Tone::muted;
  bool operator==(const ToneText&) const = default;
};

// The game file's word, right of "TEU JOGO"; none unless the file was inspected.
std::optional<ToneText> game_file_word(const GameFileState& file, bool engine_road, const BuildProgress& build);
// A store chip's word.
ToneText store_chip_word(bool installs_known, bool found);
// The line under the chips.
std::string store_help_line(bool official, bool want_steam);
// The folder line: the install's folder, or what the search says.
std::string game_folder_line(const std::optional<GameInstall>& install, bool installs_known);
// The ENGINE road is ready: ENGINE chosen outside official mode with an engine.
bool engine_road_ready(bool engine_client, bool official, bool engine_known);

// Thread body: the game file inspected again for the store, then a repaint.
void redetect_game_job(WorkStateRef work, Repaint repaint, bool want_steam);

// Draws the page and returns what was clicked, in order; official_t is the
// theme's animated official factor. Writes no file and starts no worker.
PlayActions draw_play_page(App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme,
                           float official_t, double now);

// The page of one frame: settle_play_page, draw_play_page, then
// apply_play_actions on what it returned. Window thread.
void play_page(App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme, float official_t,
               double now);

}  // namespace tl
