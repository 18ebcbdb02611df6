/*
 * Supplies the effect sprites to the page without making it wait. A request compares the game's
 * cache key with the shared state, starts a worker if needed and returns null until the sprites
 * are there. The worker takes them from the disk cache or renders them from the game's file, then
 * stores them in the state. The mutex guards the key, sprites, loading flag and failure time, and
 * the loading flag keeps it to one render at a time per state.
 */
#include "efeitos/effect_sprites.h"

#include <fmt/format.h>

#include <system_error>

#include "core/folders.h"
#include "efeitos/sprite_cache.h"
#include "patchlib/swf.h"
#include "platform/file_io.h"
#include "platform/thread.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// The process-wide state, behind a shared handle like any other: its jobs hold one.
const std::shared_ptr<EffectSpriteState>& process_state() {
  static const auto state = std::make_shared<EffectSpriteState>();
  return state;
}

// Read anew each time, as every user of the data folder does.
EffectSpriteSetup process_setup() { return {data_dir() / "cloudfx", &real_clock(), {}}; }

// Takes the lock itself, so callers must have released it. Clearing the loading flag matters on
// every failure path: left set, it would block requests for any other key.
void store_failure(EffectSpriteState& state, Clock& clock, const std::string& error) {
  append_launcher_log(fmt::format("cloudfx: {}", error));
  std::lock_guard lock(state.mutex);
  state.loading = false;
  state.last_failure = clock.now();
}

}  // namespace

EffectSpriteState& effect_sprite_state() { return *process_state(); }

std::shared_ptr<const EffectSprites> request_effect_sprites(const std::optional<fs::path>& game_folder) {
  return request_effect_sprites(process_state(), process_setup(), game_folder);
}

std::shared_ptr<const EffectSprites> request_effect_sprites(const std::shared_ptr<EffectSpriteState>& state,
                                                            const EffectSpriteSetup& setup,
                                                            const std::optional<fs::path>& game_folder) {
  if (!game_folder) return nullptr;
  auto key = sfx_cache_key(*game_folder);
  if (!key) return nullptr;
  {
    std::lock_guard lock(state->mutex);
    // For a key already asked for, this gives what is stored, which is null while its job still
    // runs.
    if (state->cache_key == key) return state->sprites;
    if (state->loading) return nullptr;
    if (state->last_failure &&
        std::chrono::duration_cast<std::chrono::seconds>(setup.clock->now() - *state->last_failure) < kEffectSpritesRetry)
      return nullptr;
    // Key and flag are set under the same lock as the checks, so two callers cannot both start a
    // job. The old sprites are dropped here so they are never returned for the new key; holders of
    // the earlier pointer keep theirs.
    state->cache_key = *key;
    state->sprites.reset();
    state->loading = true;
  }
  // The job holds its own share of the state and copies of the rest, so it does not depend on the
  // caller's lifetime.
  bool started = spawn_worker([state, setup, folder = *game_folder, key = *key] {
    render_effect_sprites_job(state, setup, folder, key);
  });
  if (!started) store_failure(*state, *setup.clock, "could not start the render thread");
  return nullptr;
}

bool effect_sprites_loading() {
  std::lock_guard lock(effect_sprite_state().mutex);
  return effect_sprite_state().loading;
}

void render_effect_sprites_job(const std::shared_ptr<EffectSpriteState>& state, const EffectSpriteSetup& setup,
                               const fs::path& game_folder, const std::string& key) {
  auto built = build_effect_sprites(game_folder, key, setup);
  if (!built) {
    store_failure(*state, *setup.clock, built.error());
    return;
  }
  // Built before locking, so a frame asking for sprites waits at most for a pointer move.
  auto sprites = std::make_shared<const EffectSprites>(std::move(*built));
  // Stored whatever key the state holds now: a newer version is asked for
  // only after this job has ended, and then starts its own.
  std::lock_guard lock(state->mutex);
  state->loading = false;
  state->sprites = std::move(sprites);
}

Result<EffectSprites> build_effect_sprites(const fs::path& game_folder, const std::string& key,
                                           const EffectSpriteSetup& setup) {
  const fs::path folder = setup.cache_root / key;
  // A cache hit under this key skips the game file entirely; anything else falls through to a
  // fresh render.
  if (auto cached = read_sprite_cache(folder, setup.limits)) return std::move(*cached);

  const fs::path sfx = game_folder / kSfxFileName;
  std::error_code ec;
  auto size = fs::file_size(sfx, ec);
  if (ec) return fail(fmt::format("read SFX_1: {}", ec.message()));
  // A hostile file must not fill memory: one beyond the inflate cap is refused unread.
  if (size > kInflateCap) return fail(fmt::format("read SFX_1: file of {} bytes is too large", size));
  // The limit is given again because the size was taken in a separate step and the file may have
  // grown since.
  auto bytes = read_whole_file(sfx, kInflateCap);
  if (!bytes) return fail(fmt::format("read SFX_1: {}", bytes.error().message()));

  auto sprites = render_effect_sprites(*bytes, setup.limits);
  // Returned before the cache write, so a failed render leaves nothing on disk.
  if (!sprites) return sprites;
  write_sprite_cache(folder, *sprites);
  return sprites;
}

}  // namespace tl
