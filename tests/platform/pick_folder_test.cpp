#include <gtest/gtest.h>

#include <filesystem>

#include "core/paths.h"
#include "platform/dialog.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// A stand-in for the desktop's dialog program: it records its arguments and
// answers as a user would.
void fake_zenity(const test::TempDir& bin, const std::string& body) {
  fs::path script = bin.write("zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (bin / "args").string() + "'\n" + body);
  fs::permissions(script, fs::perms::owner_all);
}

TEST(PickFolder, LinuxReturnsTheChosenFolder) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: zenity stands in for the dialog";
  test::TempDir bin;
  fake_zenity(bin, "printf '/home/u/Jogos/Brawlhalla Á\\n'\n");
  test::EnvGuard env;
  env.set("PATH", bin.path().string());
  EXPECT_EQ(pick_folder("Pasta do Brawlhalla"), text_path("/home/u/Jogos/Brawlhalla Á").value());
  EXPECT_EQ(test::read_all(bin / "args"), "--file-selection\n--directory\n--title=Pasta do Brawlhalla\n");
}

TEST(PickFolder, LinuxCancelledOrMissingGivesNone) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: zenity stands in for the dialog";
  test::TempDir bin;
  test::EnvGuard env;
  env.set("PATH", bin.path().string());
  EXPECT_EQ(pick_folder("t"), std::nullopt);  // no dialog program at all
  fake_zenity(bin, "exit 1\n");
  EXPECT_EQ(pick_folder("t"), std::nullopt);
  fake_zenity(bin, "exit 0\n");  // nothing printed
  EXPECT_EQ(pick_folder("t"), std::nullopt);
}

TEST(PickFile, LinuxAsksForOneFilteredFile) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: zenity stands in for the dialog";
  test::TempDir bin;
  fake_zenity(bin, "printf '/home/u/Paletas/minha paleta.json\\n'\n");
  test::EnvGuard env;
  env.set("PATH", bin.path().string());
  EXPECT_EQ(pick_file("Paleta do Velmora's Colormaker", {"json", "xml"}), text_path("/home/u/Paletas/minha paleta.json").value());
  EXPECT_EQ(test::read_all(bin / "args"), "--file-selection\n--file-filter=Paleta do Velmora's Colormaker | *.json *.xml\n");
  fake_zenity(bin, "exit 1\n");  // cancelled
  EXPECT_EQ(pick_file("Paleta do Velmora's Colormaker", {"json", "xml"}), std::nullopt);
}

}  // namespace
}  // namespace tl
