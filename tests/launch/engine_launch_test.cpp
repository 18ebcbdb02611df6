/*
 * Runs the engine launch with a scripted helper as the engine, and judges it by the progress
 * record, the launcher's log, the recorded command lines and the files left behind. EngineRoad
 * lays out a game folder, an engine and a data folder, and sends downloads to a local server. A
 * test first writes the engine's script and sets the Steam, driver and clock members, which the
 * launch reads as it runs. It then launches on its own thread when it must watch the engine live,
 * or directly when the launch ends by itself. Ends are told apart by boot lines, exit codes and
 * time limits.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/paths.h"
#include "engine/launch_setup.h"
#include "game/detection.h"
#include "launch/engine_launch.h"
#include "launch/play.h"
#include "patcher/backup.h"
#include "patchlib/digest.h"
#include "platform/process.h"
#include "support/env_guard.h"
#include "support/local_server.h"
#include "support/platform.h"
#include "support/scaled_clock.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Linux opens folders through xdg-open, which a script on PATH stands in
// for; Windows starts Explorer itself, which is not recorded.
#ifdef _WIN32
constexpr bool kOpenerStandIn = false;
#else
// Tests look at the record of opened folders only where this is true.
constexpr bool kOpenerStandIn = true;
#endif

// Closes the failure texts below that are marked reportable; the others tell the user what to do
// and leave it out.
const std::string kHint =
    "Aperte REPORTAR PROBLEMA pra mandar os logs, ou mande mensagem pro suporte do Tamberlune no Discord.";

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 15s) {
  // The steady clock keeps the limit right even if the system time is changed during the wait.
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look covers a condition that came true during the final sleep, or a thread that was
  // held up past the limit.
  return pred();
}

// Threads of this process named like the clip-audio capture's.
int capture_threads() {
  int n = 0;
  std::error_code ec;
  // With an error code passed in, a system without /proc gives an empty range and so a count of 0.
  // The name read from comm ends in a newline, and its 14 characters fit the 15 that Linux keeps.
  for (const auto& t : fs::directory_iterator("/proc/self/task", ec))
    if (test::read_all(t.path() / "comm") == "clip-audio-rec\n") ++n;
  return n;
}

// A process of this machine whose command line is exactly these words.
bool runs_with_command_line(const std::vector<std::string>& words) {
  std::string want;
  // Linux ends every argument in cmdline with a NUL, the last one included: {"a", "b"} reads as a,
  // NUL, b, NUL. Comparing the whole text rules out a process with further arguments.
  for (const auto& w : words) want += w + '\0';
  std::error_code ec;
  for (const auto& p : fs::directory_iterator("/proc", ec))
    if (test::read_all(p.path() / "cmdline") == want) return true;
  return false;
}

// A game folder, an engine whose program is the scripted test helper, Steam
// as a running stand-in, a local server in place of the codec and DXVK
// hosts, and a desktop whose folder opener records what it was handed.
class EngineRoad : public ::testing::Test {
protected:
  void SetUp() override {
    std::random_device rd;
    game_name = "BhTest" + std::to_string(rd() % 1000000) + ".exe";
    data = dir / "data";
    root = data / "engine";
    logs = root / "logs";
    storage = root / "storage";
    boot = logs / "boot.txt";
    // Both download addresses lead to the local server, so no test depends on the network. The two
    // unset calls drop values the developer's own shell may carry, which would change how a launch
    // behaves.
    env.set("TAMBERLUNE_DATA", data.string())
        .set("TAMBERLUNE_CONF", (dir / "launcher.conf").string())
        .set("TAMBERLUNE_GAME_EXE", game_name)
        .set("TAMBERLUNE_OPENH264_URL", server.url("/openh264-2.7.0-win64.dll.bz2"))
        .set("TAMBERLUNE_DXVK_URL", server.url("/dxvk-2.7.1.tar.gz"))
        .unset("TAMBERLUNE_ENGINE_DRYRUN")
        .unset("GAME_SECS");

    if (kOpenerStandIn) {
      fs::path opener = dir.write("tools/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" +
                                                        (dir / "opened.txt").string() + "\"\n");
      // Without the execute permission, the search along PATH would pass over the script.
      fs::permissions(opener, fs::perms::owner_all);
      const char* path = std::getenv("PATH");
      // Placed first so that it wins over a real xdg-open. The colon is added only when there was
      // a PATH, as an empty entry would stand for the current folder.
      env.set("PATH", (dir / "tools").string() + (path ? std::string(":") + path : std::string()));
    }

    game_dir = dir / "game";
    dir.write("game/BrawlhallaAir.swf", "the original game file");
    bin = dir / "engine" / "bin";
    fs::create_directories(bin);
    // Only hl.exe is laid down. Tamberlune.exe has to come from the launch itself, so its absence
    // later shows that a launch stopped before preparing anything.
    fs::copy_file(TAMBERLUNE_TEST_HELPER, bin / "hl.exe");
    dir.write("engine/bin/game-dx11.hl", "engine code");
    // The version is the digest of the game file just written, so the engine fits it. Tests of a
    // mismatch replace this value and leave the file alone.
    engine = EngineInstall{bin, root, *sha256_file(game_dir / "BrawlhallaAir.swf"), false};
    work = make_work_state();
  }

  // Lets an engine that is still waiting for the quit file end when a test stopped early.
  void TearDown() override { quit(); }

  // The engine's script, one action a line; read by every start, DirectX 11
  // (from bin) and Vulkan (from its mirror of bin).
  void engine_does(const std::vector<std::string>& actions) {
    // Every script first records the process id, which engine_alive() needs. Each call replaces
    // the previous script whole.
    std::string text = "pid " + (dir / "engine.pid").string() + "\n";
    for (const auto& a : actions) text += a + "\n";
    std::ofstream((bin / "Tamberlune.exe.actions").string(), std::ios::binary) << text;
  }
  std::string append_boot(std::string_view line) const { return "append " + boot.string() + " " + std::string(line); }
  std::string wait_for_quit() const { return "waitfile " + (dir / "quit").string() + " 30000"; }
  void quit() { std::ofstream((dir / "quit").string()); }
  // The last engine started is still a process of this machine.
  bool engine_alive() const {
    // A process that has ended but was not yet waited for still has its /proc entry, so false
    // means the launcher has also collected it. An empty pid file means no engine has started.
    std::string pid = test::read_all(dir / "engine.pid");
    return !pid.empty() && fs::exists("/proc/" + pid);
  }

  void place_dxvk() {
    // With both libraries already in the data folder, a Vulkan launch needs no download. A test
    // that wants the download to be tried leaves this call out.
    dir.write("data/dxvk/2.7.1/d3d11.dll", "d3d11");
    dir.write("data/dxvk/2.7.1/dxgi.dll", "dxgi");
  }

  launch_request request(bool dx11 = true) {
    launch_request r;
    r.install = GameInstall{game_dir, std::nullopt, false, false};
    r.server_host = "jogo.teste";
    r.server_port = 23001;
    r.engine = engine;
    r.dx11 = dx11;
    // Resets the record for each play. The three labels make step 2 the last one, the stage at
    // which the engine is opened.
    auto w = lock_work_state(work);
    w->launch = LaunchProgress{{"Conferindo o jogo e a Steam", "Preparando a engine", "Abrindo a engine"},
                               LaunchProgress::Working{},
                               0,
                               false};
    return r;
  }

  EngineLaunchSystem system() {
    // The first two answers are read from the fixture when asked, so a test can change them
    // between launches. The last is the launcher program, which a dry run starts in place of the
    // engine.
    return {[this] { return steam_running; }, [this] { return vulkan_driver; }, [] { return true; },
            [] { return fs::path(TAMBERLUNE_EXE); }};
  }

  // Blocks until the launch is over. The clock is picked here, so clock_in_use must be set
  // beforehand, and the empty callback means that no play here may ask to end the process.
  void run(launch_request r) { launch_engine_with(PlayContext{work, Repaint(), clock_in_use, {}}, r, system()); }
  std::thread start(launch_request r) {
    return std::thread([this, r = std::move(r)] { run(r); });
  }

  std::optional<LaunchProgress> launch() {
    auto w = lock_work_state(work);
    return w->launch;
  }
  LaunchProgress::Stage stage() {
    auto l = launch();
    // A missing record reads as the variant's first alternative. A test that expects no record
    // must look at the optional itself.
    return l ? l->stage : LaunchProgress::Stage{};
  }
  template <class Stage>
  bool wait_for_stage() {
    return eventually([&] { return std::holds_alternative<Stage>(stage()); });
  }
  std::optional<std::string> notice() {
    auto w = lock_work_state(work);
    return w->notice;
  }
  std::optional<bool> renderer_used() {
    auto w = lock_work_state(work);
    return w->renderer_used;
  }

  std::string log() const { return test::read_all(data / "launcher.log"); }
  std::size_t log_count(std::string_view part) const {
    std::string text = log();
    std::size_t n = 0;
    // Moves on by one character, so overlapping matches count too: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  std::string calls(const fs::path& run_folder) const { return test::read_all(run_folder / "Tamberlune.exe.calls"); }
  std::string opened() const { return test::read_all(dir / "opened.txt"); }
  // The folder opener is not waited for: give it a moment before saying it never ran.
  bool logs_opened(std::chrono::milliseconds limit = 3s) const {
    // The whole record must be this single line, so opening the folder twice, or opening another
    // one, also fails.
    return eventually([&] { return opened() == logs.string() + "\n"; }, limit);
  }

  test::TempDir dir;
  test::EnvGuard env;
  test::LocalServer server;
  test::ScaledClock clock;
  test::ScaledClock fast_clock{1000};
  Clock* clock_in_use = &clock;
  std::string game_name;
  fs::path data, root, logs, storage, boot, game_dir, bin;
  EngineInstall engine;
  WorkStateRef work;
  bool vulkan_driver = false;
  bool steam_running = true;
};

TEST_F(EngineRoad, DryRunWritesWhatWouldStartAndRunsTheLauncherInstead) {
  // No Steam, a game file the engine was not made for: a dry run goes on.
  env.set("TAMBERLUNE_ENGINE_DRYRUN", "").set("GAME_SECS", "1");
  // Has the length of a SHA-256 in hex but matches no game file here, so a normal launch would be
  // refused.
  engine.version = std::string(64, 'e');
  // Asks for the PC's sound in clips; this is what makes the capture thread below appear.
  dir.write("data/engine/storage/clip-audio/live.json", R"({"audio":"pc"})");
  std::thread job = start(request());

  ASSERT_TRUE(wait_for_stage<LaunchProgress::GameRunning>()) << log();
  const bool have_proc = fs::exists("/proc/self/task");
  if (have_proc) {
    EXPECT_TRUE(eventually([] { return capture_threads() == 1; })) << "the capture runs with the engine";
    EXPECT_TRUE(eventually([] { return runs_with_command_line({TAMBERLUNE_EXE, "--dry-sleep", "1"}); }, 500ms));
  }
  // The capture opened the PC's sound, or said why it could not (no sound server).
  EXPECT_TRUE(eventually([&] {
    // Either line will do, because a test machine may have no sound server. The sum waits for
    // whichever comes.
    return log_count("som dos clipes: gravando pc (") + log_count("som dos clipes: pc não abriu: ") > 0;
  })) << log();
  job.join();

  EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Ended{"Engine fechada."}));
  if (have_proc) {
    EXPECT_TRUE(eventually([] { return capture_threads() == 0; }, 3s)) << "stopped with the engine";
  }

  // Every argument and environment pair of the real start, in order.
  EngineLaunchOptions o;
  o.server_host = "jogo.teste";
  o.server_port = 23001;
  // The expected text is built from the same function that prepares a real start, so it follows
  // any change to the arguments or the environment.
  auto cmd = prepare_engine_launch(engine, game_dir, o);
  ASSERT_TRUE(cmd);
  std::string want = "cwd=" + cmd->working_folder.string() + "\nprogram=" + cmd->program.string() + "\n";
  for (const auto& a : cmd->args) want += "arg=" + a + "\n";
  for (const auto& [name, value] : cmd->env) want += "env " + name + "=" + value + "\n";
  EXPECT_EQ(test::read_all(logs / "launch-dryrun.txt"), want);
  // Checked against a fixed value, since the comparison above takes its expectation from the code
  // under test.
  EXPECT_EQ(cmd->args.front(), (bin / "game-dx11.hl").string());
  EXPECT_EQ(calls(bin), "") << "the engine itself never starts in a dry run";
  EXPECT_EQ(log_count("engine fechou: Some(0)"), 1u) << log();
  EXPECT_EQ(log_count("; os clipes ficam marcados e viram vídeo depois"), 1u) << log();
}

TEST_F(EngineRoad, DirectX11ToTheMenuAndBack) {
  // Left by an earlier run. The launch has to move it aside before the new engine appends its own
  // lines, or old and new boot lines would be read together.
  dir.write("data/engine/logs/boot.txt", "the last run\n");
  // Waiting after the menu line keeps the engine alive until the test has seen GameRunning.
  engine_does({"print console words", append_boot("boot: first frame"), append_boot("boot: main menu reached"),
               wait_for_quit(), "exit 0"});
  std::thread job = start(request());

  ASSERT_TRUE(wait_for_stage<LaunchProgress::GameRunning>()) << log();
  EXPECT_EQ(launch()->step, 2u);
  EXPECT_EQ(launch()->steps[1], "Preparando a engine");
  quit();
  job.join();

  EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Ended{"Engine fechada."}));
  EXPECT_EQ(calls(bin), (bin / "game-dx11.hl").string() + "\t-h\tjogo.teste\t-p\t23001\n");
  EXPECT_EQ(test::read_all(logs / "console.txt"), "console words\n");
  EXPECT_EQ(test::read_all(logs / "boot.prev.txt"), "the last run\n");
  // The log quotes each argument, escaping backslashes (Windows paths have them).
  std::string hl = (bin / "game-dx11.hl").string();
  // Doubles each backslash in place. In C:\a the one at index 2 gets a twin, and the search goes
  // on from index 4, past both; going on from index 3 would find the twin and never finish. A path
  // without backslashes stays as it is.
  for (std::size_t at = hl.find('\\'); at != std::string::npos; at = hl.find('\\', at + 2)) hl.insert(at, 1, '\\');
  EXPECT_EQ(log_count("engine aberta (DirectX 11): " + (bin / "Tamberlune.exe").string() + " [\"" + hl +
                      "\", \"-h\", \"jogo.teste\", \"-p\", \"23001\"]"),
            1u)
      << log();
  EXPECT_EQ(log_count("engine fechou: Some(0)"), 1u) << log();
  EXPECT_FALSE(fs::exists(logs / "boot-erro.txt"));
  if (kOpenerStandIn) {
    EXPECT_FALSE(logs_opened(500ms));
  }
  // Empty because the renderer asked for is the one that ran, which leaves nothing for the window
  // to save.
  EXPECT_EQ(renderer_used(), std::nullopt);
  EXPECT_EQ(notice(), std::nullopt);
}

// An engine.json nested far deeper than any real one (another tool or a
// broken disk wrote it) reads as one that does not parse: the renderer is
// written over it, and the next play is no different.
TEST_F(EngineRoad, ADeeplyNestedEngineJsonIsReplacedEveryPlayEnds) {
  // A parser that recurses once per bracket without a depth limit could run out of stack here and
  // take the launcher down with it.
  dir.write("data/engine/storage/engine.json",
            "{\"renderer\":\"vulkan\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
  engine_does({append_boot("boot: first frame"), append_boot("boot: main menu reached"), wait_for_quit(), "exit 0"});
  for (int play = 1; play <= 2; ++play) {
    SCOPED_TRACE(play);
    // Otherwise the second engine would find the first play's quit file and leave at once.
    fs::remove(dir / "quit");
    std::thread job = start(request());
    ASSERT_TRUE(wait_for_stage<LaunchProgress::GameRunning>()) << log();
    quit();
    job.join();
    EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Ended{"Engine fechada."}));
    // The exact text shows that the file was replaced, not edited: the nested member is gone as
    // well.
    EXPECT_EQ(test::read_all(storage / "engine.json"), "{\n  \"renderer\": \"dx11\"\n}");
  }
}

TEST_F(EngineRoad, RefusesWhatCannotWork) {
  // The message shows the first 12 digits of each digest: twelve times e from the version set in
  // the last case, and the real digest of the file in the folder.
  const std::string mismatch =
      "Esta engine foi feita pra outra versão do arquivo do jogo (precisa do original eeeeeeeeeeee…, o teu é " +
      sha256_file(game_dir / "BrawlhallaAir.swf")->substr(0, 12) +
      "…). Se a Steam atualizou o jogo, a engine precisa ser refeita. Se o jogo tem outro mod, desfaça antes.";
  struct Case {
    const char* name;
    std::function<void(launch_request&)> arrange;
    LaunchProgress::Stage want;
  };
  // Lives outside the table so that the case which starts a game can hand it to the loop, which
  // must end it before the next case checks for a running game.
  std::unique_ptr<Process> game;
  const Case cases[] = {
      {"Ubisoft Connect", [](launch_request& r) { r.install.is_ubisoft = true; },
       LaunchProgress::Failed{"A engine nova entra pela Steam. Escolha a versão da Steam do jogo.", false}},
      {"Steam closed", [&](launch_request&) { steam_running = false; },
       LaunchProgress::Failed{"Abra a Steam e entre na sua conta antes de jogar com a engine nova.", false}},
      {"the game is open",
       [&](launch_request&) {
         fs::copy_file(TAMBERLUNE_TEST_HELPER, dir / game_name, fs::copy_options::overwrite_existing);
         ProcessSpec req;
         req.program = dir / game_name;
         req.args = {"waitfile", (dir / "quit").string(), "30000"};
         game = std::make_unique<Process>(std::move(*start_process(req)));
         // A failed assertion in here leaves only this lambda; the loop goes on and the stage
         // check reports the rest.
         ASSERT_TRUE(eventually([] { return is_game_running(); }));
       },
       LaunchProgress::Failed{"O jogo já está aberto. Feche ele e clique em JOGAR de novo.", false}},
      {"another game file",
       [&](launch_request& r) {
                r.engine->version = std::string(64, 'e');
       },
       LaunchProgress::Failed{mismatch, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One case turns Steam off, so every round starts with it on again.
    steam_running = true;
    launch_request r = request();
    c.arrange(r);
    run(r);
    EXPECT_EQ(stage(), c.want);
    if (game) {
      quit();
      (void)game->wait();
      game.reset();
    }
  }
  EXPECT_EQ(calls(bin), "") << "no engine was started";
  EXPECT_FALSE(fs::exists(bin / "Tamberlune.exe"));
}

TEST_F(EngineRoad, AGameFileItDoesNotKnowGoesToTheUser) {
  const std::string original = test::read_all(game_dir / "BrawlhallaAir.swf");
  // Creates a real backup and a patched state first. The write below then makes a file that is
  // neither the original nor the patch.
  ASSERT_TRUE(write_patched_game_file(game_dir, original, "patched", "snap"));
  dir.write("game/BrawlhallaAir.swf", "changed by another tool");
  run(request());
  auto w = lock_work_state(work);
  // This is no failure: the record is cleared, and the open question goes to the window through
  // classic_launch, with the digest of the file as it was found.
  EXPECT_EQ(w->launch, std::nullopt);
  ASSERT_TRUE(w->classic_launch);
  EXPECT_EQ(w->classic_launch->install.folder, game_dir);
  EXPECT_EQ(w->classic_launch->sha256, sha256_hex("changed by another tool"));
  EXPECT_EQ(test::read_all(game_dir / "BrawlhallaAir.swf"), "changed by another tool");
}

TEST_F(EngineRoad, AnEngineErrorKeepsItsLogsAndShowsThem) {
  // Exits with an error before any first frame line, which selects the message about closing
  // before the window opened.
  engine_does({"print loading", append_boot("boot: loading"), "exit 3"});
  run(request());
  EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Failed{
                         "A engine fechou antes de abrir a janela (código 3): driver de vídeo ou Visual C++ 2013. "
                         "Atualize os dois e tente de novo. " +
                             kHint,
                         true}));
  // The error copies have names of their own, so they outlive the next launch, which starts a
  // fresh boot.txt.
  EXPECT_EQ(test::read_all(logs / "boot-erro.txt"), "boot: loading\n");
  EXPECT_EQ(test::read_all(logs / "console-erro.txt"), "loading\n");
  EXPECT_EQ(log_count("engine: logs do erro em boot-erro.txt / console-erro.txt (" + logs.string() + ")"), 1u);
  EXPECT_EQ(log_count("engine fechou: Some(3)"), 1u);
  if (kOpenerStandIn) {
    EXPECT_TRUE(logs_opened()) << opened();
  }
}

TEST_F(EngineRoad, TheWatchEndsAnEngineThatCannotGetIn) {
  struct Case {
    const char* name;
    std::string boot_line;
    LaunchFailure want;
    bool opens_logs;
  };
  // The first two rows are recognised by the text of a boot line. The third gives no sign of
  // trouble, so only the time limit on the fixture's clock can end it.
  const Case cases[] = {
      {"Steam extension", "extension VirizUzi: could not load",
       {"A engine não conseguiu usar a Steam deste PC e foi fechada antes de entrar (sem a Steam o servidor não "
        "reconhece a tua conta). Deixe a Steam aberta e logada e tente de novo; se continuar, mande o boot.txt (abri "
        "a pasta) no Discord. Enquanto isso, jogue no Normal.",
        false},
       true},
      {"Steam-related error report", "uncaught in GameApp.main: steam_api64.dll gave no user",
       {"A engine não conseguiu entrar pela Steam e foi fechada. Abra a Steam, entre na sua conta e tente de novo.",
        false},
       false},
      {"no first frame in 90 s", "boot: loading",
       {"A engine não chegou no menu e foi fechada. Abra a Steam e tente de novo.", false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "opened.txt");
    // Nobody creates the quit file in this test, so the engine goes away only if the launcher ends
    // it.
    engine_does({append_boot(c.boot_line), wait_for_quit(), "exit 0"});
    run(request());  // returns only once the engine is gone
    EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Failed{c.want.text, c.want.reportable}));
    // The log grows over all rows, but each verdict has its own text, so one match per row still
    // holds.
    EXPECT_EQ(log_count("engine: parada pelo launcher: " + c.want.text), 1u) << log();
    if (fs::exists("/proc/self")) {
      EXPECT_FALSE(engine_alive());
    }
    if (kOpenerStandIn) {
      // A folder that should open is found as soon as it is recorded. For one that should not, the
      // whole limit has to pass, so it is kept short.
      EXPECT_EQ(logs_opened(c.opens_logs ? 3s : 500ms), c.opens_logs) << opened();
    }
  }
  EXPECT_EQ(log_count("engine fechou:"), 0u) << "the verdict is the launcher's";
}

TEST_F(EngineRoad, AnOtherErrorReportLeavesTheEngineRunning) {
  // Lets the watch run past its limits without making the test wait that long.
  clock_in_use = &fast_clock;
  engine_does({append_boot("uncaught in GameApp.main: Null access"), wait_for_quit(), "exit 0"});
  std::thread job = start(request());
  // Ten minutes of watch time, far past both limits.
  ASSERT_TRUE(eventually([&] { return fast_clock.now().time_since_epoch() > 600s; }, 60s));
  // No first frame or menu line was written, so the record never moves on to GameRunning, yet the
  // engine is left alone.
  EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::WaitingForGame{}));
  if (fs::exists("/proc/self")) {
    EXPECT_TRUE(engine_alive());
  }
  quit();
  job.join();
  EXPECT_EQ(log_count("engine: erro no boot (não é a Steam; deixando a engine seguir): uncaught in GameApp.main: "
                      "Null access"),
            1u)
      << log();
  // The end counts as a normal one: the exit code is 0 and the launcher did not stop the engine
  // itself.
  EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Ended{"Engine fechada."}));
}

TEST_F(EngineRoad, VulkanThatDrewAndThenFailedDoesNotFallBack) {
  vulkan_driver = true;
  place_dxvk();
  // The first frame line decides this case. From then on Vulkan counts as opened, so an error exit
  // is reported and not retried with DirectX 11.
  engine_does({append_boot("boot: first frame"), "exit 5"});
  run(request(false));
  EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Failed{
                         "A engine fechou com erro (código 5) depois de abrir. " + kHint, true}));
  // The Vulkan engine gets the same arguments, down to the game-dx11.hl from bin. What differs is
  // the folder its program starts from.
  EXPECT_EQ(calls(root / "bin-vulkan"), (bin / "game-dx11.hl").string() + "\t-h\tjogo.teste\t-p\t23001\n")
      << "one Vulkan start only";
  EXPECT_EQ(calls(bin), "") << "no DirectX 11 start after it";
  EXPECT_EQ(notice(), std::nullopt);
  EXPECT_EQ(log_count("engine aberta (Vulkan): " + (root / "bin-vulkan" / "Tamberlune.exe").string()), 1u) << log();
}

TEST_F(EngineRoad, NeitherRendererStarts) {
  vulkan_driver = true;
  place_dxvk();
  // The exit code is 0, so the failure is known only from the boot line. Both starts read this
  // script, which makes DirectX 11 fail in the same way after Vulkan.
  engine_does({append_boot("boot: renderer failed"), "write " + (bin / "crash-stack.txt").string() + " trace",
               "exit 0"});
  run(request(false));
  EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Failed{
                         "A placa de vídeo não abriu a engine (nem Vulkan nem DirectX 11). Atualize o driver de vídeo "
                         "e tente de novo, ou jogue no Normal.",
                         false}));
  const std::string args = (bin / "game-dx11.hl").string() + "\t-h\tjogo.teste\t-p\t23001\n";
  EXPECT_EQ(calls(root / "bin-vulkan"), args);
  EXPECT_EQ(calls(bin), args) << "one DirectX 11 start after it, and no third";
  EXPECT_EQ(notice(), std::nullopt) << "no word of a DirectX 11 engine that never opened";
  // True stands for DirectX 11, the last renderer tried, and it is set even though that start
  // failed too.
  EXPECT_EQ(renderer_used(), true);
  EXPECT_EQ(log_count("engine: Vulkan não abriu (a placa de vídeo ou o driver não aceitou o Vulkan; o DXVK precisa "
                      "de Vulkan 1.3); de novo com DirectX 11"),
            1u);
  // The trace was moved out of bin and into the logs, so a later run cannot take it for its own.
  EXPECT_EQ(test::read_all(logs / "crash-stack.txt"), "trace");
  EXPECT_FALSE(fs::exists(bin / "crash-stack.txt"));
}

TEST_F(EngineRoad, VulkanToTheMenuAndTheEngineSwitchedToDirectX11) {
  vulkan_driver = true;
  place_dxvk();
  // The first line imitates what DXVK logs, from which the launcher takes the version. The write
  // to engine.json plays an engine whose user changed the renderer from inside.
  engine_does({"append " + (logs / "hl_dxgi.log").string() + " info:  DXVK: v2.7.1",
               append_boot("boot: first frame"), append_boot("boot: main menu reached"),
               "write " + (storage / "engine.json").string() + R"( {"renderer": "dx11"})", wait_for_quit(), "exit 0"});
  std::thread job = start(request(false));
  ASSERT_TRUE(wait_for_stage<LaunchProgress::GameRunning>()) << log();
  quit();
  job.join();
  EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Ended{"Engine fechada."}));
  EXPECT_EQ(log_count("engine: DXVK v2.7.1 carregado (modo Vulkan)"), 1u) << log();
  // Read from the engine's own settings after a Vulkan run that worked. There was no fall-back, so
  // no notice is given.
  EXPECT_EQ(renderer_used(), true) << "the window saves DirectX 11";
  EXPECT_EQ(notice(), std::nullopt);
}

// Names that are not valid text in the engine's bin folder, in clip-audio and
// as the game folder's own name, and a
// list of boot files cut inside a character: the Vulkan road runs to the menu
// and back, mirrors what it can and prunes past what is not its own.
TEST_F(EngineRoad, NamesThatAreNotTextAndACutBootList) {
  vulkan_driver = true;
  place_dxvk();
  game_dir = test::make_entry_not_text(dir.path(), "jogo-", "", std::nullopt);
  // Same content as the file from SetUp, so the engine's version still fits this other folder.
  std::ofstream(game_dir / "BrawlhallaAir.swf", std::ios::binary) << "the original game file";
  const fs::path odd = test::make_entry_not_text(bin, "extra-", ".dll", "lib");
  const fs::path old_take = dir.write("data/engine/storage/clip-audio/pc-1000.wav", "old");
  // Two hours old, which makes it due for pruning. The take with the unreadable name must neither
  // be deleted nor stop the pruning.
  test::set_write_time(old_take, fs::file_time_type::clock::now() - 2h);
  const fs::path odd_take = test::make_entry_not_text(storage / "clip-audio", "pc-2000", ".wav", "x");
  // The last path ends in the first byte of a two-byte UTF-8 character, as if the write had been
  // cut off there.
  dir.write("data/engine/storage/bh-boot-files.txt", path_text(bin / "hl.exe") + "\t1\nC:\\Jogos\\Ca\xC3");
  engine_does({append_boot("boot: first frame"), append_boot("boot: main menu reached"), wait_for_quit(), "exit 0"});
  std::thread job = start(request(false));
  ASSERT_TRUE(wait_for_stage<LaunchProgress::GameRunning>()) << log();
  quit();
  job.join();

  EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Ended{"Engine fechada."})) << log();
  EXPECT_NE(calls(root / "bin-vulkan"), "") << "started with Vulkan";
  EXPECT_EQ(notice(), std::nullopt) << "no fall-back to DirectX 11";
  // True only if both paths lead to the same file, so the mirror must link to it; a copy with
  // equal bytes would fail.
  EXPECT_TRUE(fs::equivalent(root / "bin-vulkan" / odd.filename(), odd));
  EXPECT_FALSE(fs::exists(old_take));
  EXPECT_TRUE(fs::exists(odd_take));
}

TEST_F(EngineRoad, FallsBackBeforeTheStart) {
  engine_does({append_boot("boot: main menu reached"), wait_for_quit(), "exit 0"});
  struct Case {
    const char* name;
    bool driver;
    std::string reason;
    std::size_t dxvk_requests;
  };
  // Without a driver the launch gives up before asking for DXVK, hence 0 requests. With one it
  // asks once, gets nothing usable and does not try again.
  const Case cases[] = {
      {"no Vulkan driver", false, "este PC não tem driver Vulkan; atualize o driver de vídeo", 0},
      {"DXVK cannot be fetched", true, "não deu pra baixar o DXVK", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vulkan_driver = c.driver;
    server.clear_requests();
    // The helper adds a line at every start, so the old record goes first; otherwise the last
    // check could pass on the previous round's start.
    fs::remove(bin / "Tamberlune.exe.calls");
    {
      // The block frees the lock before request() takes it, and clears the previous round's
      // results so they cannot pass for new ones.
      auto w = lock_work_state(work);
      w->notice.reset();
      w->renderer_used.reset();
    }
    fs::remove(dir / "quit");
    std::thread job = start(request(false));
    ASSERT_TRUE(wait_for_stage<LaunchProgress::GameRunning>()) << log();
    quit();
    job.join();
    EXPECT_EQ(stage(), LaunchProgress::Stage(LaunchProgress::Ended{"Engine fechada."}));
    // The notice waits until the DirectX 11 engine is in. When both renderers fail, none is given.
    ASSERT_TRUE(notice()) << "told once the DirectX 11 engine is in";
    EXPECT_EQ(notice()->rfind("O Vulkan não abriu (" + c.reason, 0), 0u) << *notice();
    EXPECT_TRUE(notice()->ends_with("). A engine abriu com DirectX 11."));
    EXPECT_EQ(renderer_used(), true);
    EXPECT_EQ(server.count("/dxvk-2.7.1.tar.gz"), c.dxvk_requests);
    EXPECT_EQ(launch()->steps[2], "Abrindo a engine");
    EXPECT_NE(calls(bin), "") << "started with DirectX 11";
    // Both reasons are found before the mirror folder is made, so nothing of the Vulkan attempt
    // remains.
    EXPECT_FALSE(fs::exists(root / "bin-vulkan"));
  }
}

}  // namespace
}  // namespace tl
