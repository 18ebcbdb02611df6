/*
 * Covers where an engine is searched for, which paths belong to the launcher's own engine, which
 * game digest an engine expects, and the summary used for reports. An engine is recognised by two
 * files under bin, so tests create or omit those and watch the result change. EngineHome moves the
 * home, app-data and data folders into one temp folder. An engine found by the search supplies
 * only bin, while root, and with it logs and storage, stays in the data folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/settings.h"
#include "engine/folders.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The least that is_engine_dir accepts; what the files contain does not matter.
void make_engine(const test::TempDir& t, const std::string& folder) {
  t.write(folder + "/bin/hl.exe", "x");
  t.write(folder + "/bin/game-dx11.hl", "x");
}

// A home, a local app-data folder and a data folder inside one temp folder.
struct EngineHome {
  test::TempDir t;
  test::EnvGuard env;
  EngineHome() {
    // XDG_DATA_HOME and LOCALAPPDATA share one folder, so the same expected path holds whichever
    // of them the platform reads. The other variables are set or cleared to keep the machine's
    // real engines out of the search.
    env.set("TAMBERLUNE_DATA", (t / "data").string())
        .set("HOME", (t / "home").string())
        .set("XDG_DATA_HOME", (t / "local").string())
        .set("LOCALAPPDATA", (t / "local").string())
        .unset("USERPROFILE")
        .unset("TAMBERLUNE_ENGINE_DEV");
  }
};

// Folders a and b each lack one of the two files, and c has both.
TEST(EngineFolders, EngineDirNeedsBothFiles) {
  test::TempDir t;
  t.write("a/bin/hl.exe", "x");
  t.write("b/bin/game-dx11.hl", "x");
  make_engine(t, "c");
  fs::create_directories(t / "d/bin/hl.exe");
  t.write("d/bin/game-dx11.hl", "x");
  EXPECT_FALSE(is_engine_dir(t / "a"));
  EXPECT_FALSE(is_engine_dir(t / "b"));
  EXPECT_TRUE(is_engine_dir(t / "c"));
  EXPECT_FALSE(is_engine_dir(t / "d"));  // hl.exe is a folder
  EXPECT_FALSE(is_engine_dir(t / "missing"));
}

// Each case creates engines in some of the places and names the one that must win. The order is
// the given folder, local app data, home, then the development folders, with runtime before
// dist/windows. A given folder without an engine is no error; the search just goes on.
TEST(EngineFolders, SearchOrder) {
  struct Case {
    const char* name;
    std::vector<const char*> engines;  // folders holding an engine
    const char* given;                 // "" : none
    // Any value other than "1", such as "true", leaves the development folders out.
    const char* dev;                   // TAMBERLUNE_ENGINE_DEV, nullptr: unset
    const char* want;                  // "" : none
  };
  const Case cases[] = {
      {"given folder wins", {"mine", "local/Tamberlune/engine"}, "mine", nullptr, "mine"},
      {"given folder without engine falls through", {"local/Tamberlune/engine"}, "mine", nullptr,
       "local/Tamberlune/engine"},
      {"local app data before home", {"local/Tamberlune/engine", "home/.local/share/tamberlune/engine"}, "",
       nullptr, "local/Tamberlune/engine"},
      {"home", {"home/.local/share/tamberlune/engine"}, "", nullptr, "home/.local/share/tamberlune/engine"},
      {"dev folders need exactly 1", {"home/Projects/tamberlune-engine/runtime"}, "", "true", ""},
      {"dev runtime", {"home/Projects/tamberlune-engine/runtime", "home/Projects/tamberlune-engine/dist/windows"},
       "", "1", "home/Projects/tamberlune-engine/runtime"},
      {"dev distribution", {"home/Projects/tamberlune-engine/dist/windows"}, "", "1",
       "home/Projects/tamberlune-engine/dist/windows"},
      {"the data folder's own engine is no candidate", {"data/engine"}, "", "1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHome h;
    if (c.dev) h.env.set("TAMBERLUNE_ENGINE_DEV", c.dev);
    for (const char* e : c.engines) make_engine(h.t, e);
    std::optional<std::string> given;
    // An empty entry passes no folder at all, not an empty path.
    if (*c.given) given = (h.t / c.given).string();
    auto got = find_engine_dir(given);
    if (!*c.want) {
      EXPECT_EQ(got, std::nullopt);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bin, h.t / c.want / "bin");
    EXPECT_EQ(got->root, h.t / "data" / "engine");  // logs and storage stay the data folder's
    // A found engine has no known version and does not count as managed, unlike the one
    // engine_runtime_paths returns.
    EXPECT_EQ(got->version, std::nullopt);
    EXPECT_FALSE(got->managed);
  }
}

TEST(EngineFolders, HomeFallsBackToUserProfile) {
  EngineHome h;
  // Both app-data variables are cleared too, which leaves USERPROFILE as the one way to reach the
  // engine below.
  h.env.unset("HOME").set("USERPROFILE", (h.t / "profile").string()).unset("XDG_DATA_HOME").unset("LOCALAPPDATA");
  make_engine(h.t, "profile/.local/share/tamberlune/engine");
  auto got = find_engine_dir(std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bin, h.t / "profile/.local/share/tamberlune/engine/bin");
}

TEST(EngineFolders, RuntimePaths) {
  EngineHome h;
  // Nothing has been created yet: without the two engine files there are no runtime paths,
  // whatever version is passed.
  EXPECT_EQ(engine_runtime_paths("abc"), std::nullopt);
  make_engine(h.t, "data/engine");
  EXPECT_EQ(engine_output_dir(), h.t / "data/engine/bin");
  EXPECT_EQ(engine_storage_dir(), h.t / "data/engine/storage");
  auto got = engine_runtime_paths("abc");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bin, h.t / "data/engine/bin");
  EXPECT_EQ(got->root, h.t / "data/engine");
  // The version is the caller's text, handed back unchanged and not read from disk.
  EXPECT_EQ(got->version, "abc");
  EXPECT_TRUE(got->managed);
  EXPECT_EQ(engine_boot_log_path(got->root), h.t / "data/engine/logs/boot.txt");
  EXPECT_EQ(engine_console_log_path(got->root), h.t / "data/engine/logs/console.txt");
}

// A version already known is returned as it is, even "v", without a check of its form. Otherwise
// the first token of swf.sha256 counts if it has exactly 64 characters, so 40 or 65 fall back to
// the built-in digest, as does a file that is not valid UTF-8.
TEST(EngineFolders, ExpectedGameDigest) {
  const std::string d64(64, 'a');
  struct Case {
    const char* name;
    std::optional<std::string> file;  // swf.sha256, nullopt: none
    std::optional<std::string> version;
    std::string want;
  };
  const Case cases[] = {
      {"digest and a file name", d64 + "  BrawlhallaAir.swf\n", std::nullopt, d64},
      {"leading blank lines and tabs", "\n\t " + d64 + "\r\n", std::nullopt, d64},
      {"token ends at a unicode space", d64 + "\xE2\x80\x83x", std::nullopt, d64},
      {"a 40-character token", std::string(40, 'b') + "\n", std::nullopt, kDefaultExpectedGameSha256},
      {"a 65-character token", std::string(65, 'b'), std::nullopt, kDefaultExpectedGameSha256},
      {"not valid text", d64 + "\xff", std::nullopt, kDefaultExpectedGameSha256},
      {"empty file", "", std::nullopt, kDefaultExpectedGameSha256},
      {"no file", std::nullopt, std::nullopt, kDefaultExpectedGameSha256},
      {"a known version ignores the file", d64, std::string(64, 'c'), std::string(64, 'c')},
      {"a known version ignores the built-in digest", std::nullopt, "v", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir t;
    make_engine(t, "e");
    // An empty string still writes an empty file; only an absent value means no file.
    if (c.file) t.write("e/swf.sha256", *c.file);
    // swf.sha256 lies beside bin, in the parent of the bin path, while root points elsewhere.
    // Looking under root would therefore miss it.
    EngineInstall engine{t / "e/bin", t / "root", c.version, c.version.has_value()};
    EXPECT_EQ(expected_game_swf_sha256(engine), c.want);
  }
  // The fallback must have the same length that is demanded of a digest from the file.
  EXPECT_EQ(std::string(kDefaultExpectedGameSha256).size(), 64u);
}

TEST(EngineFolders, ForReports) {
  EngineHome h;
  make_engine(h.t, "chosen");
  Settings s;
  set_setting_text(s, "engine_dir", (h.t / "chosen").string());
  // This folder is never created, so getting it back shows that an engine passed in is used
  // without looking at the disk, even though the setting names another.
  EngineInstall held{h.t / "held/bin", h.t / "data/engine", "v", true};

  EngineFolders a = engine_folders("11.00.36258", held, s);
  EXPECT_EQ(a.game_build, "11.00.36258");
  EXPECT_EQ(a.engine, held);
  EXPECT_EQ(a.storage, h.t / "data/engine/storage");

  // With no engine passed in, the search runs with the folder from the setting.
  EngineFolders b = engine_folders("", std::nullopt, s);
  ASSERT_TRUE(b.engine);
  EXPECT_EQ(b.engine->bin, h.t / "chosen/bin");

  // The engine in "chosen" still exists, but nothing points to it any more, and the summary simply
  // holds no engine.
  EXPECT_EQ(engine_folders("", std::nullopt, Settings{}).engine, std::nullopt);
}

}  // namespace
}  // namespace tl
