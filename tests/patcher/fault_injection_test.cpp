#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
const std::string kOtherMod = "CWS another tool's mod of the game file";
const std::string kUpdated = "CWS the game's own update";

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

// The files under a folder, as paths relative to it ("" when it is missing).
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(fs::relative(it->path(), dir).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What a stopped or failed run left of ours that no later run needs: any
// temporary file, and a backup copy that no state.conf describes.
int orphans(const Scene& s) {
  int n = 0;
  for (const auto& name : listing(s.game.path())) n += name.ends_with(".tamberlune-tmp");
  const fs::path backups = s.data / "backup";
  for (const auto& name : listing(backups)) {
    if (name.ends_with(".tamberlune-tmp")) ++n;
    fs::path p = backups / name;
    if (p.filename() == "BrawlhallaAir.swf" && !fs::exists(p.parent_path() / "state.conf")) ++n;
  }
  return n;
}

// The file the user meant to have at the end of a road, and how they answer
// when the start-up asks about a game file it does not know.
enum class Answer { Restore, Keep };

struct Road {
  const char* name;
  std::function<void(Scene&)> before;  // runs without faults
  std::function<void(Scene&)> step;    // runs with one fault
  const std::string& meant;            // the game file the user ends with
  Answer answer = Answer::Restore;
};

bool known_or_updated(std::string_view sha) { return sha == sha256_hex(kUpdated) || is_known_original(sha); }

// One start-up without faults, the user's answer to its question when it asks
// one, then the check: the file the user meant is in place and nothing of
// ours is left in the game folder or the backup folder.
bool recovers(const Scene& s, const Road& road) {
  UnpatchOutcome outcome = recover_game_folder(s.game.path(), known_or_updated);
  if (std::holds_alternative<UnpatchUnknown>(outcome)) {
    if (road.answer == Answer::Keep) {
      keep_current_game_file(s.game.path());
    } else if (auto state = read_backup_state(s.game.path())) {
      EXPECT_TRUE(restore_game_swf(s.game.path(), *state));
    }
  }
  EXPECT_EQ(listing(s.game.path()), std::vector<std::string>{"BrawlhallaAir.swf"});
  EXPECT_EQ(listing(s.data / "backup"), std::vector<std::string>{});
  return test::read_all(s.game_file()) == road.meant && listing(s.game.path()).size() == 1 &&
         listing(s.data / "backup").empty();
}

void patch(Scene& s) { ASSERT_TRUE(write_patched_game_file(s.game.path(), kOriginal, kPatched, "snap")); }
// Another program replaced the patched file after the launcher wrote it.
void patch_then_replace(Scene& s, const std::string& by) {
  patch(s);
  s.game.write("BrawlhallaAir.swf", by);
}

TEST(FaultInjection, EveryFileOperationOfEveryGameFileRoad) {
  auto unpatch = [](Scene& s) { (void)unpatch_game(s.game.path(), known_or_updated); };
  const Road roads[] = {
      {"backup and patch write", [](Scene&) {},
       [](Scene& s) { (void)write_patched_game_file(s.game.path(), kOriginal, kPatched, "snap"); }, kOriginal},
      {"restore after the game", patch, unpatch, kOriginal},
      {"restore after a crash left the state but not the patch",
       [](Scene& s) {
         BackupState st{sha256_hex(kOriginal), sha256_hex(kPatched), "snap", true};
         ASSERT_TRUE(write_backup_state(s.game.path(), st));
       },
       unpatch, kOriginal},
      {"the game updated its file since the patch", [](Scene& s) { patch_then_replace(s, kUpdated); }, unpatch,
       kUpdated},
      {"an unknown file: the question, then restore", [](Scene& s) { patch_then_replace(s, kOtherMod); }, unpatch,
       kOriginal, Answer::Restore},
      {"an unknown file: the question, then keep", [](Scene& s) { patch_then_replace(s, kOtherMod); }, unpatch,
       kOtherMod, Answer::Keep},
      {"keep the current file", [](Scene& s) { patch_then_replace(s, kOtherMod); },
       [](Scene& s) { keep_current_game_file(s.game.path()); }, kOtherMod, Answer::Keep},
      {"restore on request", [](Scene& s) { patch_then_replace(s, kOtherMod); },
       [](Scene& s) {
         if (auto state = read_backup_state(s.game.path())) (void)restore_game_swf(s.game.path(), *state);
       },
       kOriginal, Answer::Restore},
      {"drop a backup whose patch was never written",
       [](Scene& s) {
         // What a failed patched write leaves before it drops the backup.
         ASSERT_TRUE(game_create_dirs(backup_dir(s.game.path())));
         ASSERT_TRUE(write_game_file_atomic(backup_dir(s.game.path()) / "BrawlhallaAir.swf", kOriginal));
         ASSERT_TRUE(write_backup_state(s.game.path(), {sha256_hex(kOriginal), sha256_hex(kPatched), "snap", true}));
       },
       [](Scene& s) { remove_backup(s.game.path()); }, kOriginal},
  };
  int injected = 0, recovered = 0, orphaned = 0;
  for (const auto& road : roads) {
    for (Mode mode : {Mode::Error, Mode::Stop}) {
      int ops = 0;
      {
        Scene s;
        road.before(s);
        Counter none;
        ops = run_with_fault(none, [&] { road.step(s); });
        EXPECT_TRUE(recovers(s, road)) << road.name << " without a fault";
      }
      EXPECT_GT(ops, 0) << road.name;
      for (int at = 0; at < ops; ++at) {
        SCOPED_TRACE(::testing::Message() << road.name << (mode == Mode::Stop ? ", stop" : ", error")
                                          << " at operation " << at << " of " << ops);
        Scene s;
        road.before(s);
        Counter c{0, at, mode};
        run_with_fault(c, [&] { road.step(s); });
        ++injected;
        orphaned += orphans(s);
        bool ok = recovers(s, road);
        EXPECT_TRUE(ok);
        recovered += ok;
      }
    }
  }
  std::printf("game file faults: %d points injected, %d recovered, %d orphans found and cleared\n", injected,
              recovered, orphaned);
  EXPECT_EQ(recovered, injected);
}

}  // namespace
}  // namespace tl
