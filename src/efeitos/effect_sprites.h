#pragma once
// The game's own effect animations for the effect editor's preview: asked
// for every frame by the window, rendered once per version of the game's SFX
// file on a worker thread, kept process-wide and cached on disk.
//
//   frame  state (under its lock)                   request_effect_sprites
//   -----  ---------------------------------------  --------------------------------
//   key    cache_key == key                         sprites (none while loading or failed)
//   new    loading                                  none (one job at a time)
//   new    failed < 120 s ago                       none
//   new    otherwise: key set, loading, job started none
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/result.h"
#include "efeitos/rasterise.h"

namespace tl {

// A failed render is not tried again for another file version within this time.
inline constexpr std::chrono::seconds kEffectSpritesRetry{120};

struct EffectSpriteState {
  std::mutex mutex;
  std::optional<std::string> cache_key;  // the SFX file version the state belongs to
  bool loading = false;                  // a render job runs
  std::optional<Clock::TimePoint> last_failure;
  std::shared_ptr<const EffectSprites> sprites;  // of cache_key
};

// Where a state renders from and to.
struct EffectSpriteSetup {
  std::filesystem::path cache_root;  // the "cloudfx" folder
  Clock* clock = nullptr;            // must outlive every job
  SpriteLimits limits;
};

// The process-wide state, with <data>/cloudfx and the real clock.
EffectSpriteState& effect_sprite_state();

// The clips to show, or null; starts the render job when needed (see the
// table above). Window thread; takes the state's lock only briefly.
std::shared_ptr<const EffectSprites> request_effect_sprites(const std::optional<std::filesystem::path>& game_folder);
// The same on a given state (tests).
std::shared_ptr<const EffectSprites> request_effect_sprites(const std::shared_ptr<EffectSpriteState>& state,
                                                            const EffectSpriteSetup& setup,
                                                            const std::optional<std::filesystem::path>& game_folder);

// Whether the process-wide state has a render job running (the preview
// repaints more often meanwhile).
bool effect_sprites_loading();

// The worker's body: builds the clips, then stores them or logs
// "cloudfx: {error}" and records the failure.
void render_effect_sprites_job(const std::shared_ptr<EffectSpriteState>& state, const EffectSpriteSetup& setup,
                               const std::filesystem::path& game_folder, const std::string& key);

// The cache when it is whole, else the clips rendered from the game folder's
// SFX file and written to the cache. Errors: "read SFX_1: {}", the
// decompressor's text, or the renderer's. Any thread; may take long.
Result<EffectSprites> build_effect_sprites(const std::filesystem::path& game_folder, const std::string& key,
                                           const EffectSpriteSetup& setup);

}  // namespace tl
