/*
 * Runs the classic play job from start to finish against a scripted Steam and a scripted game,
 * then compares the whole game folder with a snapshot taken beforehand. A test builds a request,
 * which also resets the progress record in the shared work state, starts the job on its own
 * thread, and follows that record under the state's lock. The fake game lives until a quit file
 * appears, so a test can inspect the patched folder while the game runs. Later tests change one
 * condition each: the script, the packs, the registry or a failing file operation.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "core/paths.h"
#include "game/detection.h"
#include "game/packs.h"
#include "launch/classic_launch.h"
#include "launch/play.h"
#include "patcher/backup.h"
#include "patcher/game_io.h"
#include "patchlib/digest.h"
#include "patchlib/pack.h"
#include "patchlib/swf.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/delta_writer.h"
#include "support/env_guard.h"
#include "support/game_fixture.h"
#include "support/platform.h"
#include "support/scaled_clock.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kBuild = "11.00.36258";
constexpr const char* kSteamKey = R"(Software\Valve\Steam)";

// A game folder with an original file, a signed pack that patches it, a fake
// Steam that starts a fake game, and the game's own process name.
class ClassicRoad : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device rd;
    // A random name keeps the running-game check from matching a process of another test run. It
    // reaches the launcher through TAMBERLUNE_GAME_EXE, which replaces the built-in names.
    game_name = "BhTest" + std::to_string(rd() % 1000000) + ".exe";
    env.set("TAMBERLUNE_DATA", (dir / "data").string())
        .set("TAMBERLUNE_CONF", (dir / "launcher.conf").string())
        .set("TAMBERLUNE_GAME_EXE", game_name);
    original = test::game_cws(kBuild, "original");
    game_dir = dir / "game";
    dir.write("game/BrawlhallaAir.swf", original);
    dir.write("game/other.txt", "user file");
    snapshot = tree(game_dir);

    // A real delta: change bytes of the uncompressed file, same length.
    std::string old_fws = *swf_decompress(original);
    wanted = old_fws;
    // XOR with a non-zero value changes every byte it touches: offsets 40, 137, 234 and so on. The
    // length and the first 40 bytes stay as they were.
    for (size_t i = 40; i < wanted.size(); i += 97) wanted[i] = char(wanted[i] ^ 0x5A);
    std::string payload = test::deflate_raw(test::delta_stream(test::diff_blocks(old_fws, wanted)));
    // The source digest covers the compressed file as it lies on disk, but the result digest
    // covers the uncompressed bytes. A check of the patched file must therefore decompress it
    // before hashing.
    Entry e{"steam", kBuild, sha256_hex(original), "snap", sha256_hex(wanted), 0, payload.size()};
    pack = Pack{PackHeader{"teste", {e}}, payload};

    // Fake Steam: records its arguments and starts the fake game.
    fs::create_directories(dir / "steam");
    steam = dir / "steam" / "steam.exe";
    game_exe = dir / "steam" / game_name;
    fs::copy_file(TAMBERLUNE_TEST_HELPER, steam);
    fs::copy_file(TAMBERLUNE_TEST_HELPER, game_exe);
    steam_actions("spawn " + game_exe.string() + "\n");
    std::ofstream(game_exe.string() + ".actions") << "touch " << (dir / "game-started").string() << "\nwaitfile "
                                                   << (dir / "quit").string() << " 30000\n";
    // The value lives in the current user's registry, outside the temporary folder, so TearDown
    // has to delete it by hand.
    write_registry_string(RegistryRoot::CurrentUser, kSteamKey, "SteamExe", steam.string());

    work = make_work_state();
    auto w = lock_work_state(work);
    w->loaded_packs = std::make_shared<const std::vector<Pack>>(std::vector<Pack>{pack});
  }
  void TearDown() override {
    delete_registry_value(RegistryRoot::CurrentUser, kSteamKey, "SteamExe");
    // A test that stopped early may leave its fake game waiting; the quit file lets that process
    // end.
    quit_game();
  }

  void steam_actions(const std::string& text) { std::ofstream(steam.string() + ".actions") << text; }
  // Opening the stream and dropping it creates an empty file. Its existence is the signal, so a
  // loop that plays twice must remove it in between.
  void quit_game() { std::ofstream((dir / "quit").string()); }

  // Maps each relative path to its content. Folders get a marker, so an added or lost empty folder
  // also shows up as a difference.
  static std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
      out[path_text(fs::relative(e.path(), root))] = e.is_regular_file() ? test::read_all(e.path()) : "<dir>";
    return out;
  }

  launch_request request(bool official, std::optional<std::string> variant = "snap") {
    launch_request r;
    r.install = GameInstall{game_dir, std::nullopt, false, false};
    r.server_host = "jogo.teste";
    r.server_port = 23001;
    r.official = official;
    // An official play carries no variant, whatever the caller passed.
    r.variant = official ? std::nullopt : variant;
    // Puts the record back to Working at step 0, so a wait in the next play cannot be satisfied by
    // the end of the one before. The lock is released on return, before start() runs the job.
    auto w = lock_work_state(work);
    w->launch = LaunchProgress{{"a", "b", "c", "d"}, LaunchProgress::Working{}, 0, official};
    return r;
  }

  std::thread start(launch_request r) {
    // The exit callback fails the test: exit_after_game is not set on this path, so the job has no
    // reason to end the process. The context points at the fixture's clock, so the thread must be
    // joined before the fixture goes away.
    PlayContext ctx{work, Repaint(), &clock, [](int) { ADD_FAILURE() << "the process was to go on"; }};
    return std::thread([r = std::move(r), ctx] { play_job(r, ctx); });
  }

  std::optional<LaunchProgress> launch() {
    auto w = lock_work_state(work);
    // Returns a copy, so the caller can examine it without holding the lock the job needs to make
    // progress.
    return w->launch;
  }

  // Waits (real time) until the record reaches the stage.
  template <class Stage>
  bool wait_for_stage() {
    // 3000 looks 5 ms apart give at least 15 s. A stage that comes and goes between two looks is
    // missed, which is why the scripts hold the game open until the test has seen it.
    for (int i = 0; i < 3000; ++i) {
      auto l = launch();
      if (l && std::holds_alternative<Stage>(l->stage)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  test::TempDir dir;
  test::EnvGuard env;
  test::ScaledClock clock;
  std::string game_name, original, wanted;
  fs::path game_dir, steam, game_exe;
  std::map<std::string, std::string> snapshot;
  Pack pack;
  WorkStateRef work;
};

TEST_F(ClassicRoad, PatchesWhileTheGameRunsAndGivesTheOriginalBack) {
  std::thread job = start(request(false));
  ASSERT_TRUE(wait_for_stage<LaunchProgress::GameRunning>());

  // During the run: the patched file, a verified backup, Steam's app id.
  auto fws = swf_decompress(test::read_all(game_dir / "BrawlhallaAir.swf"));
  ASSERT_TRUE(fws);
  // Compares digests of the uncompressed content, since compressing the same content again need
  // not give the same bytes.
  EXPECT_EQ(sha256_hex(*fws), sha256_hex(wanted));
  EXPECT_EQ(test::read_all(game_dir / "steam_appid.txt"), "291550");
  EXPECT_EQ(test::read_all(backup_dir(game_dir) / "BrawlhallaAir.swf"), original);
  EXPECT_EQ(test::read_all(steam.string() + ".calls"), "-applaunch\t291550\t-h\tjogo.teste\t-p\t23001\n");
  // Steps count from zero, so 3 is the last of the four labels set by request(). The official road
  // reaches the game at step 2.
  EXPECT_EQ(launch()->step, 3u);

  quit_game();
  job.join();
  auto end = launch();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->stage, LaunchProgress::Stage(LaunchProgress::Ended{"Jogo fechado. Arquivos originais de volta."}));
  EXPECT_EQ(tree(game_dir), snapshot) << "the folder is not as it was";
  EXPECT_FALSE(fs::exists(backup_dir(game_dir)));
}

// A game folder whose own name is not valid text, and one holding entries so
// named: the road patches, plays and leaves the folder as it found it.
TEST_F(ClassicRoad, NamesThatAreNotTextInAndOfTheGameFolder) {
  for (bool folder_named : {true, false}) {
    SCOPED_TRACE(folder_named ? "the folder's own name" : "entries in the folder");
    // A quit file left by the first round would make the second fake game end at once, perhaps
    // before GameRunning is seen.
    fs::remove(dir / "quit");
    if (folder_named) {
      game_dir = test::make_entry_not_text(dir.path(), "jogo-", "", std::nullopt);
      std::ofstream(game_dir / "BrawlhallaAir.swf", std::ios::binary) << original;
    } else {
      game_dir = dir / "game";
      // The decoy's name begins like the game file's but its content differs, so taking it for the
      // game file would show in the backup or in the final comparison.
      test::make_entry_not_text(game_dir, "BrawlhallaAir", ".swf", "not the game file");
      test::make_entry_not_text(game_dir, "save-", "", std::nullopt);
    }
    // Taken again because the folder, or what it holds, is no longer what SetUp recorded.
    snapshot = tree(game_dir);
    std::thread job = start(request(false));
    ASSERT_TRUE(wait_for_stage<LaunchProgress::GameRunning>());
    EXPECT_EQ(test::read_all(backup_copy_path(game_dir)), original);
    quit_game();
    job.join();
    EXPECT_EQ(launch()->stage,
              LaunchProgress::Stage(LaunchProgress::Ended{"Jogo fechado. Arquivos originais de volta."}));
    EXPECT_EQ(tree(game_dir), snapshot) << "the folder is not as it was";
    EXPECT_FALSE(fs::exists(backup_dir(game_dir)));
    EXPECT_NE(test::read_all(dir / "data" / "launcher.log").find("restaurado " + path_text(game_dir)),
              std::string::npos);
  }
}

TEST_F(ClassicRoad, OfficialModeGivesTheOriginalBackFirst) {
  // Left patched by an earlier run.
  std::string patched = "patched bytes";
  // Builds the patched state directly, backup included. The snapshot still dates from before it,
  // so the last comparison proves that no trace of the patch is left.
  ASSERT_TRUE(write_patched_game_file(game_dir, original, patched, "snap"));
  ASSERT_TRUE(fs::exists(game_dir / "steam_appid.txt"));  // made with the patch, removed with it
  std::thread job = start(request(true));
  ASSERT_TRUE(wait_for_stage<LaunchProgress::GameRunning>());
  EXPECT_EQ(test::read_all(game_dir / "BrawlhallaAir.swf"), original);
  EXPECT_FALSE(fs::exists(game_dir / "steam_appid.txt"));
  EXPECT_EQ(test::read_all(steam.string() + ".calls"), "-applaunch\t291550\n");
  EXPECT_EQ(launch()->step, 2u);
  quit_game();
  job.join();
  EXPECT_EQ(launch()->stage, LaunchProgress::Stage(LaunchProgress::Ended{"Jogo fechado."}));
  EXPECT_EQ(tree(game_dir), snapshot);
}

TEST_F(ClassicRoad, GameAlreadyOpen) {
  ProcessSpec req;
  req.program = game_exe;
  // Without its script the helper takes its orders from the arguments given below.
  fs::remove(game_exe.string() + ".actions");
  req.args = {"waitfile", (dir / "quit").string(), "30000"};
  auto running = start_process(req);
  ASSERT_TRUE(running);
  // Allows about 2 s for the new process to become visible. A job started sooner could miss it and
  // go on to patch the file.
  for (int i = 0; i < 400 && !is_game_running(); ++i) std::this_thread::sleep_for(5ms);
  std::thread job = start(request(false));
  job.join();
  EXPECT_EQ(launch()->stage, LaunchProgress::Stage(LaunchProgress::Failed{kGameAlreadyOpen, false}));
  EXPECT_EQ(tree(game_dir), snapshot);
  // Must come before the wait, which would otherwise sit until the helper gives up by itself.
  quit_game();
  (void)running->wait();
}

TEST_F(ClassicRoad, GameNeverAppearsAndTheOriginalComesBack) {
  // Steam starts and answers but launches nothing, so the job has to give up by its own clock and
  // undo the patch.
  steam_actions("print steam did nothing\n");
  std::thread job = start(request(false));
  job.join();
  EXPECT_EQ(launch()->stage, LaunchProgress::Stage(LaunchProgress::Failed{kGameNeverOpened, false}));
  EXPECT_EQ(tree(game_dir), snapshot);
  EXPECT_FALSE(fs::exists(backup_dir(game_dir)));
}

// The window was closed during the play (exit_after_game): a game that ran
// and ended ends the process; a failed play leaves it running for the window
// to show the failure, and no later play ends it.
TEST_F(ClassicRoad, ClosedWindowEndsTheProcessAfterTheGameButNotAfterAFailure) {
  struct Case {
    const char* name;
    const char* steam;  // the fake Steam's actions
    bool ended;
  };
  // The order matters: the first case relies on the script from SetUp, and the second overwrites
  // it without putting it back.
  const Case cases[] = {
      {"the game ran and ended", nullptr, true},
      {"the game never opened", "print steam did nothing\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.steam) steam_actions(c.steam);
    // Left empty unless the callback runs, which tells "never called" apart from an exit with code
    // 0. The job's thread writes it, so it is read only after the join.
    std::optional<int> ended_with;
    launch_request r = request(false);
    lock_work_state(work)->exit_after_game = true;
    // start() is not used here because its callback treats a request to exit as a test failure.
    std::thread job([&] { play_job(r, PlayContext{work, Repaint(), &clock, [&](int code) { ended_with = code; }}); });
    if (c.ended) {
      EXPECT_TRUE(wait_for_stage<LaunchProgress::GameRunning>());
      quit_game();
    }
    job.join();
    EXPECT_EQ(ended_with.has_value(), c.ended);
    if (c.ended) { EXPECT_EQ(*ended_with, 0); }
    // A failed play clears the flag, so a later play cannot end the process; a finished one leaves
    // it set.
    EXPECT_EQ(lock_work_state(work)->exit_after_game, c.ended);
    fs::remove(dir / "quit");
    fs::remove(dir / "game-started");
  }
}

TEST_F(ClassicRoad, NoFittingPatchSaysWhy) {
  {
    // The inner block gives the lock back before request() and the job take it themselves.
    auto w = lock_work_state(work);
    w->loaded_packs = std::make_shared<const std::vector<Pack>>();
  }
  std::thread job = start(request(false));
  job.join();
  auto end = launch();
  ASSERT_TRUE(end);
  auto* failed = std::get_if<LaunchProgress::Failed>(&end->stage);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->reportable);
  // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(failed->text.rfind("Os patches do Tamberlune ainda não foram baixados.", 0), 0u) << failed->text;
  EXPECT_EQ(tree(game_dir), snapshot);
}

TEST_F(ClassicRoad, WithoutSteamTheGameStartsFromItsFolder) {
  delete_registry_value(RegistryRoot::CurrentUser, kSteamKey, "SteamExe");
  env.set("HOME", (dir / "nohome").string());  // no Steam root either
  env.set("TAMBERLUNE_GAME_EXE", "Brawlhalla.exe");
  fs::path exe = game_dir / "Brawlhalla.exe";
  fs::copy_file(TAMBERLUNE_TEST_HELPER, exe);
  // The game runs for a moment.
  std::ofstream(exe.string() + ".actions") << "sleep 300\n";
  snapshot = tree(game_dir);
  // Confirms the precondition: if a Steam were still found, the play would take the other road and
  // the checks below would prove nothing.
  EXPECT_EQ(steam_program(), std::nullopt);
  std::thread job = start(request(true));
  job.join();
  // A start without arguments is recorded as an empty line, which differs from a missing file,
  // where nothing was started.
  EXPECT_EQ(test::read_all(exe.string() + ".calls"), "\n");  // official: no server arguments
  EXPECT_EQ(launch()->stage, LaunchProgress::Stage(LaunchProgress::Ended{"Jogo fechado."}));
}

TEST(NoPatchMessages, FirstCaseThatApplies) {
  struct Case {
    NoPatchFacts facts;
    const char* starts;
  };
  // Each row turns off the condition that decided an earlier one. The first has all three flags
  // set and still gets the mod message; with only its first flag cleared, the version message
  // wins. The last two rows differ only in the count: 2 means packs were refused, 0 means none
  // were downloaded.
  const Case cases[] = {
      {{true, true, true, 3, "b"}, "Teu BrawlhallaAir.swf já tem outro mod"},
      {{false, true, true, 3, "11.00.1"}, "Essa versão do jogo (11.00.1) ainda não tem patch"},
      {{false, true, false, 0, ""}, "Essa versão do jogo (desconhecida)"},
      {{false, false, true, 3, ""}, "O servidor ainda não publicou patch"},
      {{false, false, false, 2, ""}, "Os patches baixados foram recusados"},
      {{false, false, false, 0, ""}, "Os patches do Tamberlune ainda não foram baixados."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.starts);
    EXPECT_EQ(no_patch_message(c.facts).rfind(c.starts, 0), 0u) << no_patch_message(c.facts);
  }
}

TEST(GameProcessNames, EngineNameCountsOnlyWithoutTheOverride) {
  test::EnvGuard env;
  env.unset("TAMBERLUNE_GAME_EXE");
  EXPECT_EQ(game_process_names(), (std::vector<std::string>{"Brawlhalla.exe", "Tamberlune.exe"}));
  env.set("TAMBERLUNE_GAME_EXE", "Outro.exe");
  // The override replaces both built-in names instead of joining them.
  EXPECT_EQ(game_process_names(), (std::vector<std::string>{"Outro.exe"}));
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// Every file operation of the road, failed in turn: the user always keeps the
// original, in place or restorable from a verified backup.
TEST_F(ClassicRoad, AnyFailedFileOperationLeavesTheOriginalRecoverable) {
  // The fake game now ends by itself, because the runs below are joined at once and nobody creates
  // the quit file.
  std::ofstream(game_exe.string() + ".actions") << "sleep 300\n";
  int ops = 0;
  // Lets every operation through and only counts. The total sets how many positions the loop below
  // has to fail.
  auto count_all = [&](GameFileOp, const fs::path&) -> std::optional<std::error_code> {
    ++ops;
    return std::nullopt;
  };
  set_game_file_fault(count_all);
  start(request(false)).join();
  set_game_file_fault(nullptr);
  // Guards against an empty loop: if the hook were no longer reached, the test would otherwise
  // pass without failing a single operation.
  ASSERT_GT(ops, 5);
  ASSERT_EQ(tree(game_dir), snapshot);

  for (int fail_at = 0; fail_at < ops; ++fail_at) {
    SCOPED_TRACE(fail_at);
    int n = 0;
    set_game_file_fault([&](GameFileOp, const fs::path&) -> std::optional<std::error_code> {
      // Counts from zero and fails exactly one call: with fail_at 2 the first two pass, the third
      // reports a full disk, and later ones work again, so the job's own recovery can succeed.
      if (n++ == fail_at) return std::make_error_code(std::errc::no_space_on_device);
      return std::nullopt;
    });
    start(request(false)).join();
    // Removed before the checks, so the restore below runs without faults, and before n, which the
    // hook holds by reference, goes out of scope.
    set_game_file_fault(nullptr);
    auto end = launch();
    ASSERT_TRUE(end);
    EXPECT_FALSE(launch_in_progress(*end));
    // A file that is not the original is acceptable at this point only if the backup can bring it
    // back.
    if (test::read_all(game_dir / "BrawlhallaAir.swf") != original) {
      // What the next start-up does: the original comes back.
      EXPECT_TRUE(std::holds_alternative<UnpatchDone>(unpatch_game(game_dir, is_known_original)));
    }
    EXPECT_EQ(test::read_all(game_dir / "BrawlhallaAir.swf"), original);
    // Clears what an interrupted run may have left, so the next position starts from the original
    // state.
    fs::remove(game_dir / "steam_appid.txt");
    unpatch_game(game_dir, is_known_original);
  }
}

}  // namespace
}  // namespace tl
