#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "core/crash.h"
#include "core/fatal.h"
#include "core/paths.h"
#include "platform/env.h"
#include "platform/thread.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

// The first line: seconds, the version words, the failure's location ending in ":".
const std::regex kFirstLine("^\\d+ launcher 1\\.0\\.18 travou: [^\n]*:\n");

// Recurses until the stack runs out; the work after the call keeps the
// compiler from turning the recursion into a loop.
int g_keep_going = 1;
int overflow_stack(int depth) {
  volatile char frame[512];
  frame[0] = char(depth);
  if (!g_keep_going) return frame[0];
  return overflow_stack(depth + 1) + frame[0];
}

class CrashHook : public ::testing::Test {
protected:
  void SetUp() override {
    // On Linux the default "fast" style forks without re-running SetUp, so
    // the child writes into this fixture's folder. Windows has no fork: the
    // child is a new process that runs SetUp again, so it takes the parent's
    // folder from the environment.
    if (auto inherited = env_get(kInherited)) {
      data = text_path(*inherited).value();
    } else {
      data = dir / "data";
      env.set(kInherited, path_text(data));
    }
    env.set("TAMBERLUNE_DATA", path_text(data));
  }
  std::string crash_file() const { return test::read_all(data / "launcher-crash.txt"); }

  static constexpr const char* kInherited = "TAMBERLUNE_TEST_CRASH_DATA";
  std::filesystem::path data;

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
         // Windows has no SIGSEGV to raise: a real access violation there.
         spawn_worker([] {
           if (!test::on_windows()) std::raise(SIGSEGV);
           // The top page: Wine maps page zero, the kernel owns this one.
           int* volatile nowhere = reinterpret_cast<int*>(~std::uintptr_t{0xfff});
           *nowhere = 1;
         });
         std::this_thread::sleep_for(std::chrono::seconds(10));
       },
       test::on_windows() ? "0xC0000005" : "SIGSEGV"},
      {"stack overflow on the main thread", [] { (void)overflow_stack(0); },
       test::on_windows() ? "0xC00000FD" : "SIGSEGV"},
      {"stack overflow on a worker",
       [] {
         spawn_worker([] { (void)overflow_stack(0); });
         std::this_thread::sleep_for(std::chrono::seconds(10));
       },
       test::on_windows() ? "0xC00000FD" : "SIGSEGV"},
      {"terminate on the main thread", [] { std::terminate(); }, "std::terminate"},
      {"abort", [] { std::abort(); }, "SIGABRT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wine 8 ends a stack overflow in its own fault path (the process ends
    // with status 0, or not at all) before any filter runs; Linux and
    // Windows itself run these cases.
    if (test::under_wine() && std::string_view(c.name).starts_with("stack overflow")) continue;
    std::error_code ec;
    std::filesystem::remove(data / "launcher-crash.txt", ec);  // no earlier case's file counts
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

// A worker that fails while the exit handlers run (the libraries it uses
// already cleaned up under it) is no fault of the program: the process ends
// as it was ending, with its own code and no crash file.
std::atomic<int> g_end_stage{0};  // 1: the exit handlers run; 2: the worker fails now

TEST_F(CrashHook, AWorkerFailingAfterTheProgramEndsGivesUpQuietly) {
  // A fresh process: the program-end watch of an earlier test must not come first.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto crash_path = data / "launcher-crash.txt";
  EXPECT_EXIT(
      {
        install_crash_hook();
        // Registered before the watch, so it runs after it, once the end is noted.
        std::atexit([] {
          g_end_stage = 1;
          while (g_end_stage.load() != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          // A fault would write the crash file and end the process in this
          // window; a worker giving up quietly leaves nothing to see.
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
          while (std::chrono::steady_clock::now() < until && !std::filesystem::exists(
                     text_path(*env_get(kInherited)).value() / "launcher-crash.txt"))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        watch_program_end();
        spawn_worker([] {
          while (g_end_stage.load() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          g_end_stage = 2;
          fatal("SHA-256 init failed");
        });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(crash_path)) << crash_file();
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
