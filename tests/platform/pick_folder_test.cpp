/*
 * Checks the Linux folder and file pickers by running them against scripted dialog programs. Each
 * test points PATH at a temporary folder, puts a fake zenity or kdialog there, calls the picker,
 * then compares its answer with what the script printed and its command line with the recorded
 * arguments. Three outcomes are kept apart: a chosen path, a cancelled dialog (nullopt) and an
 * error when no dialog program exists.
 */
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
void fake_dialog(const test::TempDir& bin, const char* name, const std::string& body) {
  // One argument goes on each line, and ">" empties the record first, so "args" describes the
  // latest run only. The body comes last: its output and exit code are the dialog's answer.
  fs::path script = bin.write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (bin / "args").string() + "'\n" + body);
  fs::permissions(script, fs::perms::owner_all);
}

TEST(PickFolder, LinuxReturnsTheChosenFolder) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: zenity stands in for the dialog";
  test::TempDir bin;
  fake_dialog(bin, "zenity", "printf '/home/u/Jogos/Brawlhalla Á\\n'\n");
  test::EnvGuard env;
  env.set("PATH", bin.path().string());
  // The script ends its answer with a newline; the expected path has none, so the picker must
  // strip it.
  EXPECT_EQ(pick_folder("Pasta do Brawlhalla"), text_path("/home/u/Jogos/Brawlhalla Á").value());
  EXPECT_EQ(test::read_all(bin / "args"), "--file-selection\n--directory\n--title=Pasta do Brawlhalla\n");
}

TEST(PickFolder, LinuxCancelledGivesNone) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: zenity stands in for the dialog";
  test::TempDir bin;
  test::EnvGuard env;
  env.set("PATH", bin.path().string());
  fake_dialog(bin, "zenity", "exit 1\n");
  EXPECT_EQ(pick_folder("t"), std::nullopt);
  // Success with no output must count as cancelled too, not as an empty path.
  fake_dialog(bin, "zenity", "exit 0\n");  // nothing printed
  EXPECT_EQ(pick_folder("t"), std::nullopt);
}

TEST(PickFolder, LinuxFallsBackToKdialogThenSaysThereIsNone) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: kdialog stands in for the dialog";
  test::TempDir bin;
  test::EnvGuard env;
  env.set("PATH", bin.path().string());
  Picked none = pick_folder("t");  // no dialog program at all
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kNoFolderPicker);
  EXPECT_FALSE(pick_file("Paleta", {"json"}));

  // With zenity still absent from PATH, only the fallback can answer.
  fake_dialog(bin, "kdialog", "printf '/home/u/Jogos/Brawlhalla\\n'\n");
  EXPECT_EQ(pick_folder("Pasta do Brawlhalla"), text_path("/home/u/Jogos/Brawlhalla").value());
  EXPECT_EQ(test::read_all(bin / "args"), "--title\nPasta do Brawlhalla\n--getexistingdirectory\n.\n");
  EXPECT_EQ(pick_file("Paleta", {"json", "xml"}), text_path("/home/u/Jogos/Brawlhalla").value());
  // kdialog takes the patterns before the label, "*.json *.xml|Paleta"; zenity gets the label
  // first.
  EXPECT_EQ(test::read_all(bin / "args"), "--getopenfilename\n.\n*.json *.xml|Paleta\n");
  fake_dialog(bin, "kdialog", "exit 1\n");  // cancelled
  EXPECT_EQ(pick_folder("t"), std::nullopt);
}

TEST(PickFile, LinuxAsksForOneFilteredFile) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: zenity stands in for the dialog";
  test::TempDir bin;
  fake_dialog(bin, "zenity", "printf '/home/u/Paletas/minha paleta.json\\n'\n");
  test::EnvGuard env;
  env.set("PATH", bin.path().string());
  EXPECT_EQ(pick_file("Paleta do Velmora's Colormaker", {"json", "xml"}), text_path("/home/u/Paletas/minha paleta.json").value());
  EXPECT_EQ(test::read_all(bin / "args"), "--file-selection\n--file-filter=Paleta do Velmora's Colormaker | *.json *.xml\n");
  fake_dialog(bin, "zenity", "exit 1\n");  // cancelled
  EXPECT_EQ(pick_file("Paleta do Velmora's Colormaker", {"json", "xml"}), std::nullopt);
}

}  // namespace
}  // namespace tl
