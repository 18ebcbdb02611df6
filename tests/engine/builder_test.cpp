/*
 * Runs the code that finds, starts, queries and stops the engine builder, mostly against a
 * scripted fake. FakeBuilder takes a script for a subcommand and records the arguments it was
 * called with, so the tests compare whole command lines as well as results. The running flag,
 * process id, disk usage and notice live in a work state shared behind a lock, which a test must
 * release before calling code that needs it. EnvGuard and TempDir steer the folder lookups, and
 * FakeClock stands in for real sleeping.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "engine/builder.h"
#include "engine/folders.h"
#include "support/fake_builder.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

TEST(BuilderCommand, LinesAndEnvironmentFolders) {
  struct Case {
    const char* name;
    const char* tools;  // nullptr: unset
    const char* cache;
    Args want;
  };
  // The tools folder comes before the cache folder, and a path with a blank stays one argument
  // because args is a list, not a shell line.
  const Case cases[] = {
      {"neither", nullptr, nullptr, {"status"}},
      {"tools", "/t", nullptr, {"status", "--tools", "/t"}},
      {"cache", nullptr, "/c d", {"status", "--cache", "/c d"}},
      {"both in order", "/t", "/c", {"status", "--tools", "/t", "--cache", "/c"}},
      {"set but empty still passes", "", nullptr, {"status", "--tools", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EnvGuard env;
    // An unset variable and an empty one give different commands, so nullptr must unset it and not
    // store "". Setting or unsetting both also overrides what the test run inherited.
    c.tools ? (void)env.set("TAMBERLUNE_BUILDER_TOOLS", c.tools) : (void)env.unset("TAMBERLUNE_BUILDER_TOOLS");
    c.cache ? (void)env.set("TAMBERLUNE_BUILDER_CACHE", c.cache) : (void)env.unset("TAMBERLUNE_BUILDER_CACHE");
    ProcessSpec req = builder_command("/x/tamberlune-engine-builder.exe", "status");
    EXPECT_EQ(req.program, fs::path("/x/tamberlune-engine-builder.exe"));
    EXPECT_EQ(req.args, c.want);
    // With null input a builder that reads stdin sees the end of input at once and does not wait
    // for a user.
    EXPECT_EQ(req.in.kind, StreamTarget::Kind::Null);
    EXPECT_EQ(req.console, ConsoleMode::NoWindow);
    EXPECT_TRUE(req.kill_on_close);
  }
}

TEST(BuilderCommand, InputAndOutputArguments) {
  test::TempDir t;
  test::EnvGuard env;
  // Both folder variables must be unset, or their options would appear between "build" and
  // "--game" and break the exact match below.
  env.set("TAMBERLUNE_DATA", (t / "data").string()).unset("TAMBERLUNE_BUILDER_TOOLS").unset("TAMBERLUNE_BUILDER_CACHE");
  ProcessSpec req = builder_command("b", "build");
  // The output folder is not a parameter: it is derived from TAMBERLUNE_DATA as engine/bin below
  // it.
  add_builder_io_args(req, "/g/Brawl halla", "/g/Brawl halla/BrawlhallaAir.swf", "/p/1.0-w.tle");
  EXPECT_EQ(req.args, (Args{"build", "--game", "/g/Brawl halla", "--swf", "/g/Brawl halla/BrawlhallaAir.swf",
                             "--out", (t / "data" / "engine" / "bin").string(), "--bundle", "/p/1.0-w.tle"}));
}

TEST(FindEngineBuilder, Candidates) {
  test::TempDir t;
  test::EnvGuard env;
  // HOME also points into the temporary folder, so a builder in the real home folder of the
  // machine cannot be found.
  env.set("TAMBERLUNE_DATA", (t / "data").string()).unset("APPDIR").set("HOME", (t / "home").string());
  env.unset("TAMBERLUNE_BUILDER");
  EXPECT_EQ(find_engine_builder(), std::nullopt);

  // The candidates are created from the weakest to the strongest and none is removed, so each new
  // one must win over those before it: the tree under HOME, then APPDIR, then the data folder.
  // Creating them in another order would not prove the ranking.
  const fs::path dev = t.write("home/Projects/tamberlune-engine-builder/target/release/tamberlune-engine-builder.exe", "");
  EXPECT_EQ(find_engine_builder(), dev);
  const fs::path appdir = t.write("app/usr/bin/tamberlune-engine-builder.exe", "");
  env.set("APPDIR", (t / "app").string());
  EXPECT_EQ(find_engine_builder(), appdir);
  const fs::path def = t.write("data/engine-builder/tamberlune-engine-builder.exe", "");
  EXPECT_EQ(default_builder_path(), def);
  EXPECT_EQ(find_engine_builder(), def);

  // The variable is the only candidate when set.
  env.set("TAMBERLUNE_BUILDER", (t / "missing.exe").string());
  EXPECT_EQ(find_engine_builder(), std::nullopt);
  const fs::path own = t.write("own/b.exe", "");
  env.set("TAMBERLUNE_BUILDER", own.string());
  EXPECT_EQ(find_engine_builder(), own);
  // A folder exists at the path too, so a check for mere existence would wrongly accept it.
  fs::create_directories(t / "own/folder.exe");
  env.set("TAMBERLUNE_BUILDER", (t / "own/folder.exe").string());
  EXPECT_EQ(find_engine_builder(), std::nullopt);
}

TEST(QueryBuilderStatus, WithTheFakeBuilder) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    Result<BuilderStatus> want;
  };
  // An answer counts more than how the process ended: the error line gives its own message despite
  // exit 1, while exit 0 without a usable line is still a failure. The negative cache size falls
  // back to 0, and output on stderr does not disturb the reading.
  const Case cases[] = {
      {"status after a log line and stderr noise",
       {"eprint aviso", "print preparando...",
        R"(printcr {"type":"status","supported":true,"up_to_date":false,"next":"full","tools_bytes":1048576,"cache_bytes":-1})"},
       BuilderStatus{true, false, "full", 1048576, 0}},
      {"error line", {R"(print {"type":"error","code":"E9","message":"jogo desconhecido"})", "exit 1"},
       fail("jogo desconhecido")},
      {"silent exit 2", {"exit 2"}, fail("o preparador da engine não respondeu (exit code: 2)")},
      {"large exit code", {"print oi", "exit 250"}, fail("o preparador da engine não respondeu (exit code: 250)")},
      {"broken and other lines", {"print {\"type\":", R"(print {"type":"progress","percent":3})"},
       fail("o preparador da engine não respondeu (exit code: 0)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeBuilder f;
    f.script("status", c.script);
    EXPECT_EQ(query_builder_status(f.builder, f.game, f.game / "BrawlhallaAir.swf", f.package), c.want);
    // This must be an ASSERT, since reading calls()[0] from an empty list would be undefined. One
    // call also shows that a failed query is not repeated.
    ASSERT_EQ(f.calls().size(), 1u);
    EXPECT_EQ(f.calls()[0], (Args{"status", "--game", f.game.string(), "--swf", (f.game / "BrawlhallaAir.swf").string(),
                                  "--out", f.out.string(), "--bundle", f.package.string()}));
  }
}

TEST(QueryBuilderStatus, ABuilderThatNeverAnswersIsBounded) {
  test::FakeBuilder f;
  // The sleep is far longer than the one second allowed, and the line printed before it is no
  // answer. The text then names the time limit in place of an exit code.
  f.script("status", {"print starting", "sleep 60000"});
  auto got = query_builder_status(f.builder, f.game, f.game / "BrawlhallaAir.swf", f.package, std::chrono::seconds(1));
  EXPECT_EQ(got, Result<BuilderStatus>(fail("o preparador da engine não respondeu (sem resposta em 1 s)")));
}

TEST(QueryBuilderStatus, ABuilderThatCannotRun) {
  test::FakeBuilder f;
  auto got = query_builder_status(f.t / "nope.exe", f.game, f.game / "BrawlhallaAir.swf", f.package);
  // A builder that could not start must be told apart from one that ran and stayed silent: the
  // error has some text, but not the "não respondeu" wording.
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().empty());
  EXPECT_EQ(got.error().find("não respondeu"), std::string::npos);
}

TEST(BuilderFlags, SettersAndCancel) {
  test::FakeBuilder f;
  WorkStateRef w = f.work();
  f.script("cancel", {"touch " + (f.t / "cancelled").string()});

  cancel_engine_builder(*w);  // nothing runs
  EXPECT_TRUE(f.calls().empty());

  ProcessSpec req;
  // Any real process will do here, as the setter needs only a process to take the id from.
  req.program = TAMBERLUNE_TEST_HELPER;
  auto p = start_process(req);
  ASSERT_TRUE(p);
  set_builder_running(*w, *p);
  EXPECT_EQ(lock_work_state(w)->builder_running, 1u);
  EXPECT_EQ(lock_work_state(w)->builder_pid, p->pid());
  (void)p->wait();

  // The helper process has already ended, but the flag still says running, so the cancel is sent:
  // the flag decides, not whether the process lives.
  cancel_engine_builder(*w);
  EXPECT_EQ(f.calls(), (std::vector<Args>{{"cancel"}}));
  EXPECT_TRUE(fs::exists(f.t / "cancelled"));

  clear_builder_running(*w);
  EXPECT_EQ(lock_work_state(w)->builder_running, 0u);
  EXPECT_EQ(lock_work_state(w)->builder_pid, p->pid());  // the id stays

  set_builder_disk_usage(*w, 7);
  EXPECT_EQ(lock_work_state(w)->builder_disk_usage, 7u);
  // An empty value means the usage is not known, which is not the same as 0 bytes.
  set_builder_disk_usage(*w, std::nullopt);
  EXPECT_EQ(lock_work_state(w)->builder_disk_usage, std::nullopt);
}

TEST(BuilderFlags, StopGivesUpAfterNineWholeSeconds) {
  test::FakeBuilder f;
  WorkStateRef w = f.work();
  FakeClock clock;
  stop_engine_builder(*w, clock);  // not running: returns at once, no cancel
  EXPECT_EQ(clock.slept(), Clock::Duration::zero());
  EXPECT_TRUE(f.calls().empty());

  // The lock is a temporary that ends with this statement, so it is free again before
  // stop_engine_builder looks at the state.
  lock_work_state(w)->builder_running = 1;  // a builder that ignores the cancel
  stop_engine_builder(*w, clock);
  // The cancel goes out once and is not repeated while waiting. As nothing clears the flag, the
  // wait runs to its limit, ten seconds of fake sleep.
  EXPECT_EQ(f.calls(), (std::vector<Args>{{"cancel"}}));
  EXPECT_EQ(clock.slept(), std::chrono::seconds(10));
}

TEST(CleanBuilderCache, Outcomes) {
  struct Case {
    const char* name;
    std::vector<std::string> script;
    bool missing_builder;
    std::string notice;
    std::optional<std::uint64_t> usage_after;
  };
  // Success sets the usage to 0, while a failure keeps the old figure because nothing is known to
  // be deleted. The exit code alone decides, so the unrelated log line does no harm. 52428800 /
  // 1048576 gives the 50 MB in the notice.
  const Case cases[] = {
      {"cleaned", {"print {\"type\":\"log\"}"}, false,
       "Apaguei 50 MB. Se o jogo atualizar, a engine baixa de novo (~100 MB).", 0},
      {"builder fails", {"exit 4"}, false, "Não deu pra apagar: o preparador saiu com exit code: 4", 52428800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeBuilder f;
    f.script("clean", c.script);
    WorkStateRef w = f.work();
    {
      // The inner braces release the lock before the job starts, since the job writes to this same
      // state.
      auto l = lock_work_state(w);
      l->builder_disk_usage = 52428800;
      l->maintenance_busy = true;
    }
    int repaints = 0;
    // The job has finished when this call returns, so the state can be checked directly.
    clean_builder_cache_job(f.builder, 52428800, w, Repaint([&](auto) { ++repaints; }), true);
    auto l = lock_work_state(w);
    EXPECT_EQ(l->notice, c.notice);
    EXPECT_EQ(l->builder_disk_usage, c.usage_after);
    EXPECT_FALSE(l->maintenance_busy);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(f.calls(), (std::vector<Args>{{"clean", "--all"}}));
    EXPECT_FALSE(std::holds_alternative<GameFileNotInspected>(l->game_file));  // inspected again
  }
}

TEST(CleanBuilderCache, BuilderThatCannotRun) {
  test::FakeBuilder f;
  WorkStateRef w = f.work();
  lock_work_state(w)->maintenance_busy = true;
  // Repaint() is given no callback here, so the job must also work without one.
  clean_builder_cache_job(f.t / "nope.exe", 10, w, Repaint(), true);
  auto l = lock_work_state(w);
  ASSERT_TRUE(l->notice);
  EXPECT_TRUE(l->notice->starts_with("Não deu pra apagar: ")) << *l->notice;
  // The notice must hold a reason after the prefix, whose exact wording is left open.
  EXPECT_GT(l->notice->size(), std::string("Não deu pra apagar: ").size());
  // The flag must be cleared on this path too, or it would stay set with no job left to reset it.
  EXPECT_FALSE(l->maintenance_busy);
}

}  // namespace
}  // namespace tl
