// The update job's check, hand-over and self-update against a local server.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <patchlib/digest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "net/download.h"
#include "support/game_fixture.h"
#include "support/temp_dir.h"
#include "update_fixture.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::kBetaPath;
using test::kStablePath;

// Differs from the bytes of every new launcher used below, so reading the executable's path shows
// which of the two is there.
const std::string kOldLauncher = "the running launcher";

class UpdateJob : public test::UpdateTest {};

TEST_F(UpdateJob, UnreachableManifestEndsUnavailable) {
  https.reply(kStablePath, 404, "");
  {
    auto w = lock_work_state(work);
    w->loaded_packs = std::make_shared<const std::vector<Pack>>();
  }
  run();
  EXPECT_TRUE(status_as<UpdateStatus::Unavailable>());
  EXPECT_EQ(log_count_starting("manifesto "), 1u);
  EXPECT_TRUE(log_has(fmt::format("manifesto {}: {}: status HTTP 404", https.url(kStablePath),
                                  https.url(kStablePath))))
      << log();
  // Nothing else ran: the start-up job clears packs_updating.
  auto w = lock_work_state(work);
  EXPECT_TRUE(w->packs_updating);
  EXPECT_FALSE(fs::exists(data / "packs"));
}

TEST_F(UpdateJob, BetaFallsBackToStableAndResolvesAgainstIt) {
  set_setting(settings, "beta", "1");
  https.reply(kBetaPath, 404, "");
  const std::string pack = test::pack_bytes({test::pack_entry("steam", "11.00.1", std::string(64, 'a'))});
  Manifest m;
  // The path is relative and the file is served only beside the stable manifest. Resolving it
  // against the beta address would ask for another path and leave the count below at 0.
  m.packs = {PackRef{"packs/one.tlp", sha256_hex(pack)}};
  serve(m);
  serve_file("packs/one.tlp", pack);
  run();
  EXPECT_EQ(log_count_starting("manifesto " + https.url(kBetaPath) + ": "), 1u) << log();
  EXPECT_TRUE(log_has(fmt::format("canal beta indisponível; usando o estável ({})", https.url(kStablePath))));
  // The dash stands where the offered version would be, as this manifest has no launcher entry.
  EXPECT_TRUE(log_has("manifesto ok: launcher - (este é 1.0.18), 1 pacote(s)"));
  EXPECT_EQ(served("packs/one.tlp"), 1u);
  // A pack is stored under the first 16 hex digits of its SHA-256, not under the name in the
  // manifest.
  EXPECT_EQ(test::read_all(data / "packs" / (sha256_hex(pack).substr(0, 16) + ".tlp")), pack);
  EXPECT_TRUE(status_as<UpdateStatus::UpToDate>());
}

TEST_F(UpdateJob, HandsOverNotesAndGameServer) {
  struct Case {
    const char* name;
    std::optional<Server> server;
    bool with_notes;
    std::optional<GameServer> want_server;  // from an earlier value {"earlier", 1}
  };
  const Case cases[] = {
      {"complete entry", Server{"game.example", 23005, ""}, true, GameServer{"game.example", 23005}},
      {"port 0 keeps the earlier one", Server{"game.example", 0, ""}, false, GameServer{"earlier", 1}},
      {"empty host keeps the earlier one", Server{"", 23005, ""}, false, GameServer{"earlier", 1}},
      {"no entry keeps the earlier one", std::nullopt, false, GameServer{"earlier", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, so nothing handed over by the case before can pass for a
    // result. It starts with release 1.0.0 in the changelog and an empty upcoming list.
    work = make_work_state({Release{.version = "1.0.0"}}, {});
    {
      auto w = lock_work_state(work);
      w->game_server = GameServer{"earlier", 1};
    }
    Manifest m;
    m.server = c.server;
    if (c.with_notes) {
      m.changelog = {Release{.version = "1.0.19", .title = "notes"}};
      m.upcoming = {Release{.version = "1.1", .title = "soon"}};
    }
    serve(m);
    run();
    auto w = lock_work_state(work);
    EXPECT_EQ(w->game_server, c.want_server);
    // A manifest without notes leaves the earlier changelog in place: 1.0.0 is still at the front,
    // where the complete entry puts 1.0.19.
    EXPECT_EQ(w->changelog_list->front().version, c.with_notes ? "1.0.19" : "1.0.0");
    EXPECT_EQ(w->upcoming_list->empty(), !c.with_notes);
  }
}

TEST_F(UpdateJob, NoSelfUpdateForTheSameOrAnOlderVersion) {
  // The running launcher is 1.0.18, so these are the same version, an older one, and one with
  // fewer parts that also counts as older.
  for (const char* offered : {"1.0.18", "1.0.17", "1.0"}) {
    SCOPED_TRACE(offered);
    Manifest m;
    m.launcher = LauncherRelease{offered, "launcher.exe", std::string(64, 'a'), "", ""};
    serve(m);
    // The fixture turns this off. Left off, the job would skip the download whatever the version,
    // and the test would prove nothing about the comparison.
    hooks.replaces_executable = true;
    run();
    EXPECT_EQ(served("launcher.exe"), 0u);
    EXPECT_TRUE(status_as<UpdateStatus::UpToDate>());
    auto w = lock_work_state(work);
    EXPECT_FALSE(w->offered_version);
  }
}

// The Windows build's self-update, with the executable, the process start and
// the process end replaced; the new launcher is the test helper itself.
class SelfUpdate : public test::UpdateTest {
protected:
  SelfUpdate() {
    hooks.replaces_executable = true;
    // The second argument limits the read to 1 GiB, and value() throws if the helper cannot be
    // read, which fails the test before the job runs.
    new_launcher = read_file(TAMBERLUNE_TEST_HELPER, 1u << 30).value();
    data.write("bin/tamberlune.exe", kOldLauncher);
    fs::permissions(exe, fs::perms::owner_all, fs::perm_options::add);
    offer(sha256_hex(new_launcher));
    serve_file("tamberlune-1.0.19.exe", new_launcher);
  }
  // The manifest also names a pack that is never served. Its download cannot succeed, but the
  // request is counted, so served("packs/p.tlp") tells whether the job went on to the packs after
  // the launcher.
  void offer(const std::string& sha, const std::string& url = "tamberlune-1.0.19.exe") {
    Manifest m;
    m.launcher = LauncherRelease{"1.0.19", url, sha, "linux.bin", std::string(64, 'c')};
    m.packs = {PackRef{"packs/p.tlp", std::string(64, 'd')}};
    serve(m);
  }
  void expect_exe_unchanged() {
    EXPECT_EQ(test::read_all(exe), kOldLauncher);
    // A refused or broken download has to remove its partial file as well as leave the executable
    // alone.
    EXPECT_FALSE(fs::exists(data / "bin" / "tamberlune.part"));
  }
  std::string new_launcher;
};

TEST_F(SelfUpdate, SwapsThroughNewAndOldAndRestartsWithTheVersion) {
  const fs::path out = data / "restarted.txt";
  // These are commands to the helper: it prints the named variable with its value, then the last
  // argument. The blank in that argument shows that it arrives as one piece.
  hooks.arguments = [] { return std::vector<std::string>{"env", "TAMBERLUNE_UPDATED_TO", "print", "--second arg"}; };
  hooks.start = [&](const ProcessSpec& req) -> Status {
    started = req;
    // Changes go to a copy, so started keeps the request just as the job made it for the checks
    // below.
    ProcessSpec run = req;  // the new launcher, run for real, its output kept
    run.out = StreamTarget::to_file(out);
    run.console = ConsoleMode::Shared;
    auto p = start_process(run);
    if (!p) return fail(p.error());
    // Waiting here means the output file is complete before the test reads it. A failed wait
    // becomes 99, which can't be taken for the exit code 0.
    EXPECT_EQ(p->wait().value_or(99), 0u);
    return {};
  };
  std::vector<UpdateStatus> seen;
  repaint = Repaint([&](std::chrono::milliseconds) {
    auto w = lock_work_state(work);
    // Records the status at every repaint request, so seen holds the order in which a window would
    // have shown them.
    if (w->update_status) seen.push_back(*w->update_status);
  });
  test::TickingClock ticking;
  hooks.clock = &ticking;
  run();

  EXPECT_TRUE(test::read_all(exe) == new_launcher);
  EXPECT_EQ(test::read_all(data / "bin" / "tamberlune.old"), kOldLauncher);
  EXPECT_FALSE(fs::exists(data / "bin" / "tamberlune.new"));
  EXPECT_FALSE(fs::exists(data / "bin" / "tamberlune.part"));
  ASSERT_TRUE(started);
  EXPECT_EQ(started->program, exe);
  EXPECT_EQ(started->args, (std::vector<std::string>{"env", "TAMBERLUNE_UPDATED_TO", "print", "--second arg"}));
  EXPECT_EQ(started->env, (std::vector<std::pair<std::string, std::string>>{{"TAMBERLUNE_UPDATED_TO", "1.0.19"}}));
  EXPECT_EQ(test::read_all(out), "TAMBERLUNE_UPDATED_TO=1.0.19\n--second arg\n");
  EXPECT_EQ(ended_with, 0);
  EXPECT_TRUE(log_has(fmt::format("auto-update: launcher 1.0.19 instalado em {}", exe.string())));
  EXPECT_TRUE(log_has("auto-update: reiniciando no launcher 1.0.19"));
  // The process ended: the packs were never looked at.
  EXPECT_EQ(served("packs/p.tlp"), 0u);
  EXPECT_TRUE(status_as<UpdateStatus::Restarting>());
  {
    auto w = lock_work_state(work);
    EXPECT_EQ(w->offered_version, "1.0.19");
    EXPECT_TRUE(w->packs_updating);
  }
  // Checking, the download's progress, then Restarting.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<UpdateStatus::Checking>(seen.front().state));
  // The entry before the last has to be a progress report. The size check above keeps this index
  // in range: with three entries it reads number 1.
  auto* dl = std::get_if<UpdateStatus::Downloading>(&seen[seen.size() - 2].state);
  ASSERT_TRUE(dl);
  EXPECT_EQ(dl->what, "o launcher 1.0.19");
  EXPECT_EQ(dl->total, new_launcher.size());
  EXPECT_EQ(seen.back(), (UpdateStatus{UpdateStatus::Restarting{"1.0.19"}}));
}

TEST_F(SelfUpdate, NoRestartEndsInstalledAndGoesOn) {
  // An empty value still counts as set; only an unset variable allows the restart.
  env.set("TAMBERLUNE_NO_RESTART", "");
  run();
  EXPECT_TRUE(test::read_all(exe) == new_launcher);
  EXPECT_FALSE(started);
  EXPECT_FALSE(ended_with);
  // The pause belongs to the restart, so without a restart there is none.
  EXPECT_EQ(clock.slept(), Clock::Duration::zero());
  EXPECT_EQ(served("packs/p.tlp"), 1u);  // the job went on with the packs
  EXPECT_EQ(status_as<UpdateStatus::Installed>()->version, "1.0.19");
}

TEST_F(SelfUpdate, UpdatedToTheOfferedVersionIsIgnored) {
  // The running launcher was started as 1.0.19 but is really 1.0.18, so the file behind the offer
  // is not what the manifest says. Installing it again would restart into the same state each
  // time, so the job ignores the offer and does not even record the offered version.
  env.set("TAMBERLUNE_UPDATED_TO", "1.0.19");
  run();
  EXPECT_TRUE(log_has("auto-update: o manifesto diz 1.0.19, mas o launcher baixado é 1.0.18; ignorado"));
  EXPECT_EQ(served("tamberlune-1.0.19.exe"), 0u);
  expect_exe_unchanged();
  EXPECT_TRUE(status_as<UpdateStatus::UpToDate>());
  auto w = lock_work_state(work);
  EXPECT_FALSE(w->offered_version);
}

TEST_F(SelfUpdate, ALaunchStartedDuringTheWaitKeepsTheLauncherRunning) {
  // The play starts while the job sleeps its 1.8 s.
  class LaunchOnSleep final : public Clock {
  public:
    explicit LaunchOnSleep(WorkStateRef w) : w_(std::move(w)) {}
    TimePoint now() override { return {}; }
    void sleep(Duration d) override {
      slept += d;
      auto w = lock_work_state(w_);
      // Sets the launch from inside the sleep, so it is absent before the wait and present after
      // it. The job only passes if it looks at the launch again once the wait is over.
      w->launch = LaunchProgress{};
    }
    Duration slept{};

  private:
    WorkStateRef w_;
  };
  LaunchOnSleep launching(work);
  hooks.clock = &launching;
  run();
  // The full wait took place, which shows that the launch was noticed after it and not before.
  EXPECT_EQ(launching.slept, 1800ms);
  EXPECT_FALSE(started);
  EXPECT_FALSE(ended_with);
  EXPECT_EQ(status_as<UpdateStatus::Installed>()->version, "1.0.19");
}

TEST_F(SelfUpdate, ALaunchUnderWayMeansNoWaitAndNoRestart) {
  {
    auto w = lock_work_state(work);
    // Here the launch is present from the beginning, so the job skips the wait too, unlike in the
    // test above where it sleeps 1.8 s first.
    w->launch = LaunchProgress{};
  }
  run();
  EXPECT_EQ(clock.slept(), Clock::Duration::zero());
  EXPECT_FALSE(started);
  EXPECT_EQ(status_as<UpdateStatus::Installed>()->version, "1.0.19");
}

TEST_F(SelfUpdate, AFailedStartInstallsForNextTime) {
  hooks.start = [](const ProcessSpec&) -> Status { return fail("sem memória"); };
  run();
  EXPECT_TRUE(log_has("auto-update: não reabriu (sem memória); entra na próxima vez"));
  EXPECT_FALSE(ended_with);
  // The start is tried only after the wait, so the wait has already been spent when it fails. The
  // new launcher stays installed and the job goes on to the packs.
  EXPECT_EQ(clock.slept(), 1800ms);
  EXPECT_EQ(status_as<UpdateStatus::Installed>()->version, "1.0.19");
  EXPECT_EQ(served("packs/p.tlp"), 1u);
}

TEST_F(SelfUpdate, FailuresLeaveTheLauncherAndGoOnWithThePacks) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string want;  // the Failed text; "*" prefix: the text contains the rest
    bool downloads;
  };
  // The downloads column separates refusals made from the manifest alone from those that need the
  // file. A digest of 63 characters is turned down without a request, while one of 64 characters
  // that doesn't match is noticed only after the download. Digests compare by exact case, so the
  // right one in capitals is refused as well.
  const Case cases[] = {
      {"no windows_url", [&]() { offer(sha256_hex(new_launcher), ""); }, "sem download pra este sistema",
       false},
      {"short digest", [&]() { offer(sha256_hex(new_launcher).substr(1)); },
       "sem download pra este sistema", false},
      {"wrong digest", [&]() { offer(std::string(64, '0')); }, "download com hash errado: recusado", true},
      {"digest in capitals never matches",
       [&]() {
         std::string upper = sha256_hex(new_launcher);
         for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
         offer(upper);
       },
       "download com hash errado: recusado", true},
      {"no executable path", [&]() { hooks.exe_path = [] { return std::optional<fs::path>(); }; },
       "não achei o launcher", false},
      {"download fails", [&]() { https.reply("/updates/launcher/stable/tamberlune-1.0.19.exe", 500, ""); },
       "*status HTTP 500", true},
      {"body over the cap",
       [&]() { https.reply_large("/updates/launcher/stable/tamberlune-1.0.19.exe", kLauncherMaxBytes + 1); },
       "*resposta maior que 268435456 bytes", true},
      // Another program holds the way: the executable cannot be moved to "old".
      {"executable cannot be renamed",
       [&]() { data.write("bin/tamberlune.old/keep", "x"); }, "*tamberlune.old", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one server and one fixture. Without this the request counts below would add
    // up over the cases instead of being 0 or 1 for each.
    https.clear_requests();
    // One case replaces this hook, so it is put back before the next one.
    hooks.exe_path = [this]() -> std::optional<fs::path> { return exe; };
    {
      auto w = lock_work_state(work);
      w->update_status.reset();
      w->offered_version.reset();
    }
    offer(sha256_hex(new_launcher));
    serve_file("tamberlune-1.0.19.exe", new_launcher);
    // Runs after the good offer and file are in place, since each setup overrides just the part
    // that it breaks.
    c.setup();
    run();
    auto failed = status_as<UpdateStatus::Failed>();
    ASSERT_TRUE(failed);
    if (c.want.starts_with("*")) {
      EXPECT_NE(failed->message.find(c.want.substr(1)), std::string::npos) << failed->message;
    } else {
      EXPECT_EQ(failed->message, c.want);
    }
    EXPECT_TRUE(log_has("auto-update: " + failed->message));
    // Exactly one request even when the server answers with an error: the job does not try the
    // launcher again.
    EXPECT_EQ(served("tamberlune-1.0.19.exe"), c.downloads ? 1u : 0u);
    expect_exe_unchanged();
    EXPECT_EQ(served("packs/p.tlp"), 1u);
    EXPECT_FALSE(started);
    auto w = lock_work_state(work);
    EXPECT_EQ(w->offered_version, "1.0.19");
    // The job clears this once it has run to its end, in contrast to a restart, which leaves it
    // true.
    EXPECT_FALSE(w->packs_updating);
  }
  // Only the rename failure got as far as the "new" file, which stays.
  EXPECT_TRUE(test::read_all(data / "bin" / "tamberlune.new") == new_launcher);
}

// Every file operation of the self-update failed in turn, as an error and as
// a stop. A stop fails that operation and every later one, so nothing more
// reaches the disk: the download writes from inside the HTTP library's
// callback, which no exception may cross.
TEST_F(SelfUpdate, AFaultAtEveryFileOperationLeavesTheProgramAtItsPath) {
  enum class Mode { Error, Stop };
  // Keeps a successful run from restarting, so that it ends in Installed and the job returns in
  // the normal way.
  env.set("TAMBERLUNE_NO_RESTART", "");
  new_launcher = std::string(3000, 'n') + " the new launcher";  // one block: its write is one point
  offer(sha256_hex(new_launcher));
  serve_file("tamberlune-1.0.19.exe", new_launcher);
  const fs::path bin = data / "bin";

  struct Run {
    std::vector<UpdateFileOp> ops;
    // Numbers are positions in ops, which also records the operations that were made to fail.
    std::vector<int> fail;  // operation numbers that fail (0-based)
    bool stop = false;      // the first failure stops everything after it
  };
  auto run_with = [&](Run& r) {
    // Each run starts with nothing but the old launcher in the folder. A leftover "old" or "new"
    // from the run before would make the checks on those names meaningless.
    fs::remove_all(bin);
    data.write("bin/tamberlune.exe", kOldLauncher);
    {
      auto w = lock_work_state(work);
      w->update_status.reset();
    }
    hooks.file_fault = [&r](UpdateFileOp op, const fs::path&) -> std::optional<std::error_code> {
      // Read before the push, so the first operation is number 0.
      const int n = int(r.ops.size());
      r.ops.push_back(op);
      // With fail {2} and stop set, the search below catches operation 2 and this line catches 3,
      // 4 and all later ones, a roll-back included.
      bool stopped = r.stop && !r.fail.empty() && n > r.fail.front();
      if (stopped || std::find(r.fail.begin(), r.fail.end(), n) != r.fail.end())
        return std::make_error_code(std::errc::no_space_on_device);
      return std::nullopt;
    };
    run();
    // The hook holds a reference to r, which belongs to the caller, so it must not outlive this
    // run.
    hooks.file_fault = nullptr;
  };

  Run clean;
  run_with(clean);
  // The loop below takes its fault points from this list, and the last run uses the fixed numbers
  // 5 and 6, so a change in the order of operations has to stop the test here.
  ASSERT_EQ(clean.ops, (std::vector<UpdateFileOp>{UpdateFileOp::WritePart, UpdateFileOp::SyncPart,
                                                  UpdateFileOp::RenamePart, UpdateFileOp::RemoveOld,
                                                  UpdateFileOp::RenameToOld, UpdateFileOp::RenameNew}));
  EXPECT_TRUE(test::read_all(bin / "tamberlune.exe") == new_launcher);

  int injected = 0, present = 0, between = 0;
  for (Mode mode : {Mode::Error, Mode::Stop}) {
    for (int at = 0; at < int(clean.ops.size()); ++at) {
      const UpdateFileOp op = clean.ops[size_t(at)];
      SCOPED_TRACE(::testing::Message() << (mode == Mode::Stop ? "stop" : "error") << " at operation " << at);
      // {at} is a list holding the one number at, not a list of that length.
      Run r{{}, {at}, mode == Mode::Stop};
      run_with(r);
      ++injected;
      const std::string now = test::read_all(bin / "tamberlune.exe");
      // RenameNew is operation 5. When everything stops there, the roll-back, number 6, fails too
      // and the path stays empty. In error mode only 5 fails, so the roll-back works and the old
      // launcher returns to its path.
      if (mode == Mode::Stop && op == UpdateFileOp::RenameNew) {
        // The one gap: the program was moved to "old" and "new" never took its place.
        ++between;
        EXPECT_FALSE(fs::exists(bin / "tamberlune.exe"));
        EXPECT_EQ(test::read_all(bin / "tamberlune.old"), kOldLauncher);
        EXPECT_TRUE(test::read_all(bin / "tamberlune.new") == new_launcher);
        continue;
      }
      const bool ok = now == kOldLauncher || now == new_launcher;
      EXPECT_TRUE(ok) << "no program at its path";
      present += ok;
      // In stop mode this goes the other way: the later rename to "old" fails as well, so the
      // update ends Failed with the old launcher untouched.
      if (op == UpdateFileOp::RemoveOld && mode == Mode::Error) {
        EXPECT_TRUE(status_as<UpdateStatus::Installed>());  // a stale "old" that stays is no failure
      } else {
        // Any other failure leaves, or puts back, the running program.
        EXPECT_EQ(now, kOldLauncher);
        EXPECT_TRUE(status_as<UpdateStatus::Failed>());
      }
    }
  }
  // Both the rename of "new" and the roll-back fail: the same two files stay.
  Run both{{}, {5, 6}, false};
  run_with(both);
  EXPECT_EQ(both.ops.back(), UpdateFileOp::RollBack);
  EXPECT_FALSE(fs::exists(bin / "tamberlune.exe"));
  EXPECT_EQ(test::read_all(bin / "tamberlune.old"), kOldLauncher);
  EXPECT_TRUE(test::read_all(bin / "tamberlune.new") == new_launcher);
  EXPECT_TRUE(status_as<UpdateStatus::Failed>());

  std::printf("self-update faults: %d points injected, %d left a program at its path, %d stopped between the renames\n",
              injected, present, between);
  // Six operations in two modes give 12 faults: 11 leave a program at its path and one stops
  // between the renames.
  EXPECT_EQ(present + between, injected);
  EXPECT_EQ(between, 1);
}

TEST_F(SelfUpdate, TheLinuxBuildLeavesItsBinaryToThePackage) {
  // Undoes the constructor's setting; the offer and the served file stay, so only this flag keeps
  // the job from downloading.
  hooks.replaces_executable = false;
  run();
  EXPECT_EQ(served("tamberlune-1.0.19.exe"), 0u);
  expect_exe_unchanged();
  EXPECT_TRUE(log_has("auto-update: launcher 1.0.19 oferecido; no Linux o executável fica com o pacote do sistema"));
  // Nothing has broken here. The Failed state also carries the message that the user has to update
  // by other means.
  EXPECT_EQ(status_as<UpdateStatus::Failed>()->message, "launcher 1.0.19 disponível: atualize pelo pacote do sistema");
  auto w = lock_work_state(work);
  EXPECT_EQ(w->offered_version, "1.0.19");
}

TEST_F(SelfUpdate, AnotherLauncherDownloadingItIsAFailure) {
  fs::create_directories(data / "bin");
  // The lock lasts as long as this variable, so it has to stay alive until run() has returned.
  auto other = lock_download(data / "bin/tamberlune.part");  // another running launcher's
  ASSERT_TRUE(other);
  run();
  EXPECT_EQ(served("tamberlune-1.0.19.exe"), 0u);
  EXPECT_EQ(status_as<UpdateStatus::Failed>()->message, "outra instância está baixando");
  // The partial file belongs to the holder of the lock, so the job must not delete it on its way
  // out. That is why expect_exe_unchanged(), which wants it gone, is not used here.
  EXPECT_TRUE(fs::exists(data / "bin" / "tamberlune.part"));  // the other launcher's
  EXPECT_EQ(test::read_all(exe), kOldLauncher);
}

}  // namespace
}  // namespace tl
