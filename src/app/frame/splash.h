#pragma once
// The start-up splash: it covers the window until the start-up checks are
// done, then fades out once. Timeline (seconds since its first frame, d):
//
//                     stays at least   starts leaving by force   fade-out
//   normal            0.5              d > 2.5 (with a toast)    0.28
//   reduced motion    0.15             d > 2.5 (with a toast)    0.12
//
// The logo grows in over 0.36 s (cubic-out) and its gold layer glints once
// between 0.18 and 0.48 s; with reduced motion it is full size at once, with
// no glint.
#include <cstdint>
#include <string_view>

namespace tl {

struct App;
class Gui;
struct SplashState;
struct Theme;

inline constexpr std::string_view kSplashStillChecking = "Ainda conferindo o jogo. Continua em segundo plano.";

struct SplashInput {
  double now = 0;
  bool startup_done = false;
  bool reduced = false;
  std::uint64_t startup_phase = 0;
};

struct SplashFrame {
  bool drawn = false;        // false also once it has faded out (no_splash then set)
  bool still_checking = false;  // the start-up is slow: the toast text goes into notice now
  float opacity = 0;         // o
  float entrance = 0;        // e
  float glint = 0;           // g
  float progress_target = 0;
  std::string_view status;
  bool blocks_input = false;  // o > 0.5
};

// Advances the splash state by one frame.
SplashFrame splash_step(SplashState& state, const SplashInput& in);

// Runs splash_step and paints it in the top-most layer. Window thread.
void draw_splash(App& app, Gui& gui, const Theme& theme, double now);

}  // namespace tl
