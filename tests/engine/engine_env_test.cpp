/*
 * Checks the values handed to the engine at launch, all worked out from plain values and text
 * without touching a file. The environment is built in two steps that must keep their order:
 * eleven fixed rows, then lines forwarded from the configuration text and defaults, which skip
 * names already in the list. The remaining tests cover the PATH value and the renderer key of
 * engine.json, where an absent optional means a missing file on the way in and nothing to write on
 * the way out.
 */
#include <gtest/gtest.h>

#include "engine/engine_env.h"

namespace tl {
namespace {

// Forwarding goes by name prefix including the underscore, so BH_PORTX is passed over. Forwarded
// lines keep their file order, and then BH_PORT_SPILL and BH_ENGINE_FPS are added only if still
// absent: with BH_ENGINE_FPS=120 in the text, no "monitor" row follows.
TEST(EngineEnv, ForwardedLinesAndDefaults) {
  struct Case {
    const char* name;
    const char* cfg;
    EnvList want_tail;  // what follows rows 1 to 11
  };
  const Case cases[] = {
      {"fps forwarded, snap already set, classic ui never",
       "BH_ENGINE_FPS=120\nBH_ENGINE_SNAP=1 # comment\nBH_ENGINE_CLASSIC_UI=1\n",
       {{"BH_ENGINE_FPS", "120"}, {"BH_PORT_SPILL", "1"}}},
      {"blanks around equals, other names skipped",
       "TAMBERLUNE_CLIPS = 0\r\nOTHER=1\nBH_PORTX=1\n#BH_ENGINE_X=1\n   \nnoequals\n",
       {{"TAMBERLUNE_CLIPS", "0"}, {"BH_PORT_SPILL", "1"}, {"BH_ENGINE_FPS", "monitor"}}},
      {"first of two lines wins, spill from the file",
       "TAMBERLUNE_A=1\nTAMBERLUNE_A=2\nBH_PORT_SPILL=0\n",
       {{"TAMBERLUNE_A", "1"}, {"BH_PORT_SPILL", "0"}, {"BH_ENGINE_FPS", "monitor"}}},
      {"value keeps later equals", "TAMBERLUNE_X=a=b\n",
       {{"TAMBERLUNE_X", "a=b"}, {"BH_PORT_SPILL", "1"}, {"BH_ENGINE_FPS", "monitor"}}},
      {"empty file", "", {{"BH_PORT_SPILL", "1"}, {"BH_ENGINE_FPS", "monitor"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnvList env = engine_env_rows_1_to_11({true, false, {}, "G", "S", "L"});
    // Marks where the fixed rows end, so that only what the second step appended is compared.
    size_t base = env.size();
    add_forwarded_and_defaults(env, c.cfg);
    EXPECT_EQ(EnvList(env.begin() + long(base), env.end()), c.want_tail);
  }
}

// The order is part of the contract here, because rows are also read by position.
TEST(EngineEnv, RowsInOrder) {
  EngineEnvFacts f{true, true, {1280, 960, true}, "C:/Jogo", "R/storage", "R/logs/boot.txt"};
  EnvList env = engine_env_rows_1_to_11(f);
  EXPECT_EQ(env, (EnvList{{"NC_SEPARATE_SAVES", "1"},
                          {"BH_ENGINE_SNAP", "1"},
                          {"BH_ENGINE_SNAP_EASY", "1"},
                          {"SteamAppId", "291550"},
                          {"SteamGameId", "291550"},
                          {"BH_ENGINE_LATEPOLL", "1"},
                          {"BH_ENGINE_RES", "1280x960"},
                          {"BH_ENGINE_RES_FIT", "stretch"},
                          {"BH_PORT_APP_DIR", "C:/Jogo"},
                          {"BH_PORT_STORAGE_DIR", "R/storage"},
                          {"BH_PORT_LOG", "R/logs/boot.txt"}}));
  f.snap = false;  // easy snap needs snap
  // A size of 0 by 0 means that none was chosen.
  f.resolution = {0, 0, false};
  env = engine_env_rows_1_to_11(f);
  // Switched-off options keep their row with a neutral value, so later rows do not move: index 2
  // is still easy snap and 6 the resolution.
  EXPECT_EQ(env[2].second, "0");
  EXPECT_EQ(env[6].second, "native");
  EXPECT_EQ(env[7].second, "keep");
  // Without a PATH the separator stays, giving ";G". It is a semicolon even after a Unix-style
  // path.
  EXPECT_EQ(engine_path_value(std::nullopt, "G"), ";G");
  EXPECT_EQ(engine_path_value("/usr/bin", "G"), "/usr/bin;G");
}

// The semicolon separates PATH entries and quotes change how they are read, so a folder containing
// either is left out whole, not escaped. Spaces, commas and parentheses are harmless.
TEST(EngineEnv, AGameFolderThatWouldSplitStaysOffPath) {
  struct Case {
    const char* folder;
    const char* want;
  };
  const Case cases[] = {
      {R"(C:\Games\Brawlhalla)", R"(C:\Windows;C:\Games\Brawlhalla)"},
      {R"(D:\Jogos (x86), Brawlhalla)", R"(C:\Windows;D:\Jogos (x86), Brawlhalla)"},
      {R"(C:\a;C:\planted)", R"(C:\Windows)"},
      {R"(C:\a";C:\planted;")", R"(C:\Windows)"},
      {R"(C:\quote"d)", R"(C:\Windows)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(engine_path_value(std::string(R"(C:\Windows)"), c.folder), c.want);
  }
  // With neither a PATH nor an acceptable folder the result is empty, without a lone separator.
  EXPECT_EQ(engine_path_value(std::nullopt, "a;b"), "");
}

TEST(EngineEnv, EngineJsonKeepsForeignKeys) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    const char* renderer;
    // No value means that the file already has the right renderer and must not be rewritten.
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"only renderer changes", R"({"zoom":2,"renderer":"vulkan","a":{"b":1}})", "dx11",
       "{\n  \"a\": {\n    \"b\": 1\n  },\n  \"renderer\": \"dx11\",\n  \"zoom\": 2\n}"},
      {"already right: nothing written", R"({"renderer":"dx11","x":1})", "dx11", std::nullopt},
      {"array replaced", "[1,2]", "vulkan", "{\n  \"renderer\": \"vulkan\"\n}"},
      {"missing file", std::nullopt, "vulkan", "{\n  \"renderer\": \"vulkan\"\n}"},
      {"broken json", "{nope", "dx11", "{\n  \"renderer\": \"dx11\"\n}"},
      // Deeper than any real file: read as one that does not parse, never walked.
      {"100k-deep value", "{\"renderer\":\"vulkan\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "dx11", "{\n  \"renderer\": \"dx11\"\n}"},
  };
  // Rewritten text has its keys sorted and a two-space indent, which is why "zoom" moves behind
  // "renderer" in the first case. Text that is not a JSON object is replaced by one holding just
  // the renderer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine_json_with_renderer(c.text, c.renderer), c.want);
  }
  EXPECT_EQ(renderer_in_engine_json(R"({"renderer":"vulkan"})"), RendererChoice::Vulkan);
  EXPECT_EQ(renderer_in_engine_json(R"({"renderer":"dx11"})"), RendererChoice::Dx11);
  // The match is exact, so other letter case reads as no choice.
  EXPECT_EQ(renderer_in_engine_json(R"({"renderer":"DX11"})"), RendererChoice::NotSet);
  EXPECT_EQ(renderer_in_engine_json("[]"), RendererChoice::NotSet);
  EXPECT_EQ(renderer_in_engine_json(std::nullopt), RendererChoice::NotSet);
}

}  // namespace
}  // namespace tl
