#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <patchlib/digest.h>

#include "game/packs.h"
#include "patcher/backup.h"
#include "patcher/game_io.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

const std::string kOriginal = "CWS the user's original game file";
const std::string kPatched = "CWS the launcher's patched file";

// How an injected fault ends the operation: an error the code sees, or the
// process stopping right there (a crash, a power cut) so no clean-up runs.
enum class Mode { Error, Stop };
struct Stopped {};

struct Counter {
  int calls = 0, fail_at = -1;
  Mode mode = Mode::Error;
};

struct Scene {
  Scene() {
    env.set("TAMBERLUNE_DATA", data.path().string())
        .set("TAMBERLUNE_CONF", (data / "launcher.conf").string())
        .unset("APPIMAGE");
    game.write("BrawlhallaAir.swf", kOriginal);
  }
  fs::path game_file() const { return game / "BrawlhallaAir.swf"; }
  test::TempDir data, game;
  test::EnvGuard env;
};

// Runs step with the seam failing operation number fail_at (0-based); returns
// how many operations the step made.
int run_with_fault(Counter& c, const std::function<void()>& step) {
  set_game_file_fault([&c](GameFileOp, const fs::path&) -> std::optional<std::error_code> {
    if (c.calls++ != c.fail_at) return std::nullopt;
    if (c.mode == Mode::Stop) throw Stopped{};
    return std::make_error_code(std::errc::no_space_on_device);
  });
  try {
    step();
  } catch (const Stopped&) {
  }
  set_game_file_fault(nullptr);
  return c.calls;
}

// The user is safe when the original is in place, or when the next start (an
// unpatch_game without faults) puts it back byte for byte.
bool recovers(const Scene& s) {
  if (test::read_all(s.game_file()) == kOriginal) return true;
  (void)unpatch_game(s.game.path(), is_known_original);
  return test::read_all(s.game_file()) == kOriginal;
}

struct Road {
  const char* name;
  std::function<void(Scene&)> before;  // runs without faults
  std::function<void(Scene&)> step;    // runs with one fault
};

TEST(FaultInjection, EveryFileOperationOfBackupPatchAndRestore) {
  auto patch = [](Scene& s) { (void)write_patched_game_file(s.game.path(), kOriginal, kPatched, "snap"); };
  auto unpatch = [](Scene& s) { (void)unpatch_game(s.game.path(), is_known_original); };
  const Road roads[] = {
      {"backup and patch write", [](Scene&) {}, patch},
      {"restore after the game", patch, unpatch},
      {"restore after a crash left the state but not the patch",
       [](Scene& s) {
         BackupState st{sha256_hex(kOriginal), sha256_hex(kPatched), "snap", true};
         (void)write_backup_state(s.game.path(), st);
       },
       unpatch},
  };
  int injected = 0, recovered = 0;
  for (const auto& road : roads) {
    for (Mode mode : {Mode::Error, Mode::Stop}) {
      int ops = 0;
      {
        Scene s;
        road.before(s);
        Counter none;
        ops = run_with_fault(none, [&] { road.step(s); });
      }
      for (int at = 0; at < ops; ++at) {
        SCOPED_TRACE(::testing::Message() << road.name << (mode == Mode::Stop ? ", stop" : ", error")
                                          << " at operation " << at << " of " << ops);
        Scene s;
        road.before(s);
        Counter c{0, at, mode};
        run_with_fault(c, [&] { road.step(s); });
        ++injected;
        bool ok = recovers(s);
        EXPECT_TRUE(ok);
        recovered += ok;
      }
    }
  }
  std::printf("fault injection: %d points injected, %d recovered\n", injected, recovered);
  EXPECT_GT(injected, 20);
  EXPECT_EQ(recovered, injected);
}

}  // namespace
}  // namespace tl
