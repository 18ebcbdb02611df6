#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <stdexcept>
#include <thread>

#include "core/crash.h"
#include "core/fatal.h"
#include "platform/thread.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

// The first line: seconds, the version words, the failure's location ending in ":".
const std::regex kFirstLine("^\\d+ launcher 1\\.0\\.18 travou: [^\n]*:\n");

class CrashHook : public ::testing::Test {
protected:
  void SetUp() override {
    // The default "fast" style forks without re-running SetUp, so the child
    // writes into this fixture's folder.
    env.set("TAMBERLUNE_DATA", (dir / "data").string());
  }
  std::string crash_file() const { return test::read_all(dir / "data" / "launcher-crash.txt"); }

  test::TempDir dir;
  test::EnvGuard env;
};

TEST(CrashText, Template) {
  EXPECT_EQ(crash_text(17, "falha em a.cpp:1:2:\nboom", "   0: f\n"),
            "17 launcher 1.0.18 travou: falha em a.cpp:1:2:\nboom\n   0: f\n");
}

TEST_F(CrashHook, FatalWritesTheFileWithLocationAndBacktrace) {
  EXPECT_DEATH(
      {
        install_crash_hook();
        fatal("invariante quebrada");
      },
      "invariante quebrada");
  std::string text = crash_file();
  EXPECT_TRUE(std::regex_search(text, kFirstLine)) << text;
  EXPECT_NE(text.find("crash_test.cpp:"), std::string::npos) << text;
  EXPECT_NE(text.find("\ninvariante quebrada\n"), std::string::npos) << text;
  EXPECT_NE(text.find("   0: "), std::string::npos) << "backtrace missing:\n" << text;
}

TEST_F(CrashHook, FailuresOnAnyThreadAreCaught) {
  struct Case {
    const char* name;
    void (*crash)();
    const char* message;
  };
  const Case cases[] = {
      {"uncaught exception on a worker",
       [] {
         spawn_worker([] { throw std::runtime_error("erro no trabalhador"); });
         std::this_thread::sleep_for(std::chrono::seconds(10));
       },
       "erro no trabalhador"},
      {"segfault on a worker",
       [] {
         spawn_worker([] { std::raise(SIGSEGV); });
         std::this_thread::sleep_for(std::chrono::seconds(10));
       },
       "SIGSEGV"},
      {"terminate on the main thread", [] { std::terminate(); }, "std::terminate"},
      {"abort", [] { std::abort(); }, "SIGABRT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          install_crash_hook();
          c.crash();
        },
        "");
    std::string text = crash_file();
    EXPECT_TRUE(std::regex_search(text, kFirstLine)) << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
}

TEST_F(CrashHook, SecondCrashReplacesTheFile) {
  EXPECT_DEATH({ install_crash_hook(); fatal("primeira"); }, "");
  EXPECT_DEATH({ install_crash_hook(); fatal("segunda"); }, "");
  std::string text = crash_file();
  EXPECT_EQ(text.find("primeira"), std::string::npos);
  EXPECT_NE(text.find("segunda"), std::string::npos);
}

TEST_F(CrashHook, UnwritableFolderStillEndsTheProcess) {
  dir.write("blocker", "x");
  env.set("TAMBERLUNE_DATA", (dir / "blocker" / "data").string());
  EXPECT_DEATH({ install_crash_hook(); fatal("sem arquivo"); }, "sem arquivo");
}

}  // namespace
}  // namespace tl
