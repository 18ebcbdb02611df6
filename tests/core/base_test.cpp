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
    test::EnvGuard inner;
    inner.set("TL_TEST_VAR", "x");
    EXPECT_EQ(env_get("TL_TEST_VAR"), "x");
  }
  EXPECT_FALSE(env_is_set("TL_TEST_VAR"));  // restored
}

TEST(Paths, Utf8RoundTrip) {
  const char* text = "Jogos/Ação Ñ/日本/BrawlhallaAir.swf";
  EXPECT_EQ(path_text(text_path(text).value()), text);
  test::TempDir dir;
  fs::path p = dir.path() / text_path("ação.txt").value();
  ASSERT_TRUE(write_file_atomic(p, "conteúdo"));
  EXPECT_EQ(read_file(p), "conteúdo");
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNoTemp) {
  test::TempDir dir;
  fs::path p = dir.write("f.txt", "old contents that are longer");
  ASSERT_TRUE(write_file_atomic(p, "new"));
  EXPECT_EQ(test::read_all(p), "new");
  EXPECT_FALSE(fs::exists(dir / "f.txt.tmp"));

  // A temp file that cannot be made leaves the target as it was.
  fs::create_directory(dir / "f.txt.tmp");
  auto st = write_file_atomic(p, "newer");
  EXPECT_FALSE(st);
  EXPECT_EQ(test::read_all(p), "new");
  EXPECT_FALSE(read_file(dir / "missing"));
  EXPECT_FALSE(read_file(dir / "f.txt.tmp"));  // a folder fails, it does not throw
}

TEST(Workers, RunDetachedWithABigStack) {
  std::atomic<int> done{0};
  ASSERT_TRUE(spawn_worker(
      [&] {
        // 1.5 MiB on the stack: more than a default 1 MiB thread (Windows) would give.
        volatile char big[1536 * 1024];
        big[0] = 1;
        big[sizeof big - 1] = 2;
        done = big[0] + big[sizeof big - 1];
      },
      "clip-audio-rec"));
  for (int i = 0; i < 500 && done == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(done, 3);
}

TEST(Repaint, AnyThreadMayCallAndEmptyHandleDoesNothing) {
  Repaint none;
  none.request();
  std::atomic<int> calls{0};
  Repaint r([&](std::chrono::milliseconds after) { calls += 1 + int(after.count()); });
  std::thread t([r] { r.request_after(std::chrono::milliseconds(20)); });
  t.join();
  r.request();
  EXPECT_EQ(calls, 22);
}

TEST(Clock, FakeClockAdvancesOnSleep) {
  FakeClock c;
  auto t0 = c.now();
  c.sleep(std::chrono::seconds(90));
  EXPECT_EQ(c.now() - t0, std::chrono::seconds(90));
  EXPECT_EQ(c.slept(), std::chrono::seconds(90));
}

}  // namespace
}  // namespace tl
