#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "platform/dynlib.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "support/platform.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Someone who can drop a file in the launcher's folder or the folder it was
// started from (a Downloads folder) plants programs and DLLs named like the
// system's; none of them may ever run.

// Polls for a file; a planted program or DLL that ran has left it.
bool appears(const fs::path& p, std::chrono::milliseconds limit) {
  for (auto waited = 0ms; waited < limit; waited += 20ms) {
    if (fs::exists(p)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return fs::exists(p);
}

// A stand-in program that leaves "<name>.ran" beside itself when started.
void plant_program(const fs::path& folder, const std::string& name) {
  fs::copy_file(TAMBERLUNE_TEST_HELPER, folder / name, fs::copy_options::overwrite_existing);
  std::ofstream(folder / (name + ".actions"), std::ios::binary) << "touch " << path_text(folder / (name + ".ran")) << "\n";
}

TEST(Planted, ProgramsBesideTheLauncherOrInTheCurrentFolderNeverRun) {
  if (!test::on_windows()) GTEST_SKIP() << "Windows only: Linux searches PATH alone";
  test::TempDir cwd_dir;
  const fs::path own_folder = current_exe_path()->parent_path();
  const std::vector<std::string> names{"explorer.exe", "powershell.exe"};
  std::vector<fs::path> planted;
  for (const fs::path& folder : {own_folder, cwd_dir.path()})
    for (const auto& n : names) {
      plant_program(folder, n);
      planted.push_back(folder / n);
    }
  const fs::path before = fs::current_path();
  fs::current_path(cwd_dir.path());

  // The plant works: a bare name would have found the one beside the program.
  ProcessSpec bare;
  bare.program = "explorer.exe";
  bare.in = bare.out = bare.err = StreamTarget::null();
  auto control = start_process(bare);
  ASSERT_TRUE(control) << control.error();
  (void)control->wait();
  EXPECT_TRUE(appears(own_folder / "explorer.exe.ran", 20s));
  fs::remove(own_folder / "explorer.exe.ran");

  test::TempDir work;
  open_in_explorer(path_text(work.path()));
  show_balloon_notification("Tamberlune", "teste");
  (void)copy_file_to_clipboard(work.write("clip.mp4", "x"));  // waits for its tool
  // The detached starts had as long as the waited one to run: a generous
  // limit for the planted ones to show up, were they started.
  for (const auto& p : planted) EXPECT_FALSE(appears(fs::path(p.string() + ".ran"), 3s)) << path_text(p);

  fs::current_path(before);
  for (const auto& p : planted) {
    std::error_code ec;
    fs::remove(p, ec);
    fs::remove(fs::path(p.string() + ".actions"), ec);
    fs::remove(fs::path(p.string() + ".ran"), ec);
    fs::remove(fs::path(p.string() + ".calls"), ec);
  }
}

#ifdef TAMBERLUNE_TEST_PLANT_DLL
// The DLLs the shipped launcher and its window library load by name (and the
// static imports that are not among Windows' KnownDLLs), planted beside a copy
// of tamberlune.exe and in the folder it starts from; it opens its window,
// draws and closes without loading one.
TEST(Planted, DllsBesideTheLauncherOrInTheCurrentFolderNeverLoad) {
  if (!test::have_display()) GTEST_SKIP() << "no X server";
  const std::vector<std::string> names{
      "dwmapi.dll", "dinput8.dll", "xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll", "xinput1_2.dll",
      "xinput1_1.dll", "shcore.dll", "opengl32.dll", "bcrypt.dll", "crypt32.dll", "winmm.dll", "ksuser.dll",
      "avrt.dll", "secur32.dll", "iphlpapi.dll", "wintrust.dll", "version.dll", "uxtheme.dll", "dbghelp.dll"};
  // Wine's own shlwapi imports shcore, which Wine (unlike Windows, where
  // shcore is a KnownDLL) looks for beside the program before main runs.
  std::vector<std::string> planted_names;
  for (const auto& n : names)
    if (!(test::under_wine() && n == "shcore.dll")) planted_names.push_back(n);
  test::TempDir app, cwd, data;
  fs::copy_file(TAMBERLUNE_EXE, app / "tamberlune.exe");
  for (const fs::path& folder : {app.path(), cwd.path()})
    for (const auto& n : planted_names) fs::copy_file(TAMBERLUNE_TEST_PLANT_DLL, folder / n);

  // The plant works: loaded by a path, it marks the load.
  fs::copy_file(TAMBERLUNE_TEST_PLANT_DLL, app / "tl-plant-control.dll");
  auto control = load_library(app / "tl-plant-control.dll");
  ASSERT_TRUE(control) << control.error();
  ASSERT_TRUE(appears(app / "tl-plant-control.dll.ran", 5s));

  auto r = test::run_program(app / "tamberlune.exe", {},
                             {{"TAMBERLUNE_DATA", (data / "data").string()},
                              {"TAMBERLUNE_CONF", (data / "launcher.conf").string()},
                              {"TAMBERLUNE_CLOSE_AT", "0.5"},
                              {"TAMBERLUNE_NO_SPLASH", "1"}},
                             cwd.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const fs::path& folder : {app.path(), cwd.path()})
    for (const auto& n : planted_names) EXPECT_FALSE(fs::exists(folder / (n + ".ran"))) << path_text(folder / n);
}
#endif

}  // namespace
}  // namespace tl
