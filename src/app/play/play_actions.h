#pragma once
// What the player asked for on the play page in one frame, and the one
// function that acts on it. The page's drawing only collects these; every
// settings save, worker start and launch happens in apply_play_actions,
// after the page is painted.
#include <string>
#include <variant>
#include <vector>

namespace tl {

struct App;
class Gui;

// One setting to write and the toast that says it.
struct SettingChange {
  std::string key, value, toast;
  bool operator==(const SettingChange&) const = default;
};

namespace play_action {
struct PickMode { bool official; };    // a mode card: COM MODS (false) or LIMPO (true)
struct PickStore { bool steam; };      // a store chip; the game file is inspected again for it
struct PickClient { bool engine; };    // the client chooser: NORMAL or ENGINE
enum class Flag { snap, perf, snap_easy };
struct Flip {                          // a switch of the options column
  Flag flag;
  bool say = false;                    // the ENGINE column toasts what it did
};
enum class Stepper { renderer, resolution, fit };
struct Step {                          // a stepper of the ENGINE column
  Stepper which;
  int step;                            // −1 or +1 (the resolution's direction)
};
struct CommitCustom {};                // a typed size field was left
struct FixWindow {};                   // CORRIGIR JANELA
struct Play {};                        // the play button
}  // namespace play_action

using PlayAction = std::variant<play_action::PickMode, play_action::PickStore, play_action::PickClient,
                                play_action::Flip, play_action::Step, play_action::CommitCustom,
                                play_action::FixWindow, play_action::Play>;
using PlayActions = std::vector<PlayAction>;  // in the order they were clicked

// Before the page is drawn: a finished launch is taken (its toast or
// dialog), and the client goes back to NORMAL (saved, with the modal) when
// the engine cannot serve this game. Window thread.
void settle_play_page(App& app, Gui& gui, double now);

// Acts on the frame's actions in order: saves launcher.conf, shows toasts,
// starts the inspection or engine build worker, or starts the play (which
// needs the GUI). Window thread.
void apply_play_actions(App& app, Gui& gui, double now, const PlayActions& actions);

}  // namespace tl
