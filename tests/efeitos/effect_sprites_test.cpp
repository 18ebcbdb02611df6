/*
 * Tests how the sprites for the effect preview are rendered from the game's SFX_1.swf, kept in a
 * disk cache and handed out by a background job. A small generated movie stands in for the game
 * file, and its size and write time form the key that names the cache folder. The SpriteCache
 * tests call the build directly, often removing the SWF to prove that a result could only come
 * from the cache. The EffectSpriteRequests tests go through the shared state, where one call
 * starts a job and a later one collects the clips; a fake clock drives the wait after a failure.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "efeitos/effect_sprites.h"
#include "efeitos/sprite_cache.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/swf_writer.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// SWF coordinates are in twips, twenty to a pixel.
constexpr std::int32_t kPx = 20;

// Three clips of 18 x 18 (12 frames), 40 x 22 (9) and 30 x 30 (7) pixels.
std::string effect_sfx(bool with_exports = true) {
  // These are the sizes of the drawn shapes. A rendered clip is 8 pixels larger both ways: 10 x 10
  // becomes 18 x 18, and 32 x 14 becomes 40 x 22.
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{10, 10}, {32, 14}, {22, 22}};
  const std::size_t frames[] = {12, 9, 7};
  std::vector<std::string> tags;
  // Shapes get the ids 1 to 3 and sprites 50 to 52, so that they do not collide in the movie's one
  // id space. The export names below refer to the sprite ids.
  for (std::uint16_t i = 0; i < 3; ++i) {
    tags.push_back(test::rect_shape(std::uint16_t(1 + i), 0, 0, sizes[i].first * kPx, sizes[i].second * kPx,
                                    {std::uint8_t(80 * i), 200, 255, 255}));
    test::SpriteWriter sp;
    // Each frame is fainter than the one before, so mixed-up frames would not compare equal. The
    // multiplier goes from 256 down to 80 in the twelfth frame and never reaches 0.
    for (std::size_t f = 0; f < frames[i]; ++f)
      sp.place(1, std::uint16_t(1 + i), std::nullopt,
               test::ColourTransform{.mul = std::array{256, 256, 256, 256 - 16 * std::int32_t(f)}})
          .show_frame();
    tags.push_back(sp.tag(std::uint16_t(50 + i)));
  }
  if (with_exports)
    tags.push_back(test::export_tag({{50, "a_DashForward"}, {51, "a_JumpDust01"}, {52, "a_DashDust01"}}));
  return test::swf_movie(tags);
}

// The exact bytes of meta.json for the movie above. Sizes are the rendered ones, and the clips
// stand in the order of the exports.
constexpr std::string_view kMeta =
    R"({"clips":[{"w":18,"h":18,"n":12},{"w":40,"h":22,"n":9},{"w":30,"h":30,"n":7}]})";

// A game folder, the cloudfx cache root and a fake clock, as a state sees them.
struct Rig {
  test::TempDir dir;
  FakeClock clock;
  // Needs dir and clock, so it must stay declared after them. It points to this object's own
  // clock, and a copied Rig would still use the clock of the first.
  EffectSpriteSetup setup{dir / "cloudfx", &clock, {}};
  fs::path game = dir / "game";

  Rig() { fs::create_directories(game); }
  // The write time is set explicitly, so writing the same bytes again gives the same cache key,
  // and a test makes a "new version" just by passing another time.
  void write_sfx(std::string_view bytes, long long mtime_secs = 1'700'000'000) const {
    dir.write("game/SFX_1.swf", bytes);
    set_mtime(mtime_secs);
  }
  void set_mtime(long long secs) const {
    // The file clock's epoch is not the Unix one, so the seconds are converted and then cast to
    // the tick size that the file system uses.
    auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(secs)));
    test::set_write_time(game / "SFX_1.swf", std::chrono::time_point_cast<fs::file_time_type::duration>(when));
  }
  // Throws if SFX_1.swf is not there. Tests that remove the file must therefore fetch the key
  // first.
  std::string key() const { return sfx_cache_key(game).value(); }
  fs::path cache() const { return setup.cache_root / key(); }
};

TEST(SpriteCache, Key) {
  Rig rig;
  EXPECT_FALSE(sfx_cache_key(rig.game));  // no file
  rig.write_sfx(std::string(1234, 'x'), 1'700'000'000);
  // The key is the size in bytes, a dash and the write time in Unix seconds.
  EXPECT_EQ(sfx_cache_key(rig.game), "1234-1700000000");
  // Wine keeps the file's time when asked to set one before 1970.
  if (test::under_wine()) return;
  rig.set_mtime(-86400);
  // A time before 1970 counts as 0, so the folder name gets no second dash from a negative number.
  EXPECT_EQ(sfx_cache_key(rig.game), "1234-0");
}

TEST(SpriteCache, RenderedOnceThenRead) {
  Rig rig;
  rig.write_sfx(effect_sfx());
  auto built = build_effect_sprites(rig.game, rig.key(), rig.setup);
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(test::read_all(rig.cache() / "meta.json"), kMeta);
  EXPECT_EQ(sprite_cache_meta(*built), kMeta);
  // The same counts as in effect_sfx(). Frame files are numbered from 0, so c0_f11 is the last one
  // of the first clip and c0_f12 must not exist.
  const std::size_t counts[] = {12, 9, 7};
  for (std::size_t c = 0; c < 3; ++c) {
    ASSERT_EQ(built->clips[c].frames.size(), counts[c]);
    for (std::size_t f = 0; f < counts[c]; ++f) {
      SCOPED_TRACE(fmt::format("c{}_f{}", c, f));
      EXPECT_EQ(test::read_all(rig.cache() / fmt::format("c{}_f{}.rgba", c, f)),
                std::string(built->clips[c].frames[f].begin(), built->clips[c].frames[f].end()));
    }
  }
  EXPECT_FALSE(fs::exists(rig.cache() / "c0_f12.rgba"));

  // Without the SFX file the cache alone answers, frame for frame.
  const std::string key = rig.key();
  fs::remove(rig.game / "SFX_1.swf");
  // The key is passed in and not worked out from the file, which is what allows the build to
  // answer from the cache alone.
  auto cached = build_effect_sprites(rig.game, key, rig.setup);
  ASSERT_TRUE(cached) << cached.error();
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(cached->clips[c].w, built->clips[c].w);
    EXPECT_EQ(cached->clips[c].h, built->clips[c].h);
    EXPECT_EQ(cached->clips[c].frames, built->clips[c].frames);
  }
}

TEST(SpriteCache, DamagedCachesAreRenderedAgain) {
  // Replaces the first clip and keeps the other two valid, so a rejection can only come from that
  // one entry. The doubled braces are fmt's way to print one.
  auto meta_with = [](std::string_view clip0) {
    return fmt::format(R"({{"clips":[{},{{"w":40,"h":22,"n":9}},{{"w":30,"h":30,"n":7}}]}})", clip0);
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
  };
  auto write = [](const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  };
  // A frame file holds four bytes per pixel and must match exactly: 40 x 22 needs 3520 bytes, so
  // 3519 are refused. In the metadata 12.0 is not an integer although its value is whole. Absurd
  // sizes must be turned down before they are multiplied: for 2^64 - 1 both ways, the byte count
  // would wrap around to 4 in 64-bit arithmetic.
  const Case cases[] = {
      {"a frame one byte short", [&](const fs::path& c) { fs::resize_file(c / "c1_f3.rgba", 40 * 22 * 4 - 1); }},
      {"a frame one byte long", [&](const fs::path& c) { fs::resize_file(c / "c2_f6.rgba", 30 * 30 * 4 + 1); }},
      {"a missing frame", [&](const fs::path& c) { fs::remove(c / "c0_f11.rgba"); }},
      {"no meta.json", [&](const fs::path& c) { fs::remove(c / "meta.json"); }},
      {"meta.json not JSON", [&](const fs::path& c) { write(c / "meta.json", R"({"clips":[)"); }},
      {"meta.json not an object", [&](const fs::path& c) { write(c / "meta.json", "[1,2,3]"); }},
      {"two clips", [&](const fs::path& c) {
         write(c / "meta.json", R"({"clips":[{"w":18,"h":18,"n":12},{"w":40,"h":22,"n":9}]})");
       }},
      // The preview indexes frames: a clip without any is no use.
      {"a clip with no frames", [&](const fs::path& c) { write(c / "meta.json", meta_with(R"({"w":18,"h":18,"n":0})")); }},
      {"zero width", [&](const fs::path& c) { write(c / "meta.json", meta_with(R"({"w":0,"h":18,"n":12})")); }},
      {"negative count", [&](const fs::path& c) { write(c / "meta.json", meta_with(R"({"w":18,"h":18,"n":-1})")); }},
      {"fractional count", [&](const fs::path& c) { write(c / "meta.json", meta_with(R"({"w":18,"h":18,"n":12.0})")); }},
      {"count as text", [&](const fs::path& c) { write(c / "meta.json", meta_with(R"({"w":18,"h":18,"n":"12"})")); }},
      {"a clip wider than any render", [&](const fs::path& c) {
         write(c / "meta.json", meta_with(R"({"w":301,"h":18,"n":12})"));
       }},
      {"more frames than any render", [&](const fs::path& c) {
         write(c / "meta.json", meta_with(R"({"w":18,"h":18,"n":100000})"));
       }},
      {"a huge size", [&](const fs::path& c) {
         write(c / "meta.json", meta_with(R"({"w":18446744073709551615,"h":18446744073709551615,"n":1})"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.write_sfx(effect_sfx());
    // Fills the cache with a good copy that the case then damages.
    ASSERT_TRUE(build_effect_sprites(rig.game, rig.key(), rig.setup));
    c.damage(rig.cache());
    // The damaged cache is not used: without the SFX file nothing comes back.
    const std::string sfx = test::read_all(rig.game / "SFX_1.swf");
    // Taken while the file still exists; key() could not give it after the removal.
    const std::string key = rig.key();
    fs::remove(rig.game / "SFX_1.swf");
    EXPECT_FALSE(build_effect_sprites(rig.game, key, rig.setup));
    // With it the clips are rendered again and the cache rewritten.
    rig.write_sfx(sfx);
    // The same key leads to the same folder, so this build has to get past the damaged files and
    // write over them.
    auto again = build_effect_sprites(rig.game, key, rig.setup);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->clips[0].frames.size(), 12u);
    EXPECT_EQ(test::read_all(rig.cache() / "meta.json"), kMeta);
  }
}

TEST(SpriteCache, BuildErrors) {
  struct Case {
    const char* what;
    std::optional<std::string> sfx;
    std::string error_start;
  };
  // Only the start of an error is compared, as its end may hold the system's own words. A movie
  // without exports is a valid SWF, so that case fails later, at the lookup of the first clip by
  // name.
  const Case cases[] = {
      {"no SFX file", std::nullopt, "read SFX_1: "},
      {"not an SWF", "PK\x03\x04 and then a zip archive", std::string("não é um SWF")},
      {"no exports", effect_sfx(false), "export a_DashForward missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    if (c.sfx) rig.write_sfx(*c.sfx);
    // The key is only a folder name to the build and need not match the file, which lets it be
    // tried when there is no file at all.
    auto built = build_effect_sprites(rig.game, "1-1", rig.setup);
    ASSERT_FALSE(built);
    EXPECT_TRUE(built.error().starts_with(c.error_start)) << built.error();
    // A failed build must not leave a meta.json, which could make an unfinished folder look like a
    // usable cache.
    EXPECT_FALSE(fs::exists(rig.setup.cache_root / "1-1" / "meta.json"));
  }
  {
    SCOPED_TRACE("a folder in place of the SFX file");
    Rig rig;
    fs::create_directories(rig.game / "SFX_1.swf");
    auto built = build_effect_sprites(rig.game, "1-1", rig.setup);
    ASSERT_FALSE(built);
    EXPECT_TRUE(built.error().starts_with("read SFX_1: ")) << built.error();
  }
  {
    SCOPED_TRACE("a cache that cannot be written does not matter");
    Rig rig;
    rig.write_sfx(effect_sfx());
    // A plain file takes the place of the cache root, so no folder can be made below it. The clips
    // are still returned, just not stored.
    rig.dir.write("cloudfx", "a file where the cache folder goes");
    auto built = build_effect_sprites(rig.game, rig.key(), rig.setup);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->clips[2].frames.size(), 7u);
  }
}

// Waits (for real) until the state's job has ended.
bool wait_idle(EffectSpriteState& state) {
  // Up to 2000 rounds of 5 ms, about 10 seconds. The lock is dropped before the sleep, since the
  // job needs the same mutex to report its end.
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(state.mutex);
      if (!state.loading) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

bool loading(EffectSpriteState& state) {
  std::lock_guard lock(state.mutex);
  return state.loading;
}

// Counts how often the text occurs in the log. Since failed jobs write a "cloudfx: " entry, the
// count tells how many of them ran.
std::size_t log_lines(const test::TempDir& data, std::string_view needle) {
  std::string log = test::read_all(data / "launcher.log");
  std::size_t n = 0;
  for (std::size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++n;
  return n;
}

// The launcher log goes to a data folder of the test's own.
class EffectSpriteRequests : public ::testing::Test {
protected:
  // Has to be set before a request can write to the log. The guard is declared after the folder,
  // so it is destroyed first and the variable does not outlive the folder it names.
  EffectSpriteRequests() { env.set("TAMBERLUNE_DATA", data.path().string()); }
  test::TempDir data;
  test::EnvGuard env;
};

TEST_F(EffectSpriteRequests, NothingWithoutAGameOrItsFile) {
  Rig rig;
  auto state = std::make_shared<EffectSpriteState>();
  EXPECT_EQ(request_effect_sprites(state, rig.setup, std::nullopt), nullptr);
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);  // no SFX_1.swf
  std::lock_guard lock(state->mutex);
  // Without a file there is no key to remember, so a later call with a real file starts from a
  // clean state.
  EXPECT_FALSE(state->cache_key);
  EXPECT_FALSE(state->loading);
}

// The key is recorded when the job starts. That is how a second call knows to wait instead of
// starting another one.
TEST_F(EffectSpriteRequests, OneJobPerFileVersion) {
  Rig rig;
  rig.write_sfx(effect_sfx());
  auto state = std::make_shared<EffectSpriteState>();

  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);  // starts the job
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);  // same key: waits for it
  {
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->cache_key, rig.key());
  }
  ASSERT_TRUE(wait_idle(*state));
  auto sprites = request_effect_sprites(state, rig.setup, rig.game);
  ASSERT_NE(sprites, nullptr);
  EXPECT_EQ(sprites->clips[1].w, 40u);
  // Compares pointers: repeated calls hand out the same object and do not copy the frames.
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), sprites);  // the same shared clips
  EXPECT_TRUE(fs::exists(rig.cache() / "meta.json"));

  // A new version of the file drops the old clips and renders again.
  rig.write_sfx(effect_sfx(), 1'700'000'500);
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);
  ASSERT_TRUE(wait_idle(*state));
  auto fresh = request_effect_sprites(state, rig.setup, rig.game);
  ASSERT_NE(fresh, nullptr);
  // The old clips are still owned by sprites, so their address cannot have been reused and a
  // different pointer really means a new object.
  EXPECT_NE(fresh, sprites);
  EXPECT_EQ(log_lines(data, "cloudfx: "), 0u);
}

TEST_F(EffectSpriteRequests, FailuresWaitBeforeAnotherVersionIsTried) {
  Rig rig;
  rig.write_sfx(effect_sfx(false));
  auto state = std::make_shared<EffectSpriteState>();

  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);
  ASSERT_TRUE(wait_idle(*state));
  // The newline in the search text checks that nothing follows the reason on its line.
  EXPECT_EQ(log_lines(data, "cloudfx: export a_DashForward missing\n"), 1u);  // one job for two calls
  {
    std::lock_guard lock(state->mutex);
    EXPECT_TRUE(state->last_failure);
  }
  // The same file is never tried again.
  rig.clock.advance(600s);
  // The 600 s are far beyond the wait, so it is the unchanged key that prevents another try, not
  // the clock.
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);
  ASSERT_TRUE(wait_idle(*state));
  EXPECT_EQ(log_lines(data, "cloudfx: "), 1u);

  // A good file 60 s after a second failure waits for the 120 s to pass.
  rig.write_sfx(effect_sfx(false), 1'700'000'100);
  // This version is tried at once, because it has a new key and the first failure is 600 s old.
  // Its own failure starts the wait again.
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);
  ASSERT_TRUE(wait_idle(*state));
  EXPECT_EQ(log_lines(data, "cloudfx: "), 2u);
  rig.clock.advance(60s);
  rig.write_sfx(effect_sfx(), 1'700'000'200);
  // The good file is asked for 60, 119 and 120 s after the second failure. The early calls must
  // not record its key as tried, or the last one would take it for a known version and never start
  // the job.
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);
  EXPECT_FALSE(loading(*state));
  rig.clock.advance(59s);
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);
  EXPECT_FALSE(loading(*state));
  rig.clock.advance(1s);
  EXPECT_EQ(request_effect_sprites(state, rig.setup, rig.game), nullptr);  // 120 s: tried
  ASSERT_TRUE(wait_idle(*state));
  EXPECT_NE(request_effect_sprites(state, rig.setup, rig.game), nullptr);
  // Still two entries: the delayed job succeeded and the refused calls wrote nothing.
  EXPECT_EQ(log_lines(data, "cloudfx: "), 2u);
}

TEST_F(EffectSpriteRequests, ProcessWideStateUsesTheDataFolder) {
  Rig rig;
  rig.write_sfx(effect_sfx());
  std::shared_ptr<const EffectSprites> sprites;
  // The overload without a state or setup uses one state for the whole process, which this test
  // cannot lock or wait on, so it repeats the request until the clips arrive.
  for (int i = 0; i < 2000 && !sprites; ++i) {
    sprites = request_effect_sprites(rig.game);
    if (!sprites) std::this_thread::sleep_for(5ms);
  }
  ASSERT_NE(sprites, nullptr);
  EXPECT_FALSE(effect_sprites_loading());
  // The cache root is the cloudfx folder inside TAMBERLUNE_DATA, which the fixture has pointed to
  // its temporary folder.
  EXPECT_EQ(test::read_all(data / "cloudfx" / rig.key() / "meta.json"), kMeta);
}

}  // namespace
}  // namespace tl
