/*
 * Checks the small services the rest of the program leans on: environment variables, UTF-8 paths,
 * whole-file writes, capped reads, worker threads, repaint requests and the test clock. The file
 * tests work in temporary folders and cover failures as well as results, because reads and writes
 * report errors as values. Threaded tests wait by joining or by polling with a time limit.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/clock.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/repaint.h"
#include "platform/env.h"
#include "platform/thread.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(Env, SetButEmptyIsNotUnset) {
  test::EnvGuard g;
  g.set("TL_TEST_VAR", "");
  EXPECT_EQ(env_get("TL_TEST_VAR"), "");
  g.unset("TL_TEST_VAR");
  EXPECT_EQ(env_get("TL_TEST_VAR"), std::nullopt);
  {
    // Guards nest: this one must bring back the unset state left by the outer guard, not the value
    // from before the test.
    test::EnvGuard inner;
    inner.set("TL_TEST_VAR", "x");
    EXPECT_EQ(env_get("TL_TEST_VAR"), "x");
  }
  EXPECT_FALSE(env_is_set("TL_TEST_VAR"));  // restored
}

TEST(Paths, Utf8RoundTrip) {
  const char* text = "Jogos/Ação Ñ/日本/BrawlhallaAir.swf";
  // Accented and Japanese letters must survive the trip through the platform's own path type,
  // which is not UTF-8 on Windows.
  EXPECT_EQ(path_text(text_path(text).value()), text);
  test::TempDir dir;
  fs::path p = dir.path() / text_path("ação.txt").value();
  ASSERT_TRUE(write_file_atomic(p, "conteúdo"));
  EXPECT_EQ(read_file(p, 64), "conteúdo");
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemp) {
  test::TempDir dir;
  // The old text is longer than the new, so a write in place that did not shorten the file would
  // leave its tail behind.
  fs::path p = dir.write("f.txt", "old contents that are longer");
  ASSERT_TRUE(write_file_atomic(p, "new"));
  EXPECT_EQ(test::read_all(p), "new");
  EXPECT_FALSE(fs::exists(dir / "f.txt.tmp"));

  // A temp file that cannot be made leaves the target as it was.
  fs::create_directory(dir / "f.txt.tmp");
  // A folder now holds the temporary name, so the write fails before it reaches the target.
  auto st = write_file_atomic(p, "newer");
  EXPECT_FALSE(st);
  EXPECT_EQ(test::read_all(p), "new");
  EXPECT_FALSE(read_file(dir / "missing", 64));
  EXPECT_FALSE(read_file(dir / "f.txt.tmp", 64));  // a folder fails, it does not throw
}

// Files in our folders may be put there by anyone: every read is capped and
// none waits on a pipe or reads a device without end.
TEST(BoundedRead, Table) {
  test::TempDir dir;
  const fs::path small = dir.write("small.txt", "12345678");
  const fs::path fifo = dir / "fifo";
  const fs::path zero = dir / "zero";
  // True only when both special files could be made; otherwise the rows that need them are skipped
  // and the rest still run.
  const bool posix = test::make_fifo(fifo) && test::link_to_zero_device(zero);
  struct Case {
    const char* name;
    fs::path path;
    std::uint64_t cap;
    std::optional<std::string> want;  // none: fails
    std::string_view error = {};
    bool posix_only = false;
  };
  // The file has 8 bytes, so caps of 9, 8 and 7 test both sides of the limit. A file over the cap
  // is an error, not a shortened result. The folder row gives no message, so only the failure is
  // checked.
  const Case cases[] = {
      {"under the cap", small, 9, "12345678"},
      {"exactly the cap", small, 8, "12345678"},
      {"one byte over", small, 7, std::nullopt, kFileTooLarge},
      {"a FIFO is not waited on", fifo, 1024, std::nullopt, kNotRegularFile, true},
      {"the zero device is not read", zero, 1024, std::nullopt, kNotRegularFile, true},
      {"a folder", dir.path(), 1024, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.posix_only && !posix) continue;
    auto r = read_file(c.path, c.cap);
    if (c.want) {
      EXPECT_EQ(r, *c.want);
      continue;
    }
    ASSERT_FALSE(r);
    if (!c.error.empty()) {
      // The message is a format string that takes the path. It is known only at run time, hence
      // fmt::runtime.
      EXPECT_EQ(r.error(), fmt::format(fmt::runtime(c.error), path_text(c.path)));
    }
    // The head and tail readers refuse the same files.
    if (c.posix_only) {
      EXPECT_FALSE(read_file_head(c.path, c.cap));
      EXPECT_FALSE(read_file_tail(c.path, c.cap));
    }
  }
  // For these readers the number is how much to take, so 3 of the 8 bytes come back without a size
  // error.
  EXPECT_EQ(read_file_head(small, 3), "123");
  EXPECT_EQ(read_file_tail(small, 3), "678");
}

TEST(Workers, RunDetachedWithABigStack) {
  std::atomic<int> done{0};
  ASSERT_TRUE(spawn_worker(
      [&] {
        // 1.5 MiB on the stack: more than a default 1 MiB thread (Windows) would give.
        volatile char big[1536 * 1024];
        // Writing to both ends of the volatile array makes the thread really use the whole stack
        // range.
        big[0] = 1;
        big[sizeof big - 1] = 2;
        done = big[0] + big[sizeof big - 1];
      },
      "clip-audio-rec"));
  // Polls for at most 500 * 5 ms, or 2.5 s, since there is no thread handle to join here.
  for (int i = 0; i < 500 && done == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(done, 3);
}

TEST(Repaint, AnyThreadMayCallAndEmptyHandleDoesNothing) {
  Repaint none;
  none.request();
  std::atomic<int> calls{0};
  // Each call adds 1 plus its delay, so one counter shows both how many calls came and what they
  // asked: 1 + 20 from the thread and 1 + 0 from the plain request make 22.
  Repaint r([&](std::chrono::milliseconds after) { calls += 1 + int(after.count()); });
  std::thread t([r] { r.request_after(std::chrono::milliseconds(20)); });
  // Joined before the total is read, so the thread's call is counted.
  t.join();
  r.request();
  EXPECT_EQ(calls, 22);
}

TEST(Clock, FakeClockAdvancesOnSleep) {
  FakeClock c;
  auto t0 = c.now();
  // Only the fake time moves, so the test does not wait 90 seconds.
  c.sleep(std::chrono::seconds(90));
  EXPECT_EQ(c.now() - t0, std::chrono::seconds(90));
  EXPECT_EQ(c.slept(), std::chrono::seconds(90));
}

}  // namespace
}  // namespace tl
