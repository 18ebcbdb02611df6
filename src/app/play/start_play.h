#pragma once
// One press of JOGAR (or the automatic start): the guards that can refuse a
// launch, the road, the request and the first launch record. The decisions
// are pure functions over the frame's copy of WorkState and the settings;
// start_play applies them and starts the play job.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/settings.h"
#include "launch/play.h"
#include "records/engine_records.h"
#include "records/game_records.h"
#include "records/work_state.h"

namespace tl {

struct App;
class Gui;

// The play flags, mirrors of the settings the play page switches.
struct PlayFlags {
  bool official = false;
  bool engine_client = false;
  bool snap = false;
  bool snap_easy = false;
  bool console = false;
  bool perf = false;
};

// What the guards look at, all of it copied by the frame.
struct PlayInputs {
  std::optional<GameInstall> install;
  GameFileState game_file;
  std::optional<EngineInstall> engine;
  BuildProgress build;
  PlayFlags flags;
};

// A refused press: a dialog, a toast, or the engine build started instead.
struct PlayRefusal {
  std::optional<ModalMessage> modal;
  std::optional<std::string> toast;
  bool build_engine = false;
  bool operator==(const PlayRefusal&) const = default;
};

// A launch goes ahead; engine false is the NORMAL road.
struct PlayGo {
  bool engine = false;
  std::optional<std::string> toast;
  bool operator==(const PlayGo&) const = default;
};

std::variant<PlayRefusal, PlayGo> check_play(const PlayInputs& in);

// "perf-snap", "perf", "snap" or none (also none on the official server).
std::optional<std::string> play_variant(const PlayFlags& flags);

// The setting server_host wins when set (or with no server in the manifest);
// its port is server_port, 23001 when absent or not a number.
GameServer choose_game_server(const Settings& settings, const std::optional<GameServer>& manifest);

launch_request build_launch_request(const PlayInputs& in, bool engine, const Settings& settings,
                                    const std::optional<GameServer>& manifest);

// The labels under the button for the road the request takes.
std::vector<std::string> launch_step_labels(const launch_request& request);

// Runs the guards and, when they pass, records the launch and starts play_job.
void start_play(App& app, Gui& gui, double now);

}  // namespace tl
