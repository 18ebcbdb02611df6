/*
 * Runs the whole launch preparation on a temp folder laid out like an installed engine and a game
 * folder, without starting anything. prepare_engine_launch both returns a command and changes the
 * disk, so tests check the program, arguments and environment as well as the files left behind.
 * DirectX 11 runs straight from bin; Vulkan runs from bin-vulkan, a mirror of bin made of hard
 * links with the DXVK libraries added. The fixture lays out the usual files and each test alters
 * them before the call. The last tests cover the list of files read ahead of a start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "clips/settings.h"
#include "core/paths.h"
#include "dxvk/dxvk.h"
#include "engine/launch_setup.h"
#include "records/engine_records.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

class EngineSetup : public ::testing::Test {
protected:
  void SetUp() override {
    // A fixed PATH lets the complete environment be compared exactly.
    env.set("TAMBERLUNE_DATA", (dir / "data").string()).set("PATH", "/usr/bin");
    root = dir / "data" / "engine";
    engine = EngineInstall{root / "bin", root, std::nullopt, true};
    dir.write("data/engine/bin/hl.exe", "HL");
    dir.write("data/engine/bin/game-dx11.hl", "GAME");
    // A second file where letter case matters, the same file where it does not. Both spellings
    // must stay out of the Vulkan mirror.
    dir.write("data/engine/bin/Game-DX11.HL", "GAME2");
    dir.write("data/engine/bin/CRASH-STACK.txt", "old crash");
    dir.write("data/engine/bin/libhl.dll", "LIB");
    fs::create_directories(root / "bin" / "sub");
    // Logs left from an earlier run, which the preparation has to remove.
    dir.write("data/engine/logs/hl_dxgi.log", "x");
    dir.write("data/engine/logs/hl_d3d11.log", "x");
    // The stored renderer is Vulkan, so a DirectX 11 launch must rewrite this file and a Vulkan
    // launch must leave it alone. The volume key shows that other content survives.
    dir.write("data/engine/storage/engine.json", R"({"renderer":"vulkan","volume":7})");
    // One line of each kind: FPS is forwarded, SNAP is already set by the fixed rows, and
    // CLASSIC_UI is never passed on.
    dir.write("data/engine/storage/tamberlune.cfg", "BH_ENGINE_FPS=120\nBH_ENGINE_SNAP=1 # mine\nBH_ENGINE_CLASSIC_UI=1\n");
    dir.write("game/steam_api64.dll", "STEAM");
    game = dir / "game";
  }
  // Easy snap keeps its default, which appears as "0" in the expected environment although snap is
  // on.
  EngineLaunchOptions options(bool dx11) {
    EngineLaunchOptions o;
    o.server_host = "jogo.example";
    o.server_port = 23001;
    o.dx11 = dx11;
    o.snap = true;
    o.resolution = {1280, 960, true};
    return o;
  }
  test::TempDir dir;
  test::EnvGuard env;
  fs::path root, game;
  EngineInstall engine;
};

TEST_F(EngineSetup, DirectX11Command) {
  auto cmd = prepare_engine_launch(engine, game, options(true));
  ASSERT_TRUE(cmd) << cmd.error();
  fs::path bin = root / "bin";
  EXPECT_EQ(cmd->program, bin / "Tamberlune.exe");
  EXPECT_EQ(cmd->working_folder, bin);
  // The engine's code file comes first, followed by the server's host and port as separate
  // arguments.
  EXPECT_EQ(cmd->args, (std::vector<std::string>{path_text(bin / "game-dx11.hl"), "-h", "jogo.example", "-p", "23001"}));
  // PATH follows the eleven fixed rows at index 11, ahead of the forwarded lines and defaults.
  // DirectX 11 adds no DXVK row.
  EXPECT_EQ(cmd->env, (EnvList{{"NC_SEPARATE_SAVES", "1"},
                               {"BH_ENGINE_SNAP", "1"},
                               {"BH_ENGINE_SNAP_EASY", "0"},
                               {"SteamAppId", "291550"},
                               {"SteamGameId", "291550"},
                               {"BH_ENGINE_LATEPOLL", "1"},
                               {"BH_ENGINE_RES", "1280x960"},
                               {"BH_ENGINE_RES_FIT", "stretch"},
                               {"BH_PORT_APP_DIR", path_text(game)},
                               {"BH_PORT_STORAGE_DIR", path_text(root / "storage")},
                               {"BH_PORT_LOG", path_text(root / "logs" / "boot.txt")},
                               {"PATH", "/usr/bin;" + path_text(game)},
                               {"BH_ENGINE_FPS", "120"},
                               {"BH_PORT_SPILL", "1"}}));
  // The program is hl.exe under another name, so its bytes must match.
  EXPECT_EQ(test::read_all(bin / "Tamberlune.exe"), "HL");
  EXPECT_EQ(test::read_all(bin / "steam_api64.dll"), "STEAM");
  // The same number goes to Steam twice, in this file and in the two environment rows.
  EXPECT_EQ(test::read_all(bin / "steam_appid.txt"), "291550");
  EXPECT_FALSE(fs::exists(root / "logs" / "hl_dxgi.log"));
  EXPECT_FALSE(fs::exists(root / "logs" / "hl_d3d11.log"));
  EXPECT_EQ(test::read_all(root / "storage" / "engine.json"), "{\n  \"renderer\": \"dx11\",\n  \"volume\": 7\n}");
  EXPECT_EQ(engine_renderer_choice(root), RendererChoice::Dx11);
}

TEST_F(EngineSetup, VulkanMirrorsBinWithHardLinksAndNeedsDxvk) {
  // No DXVK libraries exist yet. The error is a fixed code, not a sentence for the user.
  auto none = prepare_engine_launch(engine, game, options(false));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "VULKAN_UNAVAILABLE");

  // These bytes are not the real libraries, yet the launch accepts them: at this point it is
  // enough that both files exist.
  dir.write("data/dxvk/2.7.1/d3d11.dll", "D3D11");
  dir.write("data/dxvk/2.7.1/dxgi.dll", "DXGI");
  auto cmd = prepare_engine_launch(engine, game, options(false));
  ASSERT_TRUE(cmd) << cmd.error();
  fs::path run = root / "bin-vulkan";
  EXPECT_EQ(cmd->working_folder, run);
  EXPECT_EQ(cmd->program, run / "Tamberlune.exe");
  // fs::equivalent asks whether two names lead to the same file, so a copy with equal bytes would
  // fail.
  EXPECT_TRUE(fs::equivalent(run / "libhl.dll", root / "bin" / "libhl.dll"));  // a link, not a copy
  EXPECT_TRUE(fs::equivalent(run / "d3d11.dll", dxvk_dir() / "d3d11.dll"));
  EXPECT_TRUE(fs::equivalent(run / "hl.exe", root / "bin" / "hl.exe"));
  // The DirectX 11 code file is left out in any letter case, along with the crash log and
  // subfolders.
  for (const char* left_out : {"game-dx11.hl", "Game-DX11.HL", "CRASH-STACK.txt", "sub"})
    EXPECT_FALSE(fs::exists(run / left_out)) << left_out;
  // Vulkan inserts this row right after the fixed ones, which moves PATH from index 11 to 12.
  EXPECT_EQ(cmd->env[11], (std::pair<std::string, std::string>{"DXVK_LOG_PATH", path_text(root / "logs")}));
  EXPECT_EQ(test::read_all(root / "storage" / "engine.json"), R"({"renderer":"vulkan","volume":7})")
      << "already vulkan: not rewritten";

  // A second launch with nothing changed copies and links nothing.
  auto before = fs::last_write_time(run / "Tamberlune.exe");
  // The file has a name in bin and another in bin-vulkan. A further link made by the second launch
  // would raise this count.
  auto links = fs::hard_link_count(root / "bin" / "libhl.dll");
  ASSERT_TRUE(prepare_engine_launch(engine, game, options(false)));
  EXPECT_EQ(fs::last_write_time(run / "Tamberlune.exe"), before);
  EXPECT_EQ(fs::hard_link_count(root / "bin" / "libhl.dll"), links);
}

TEST_F(EngineSetup, ProgramCopyFailureIsReported) {
  fs::remove(root / "bin" / "hl.exe");
  // The folder has something in it, so it can be neither overwritten by a file nor cleared with a
  // plain remove.
  fs::create_directories(root / "bin" / "Tamberlune.exe" / "x");  // a folder where the program goes
  dir.write("data/engine/bin/hl.exe", "HL");
  auto cmd = prepare_engine_launch(engine, game, options(true));
  ASSERT_FALSE(cmd);
  // The rest of the message depends on the system, so only its start is compared.
  EXPECT_EQ(cmd.error().rfind("Não consegui preparar o executável da engine: ", 0), 0u) << cmd.error();
}

// None of the three missing things is an error. PATH then holds just the game folder behind a
// separator, the frame rate falls back to its default, and no Steam library appears in bin.
TEST_F(EngineSetup, WithoutPathOrSteamLibrary) {
  env.unset("PATH");
  fs::remove(game / "steam_api64.dll");
  fs::remove(root / "storage" / "tamberlune.cfg");
  auto cmd = prepare_engine_launch(engine, game, options(true));
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->env[11].second, ";" + path_text(game));
  EXPECT_EQ(cmd->env.back(), (std::pair<std::string, std::string>{"BH_ENGINE_FPS", "monitor"}));
  EXPECT_FALSE(fs::exists(root / "bin" / "steam_api64.dll"));
}

// Names that are not valid text in the engine's bin folder and in the game
// folder: mirrored and copied as they are, shown with U+FFFD in the engine's
// environment.
TEST_F(EngineSetup, NamesThatAreNotTextInBinAndTheGameFolder) {
  // DXVK is put in place because the mirror of bin, where the odd names matter, is made only for
  // Vulkan.
  dir.write("data/dxvk/2.7.1/d3d11.dll", "D3D11");
  dir.write("data/dxvk/2.7.1/dxgi.dll", "DXGI");
  const fs::path odd = test::make_entry_not_text(root / "bin", "extra-", ".dll", "EXTRA");
  // A folder with such a name lies in bin too, and the mirroring must get past it without failing.
  test::make_entry_not_text(root / "bin", "folder-", "", std::nullopt);
  game = test::make_entry_not_text(dir.path(), "jogo-", "", std::nullopt);
  // Opened through its fs::path, which keeps the raw bytes of the name. The text form has U+FFFD
  // in their place and no longer leads to the folder.
  std::ofstream(game / "steam_api64.dll", std::ios::binary) << "STEAM";
  auto cmd = prepare_engine_launch(engine, game, options(false));
  ASSERT_TRUE(cmd) << cmd.error();
  const fs::path run = root / "bin-vulkan";
  const std::string game_text = path_text(game);
  EXPECT_TRUE(game_text.ends_with("jogo-" + std::string(test::kReplacement))) << game_text;
  EXPECT_EQ(cmd->env[8], (std::pair<std::string, std::string>{"BH_PORT_APP_DIR", game_text}));
  // Index 12, because the DXVK log row takes 11.
  EXPECT_EQ(cmd->env[12], (std::pair<std::string, std::string>{"PATH", "/usr/bin;" + game_text}));
  EXPECT_TRUE(fs::equivalent(run / odd.filename(), odd));
  // The copy arrives although the game folder's name is not text, so the files are reached by path
  // and not by the text shown in the environment.
  EXPECT_EQ(test::read_all(run / "steam_api64.dll"), "STEAM");
  EXPECT_TRUE(fs::equivalent(run / "libhl.dll", root / "bin" / "libhl.dll"));
}

// The engine's set-up and the clip settings read tamberlune.cfg alike: a file
// that is not UTF-8 forwards nothing there and gives the defaults here.
TEST_F(EngineSetup, TamberluneCfgIsReadAsUtf8TextByBothItsReaders) {
  struct Case {
    const char* name;
    // Added after two valid lines and placed in a comment, so a bad byte there must cost the whole
    // file, not just its own line.
    std::string tail;
    bool text;
  };
  const Case cases[] = {
      {"utf-8", "# pausa ção\n", true},
      {"a latin-1 byte", "# pausa \xE7\xE3o\n", false},
      {"cut inside a character", "# pausa \xC3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("data/engine/storage/tamberlune.cfg", "BH_ENGINE_FPS=120\nTAMBERLUNE_CLIPS=0\n" + c.tail);
    auto cmd = prepare_engine_launch(engine, game, options(true));
    ASSERT_TRUE(cmd) << cmd.error();
    auto has = [&](const std::string& name, const std::string& value) {
      return std::find(cmd->env.begin(), cmd->env.end(), std::pair{name, value}) != cmd->env.end();
    };
    // In the valid case both lines arrive and clips are off. Otherwise the frame rate is
    // "monitor", no clips row exists, and the clip settings report their default, which is on.
    EXPECT_EQ(has("BH_ENGINE_FPS", "120"), c.text);
    EXPECT_EQ(has("BH_ENGINE_FPS", "monitor"), !c.text);
    EXPECT_EQ(has("TAMBERLUNE_CLIPS", "0"), c.text);
    EXPECT_EQ(read_clip_settings(root).enabled, !c.text);
  }
}

TEST(BootFiles, ListTakesThePathBeforeATab) {
  // The tab and what follows it are dropped, as are the line end and empty lines. The leading
  // space of " c d" belongs to the name, and the last line counts without a line break.
  EXPECT_EQ(boot_file_list("a/b.pak\t123\r\n\n c d\nlast"),
            (std::vector<fs::path>{"a/b.pak", " c d", "last"}));
  // A line that is not UTF-8 names no file.
  EXPECT_EQ(boot_file_list("ok.pak\nCaf\xE9.pak\tx\ncut\xC3\nlast.pak"),
            (std::vector<fs::path>{"ok.pak", "last.pak"}));
  test::TempDir dir;
  // 3 << 20 bytes are 3 MiB. The second path does not exist and must simply be passed over.
  warm_boot_files({dir.write("f", std::string(3 << 20, 'x')), dir / "missing"});  // reads, never fails
}

TEST(BootFiles, AListCutInsideACharacterWarmsNothing) {
  test::TempDir dir;
  // The first line names this real file, so the list would have something to warm if it were not
  // refused as a whole. boot_file_list itself drops just the bad line; the refusal belongs to
  // start_boot_file_warmup.
  const fs::path big = dir.write("engine/big.pak", std::string(1 << 20, 'x'));
  // The final byte 0xC3 begins a two-byte character whose second byte never comes, as when writing
  // the list stops halfway.
  dir.write("engine/storage/bh-boot-files.txt", path_text(big) + "\t1\nC:\\Jogos\\Ca\xC3");
  start_boot_file_warmup(dir / "engine");  // not text: returns at once and starts nothing
}

}  // namespace
}  // namespace tl
