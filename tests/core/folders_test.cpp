/*
 * Checks how the data folder, settings file and crash file are located from environment variables,
 * and how log lines are appended in the data folder. Each test changes variables through an
 * EnvGuard and asks again after each step, so an assertion depends on what the lines above it left
 * set. The lookups compare made-up paths, while the log tests write in a TempDir.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/folders.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(Folders, DataDirRules) {
  test::EnvGuard env;
  // Both variables are set, so the first check shows TAMBERLUNE_DATA winning. It is used as it
  // stands, with no launcher folder name added.
  env.set("TAMBERLUNE_DATA", "/x/data").set("LOCALAPPDATA", "/la");
  EXPECT_EQ(data_dir(), fs::path("/x/data"));
  env.set("TAMBERLUNE_DATA", "");
  EXPECT_EQ(data_dir(), fs::path(""));  // set but empty: the working folder
  env.unset("TAMBERLUNE_DATA");
  EXPECT_EQ(data_dir(), fs::path("/la/tamberlune-launcher"));
  env.unset("LOCALAPPDATA");
  if (test::on_windows()) {  // no LOCALAPPDATA: the system's temporary folder
    test::TempDir tmp;
    env.set("TMP", tmp.path().string()).set("TEMP", tmp.path().string());
    EXPECT_EQ(data_dir(), tmp / "tamberlune-launcher");
  }
}

TEST(Folders, LinuxDataDirFallsBackToXdg) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: XDG folders";
  test::EnvGuard env;
  // LOCALAPPDATA counts on Linux too, so it must be cleared before the XDG variables can decide.
  env.unset("TAMBERLUNE_DATA").unset("LOCALAPPDATA").set("XDG_DATA_HOME", "/xdg");
  EXPECT_EQ(data_dir(), fs::path("/xdg/tamberlune-launcher"));
  env.unset("XDG_DATA_HOME").set("HOME", "/home/u");
  EXPECT_EQ(data_dir(), fs::path("/home/u/.local/share/tamberlune-launcher"));
  test::TempDir tmp;
  // With XDG_DATA_HOME and HOME both gone, the temporary folder is the last resort.
  env.unset("HOME").set("TMPDIR", tmp.path().string());
  EXPECT_EQ(data_dir(), tmp / "tamberlune-launcher");
}

TEST(Folders, SettingsPathRules) {
  test::EnvGuard env;
  env.set("TAMBERLUNE_CONF", "/c/my.conf").set("APPDATA", "/ad");
  EXPECT_EQ(settings_file_path(), fs::path("/c/my.conf"));
  env.unset("TAMBERLUNE_CONF");
  EXPECT_EQ(settings_file_path(), fs::path("/ad/tamberlune/launcher.conf"));
  env.unset("APPDATA");
  // Unlike the data folder, the settings file has no temporary-folder fallback here.
  if (test::on_windows()) { EXPECT_EQ(settings_file_path(), std::nullopt); }
}

TEST(Folders, LinuxSettingsPathFallsBackToXdg) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: XDG folders";
  test::EnvGuard env;
  env.unset("TAMBERLUNE_CONF").unset("APPDATA").set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(settings_file_path(), fs::path("/cfg/tamberlune/launcher.conf"));
}

TEST(Folders, CrashPathIsInTheDataFolder) {
  test::EnvGuard env;
  env.set("TAMBERLUNE_DATA", "/d");
  EXPECT_EQ(launcher_crash_path(), fs::path("/d/launcher-crash.txt"));
  // Asking for the path must not create the folder.
  EXPECT_FALSE(fs::exists("/d"));
}

TEST(LauncherLog, AppendsStampedLinesCreatingTheFolder) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("TAMBERLUNE_DATA", (dir / "not" / "yet").string());
  // Times taken on both sides of the calls bound the stamps, so no fixed clock is needed.
  auto before = unix_seconds_now();
  append_launcher_log("rede: primeira");
  append_launcher_log("duas\nlinhas");
  auto after = unix_seconds_now();

  std::string text = test::read_all(dir / "not" / "yet" / "launcher.log");
  std::smatch m;
  // The match covers the whole file: two entries in call order, with the inner line feed kept and
  // no stamp on the continuation line.
  ASSERT_TRUE(std::regex_match(text, m, std::regex("(\\d+) rede: primeira\n(\\d+) duas\nlinhas\n"))) << text;
  for (int i = 1; i <= 2; ++i) {
    auto secs = std::stoull(m[i].str());
    EXPECT_GE(secs, before);
    EXPECT_LE(secs, after);
  }
}

TEST(LauncherLog, UnwritableFolderIsSilent) {
  test::TempDir dir;
  test::EnvGuard env;
  dir.write("file", "x");
  env.set("TAMBERLUNE_DATA", (dir / "file" / "below").string());  // a file stands in the way
  append_launcher_log("nada");
  EXPECT_FALSE(fs::exists(dir / "file" / "below"));
}

}  // namespace
}  // namespace tl
