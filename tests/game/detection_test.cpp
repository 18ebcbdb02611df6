/*
 * Checks how an installed game is found: in a folder the user picks, through Steam roots and their
 * library lists, or through Ubisoft Connect records in the registry, and then which record serves
 * the store asked for. The tests that search the disk build a small tree in a temporary folder,
 * where a game is a folder holding BrawlhallaAir.swf. find_steam_roots supplies the roots that
 * find_steam_install searches, and the tests that read the registry hold a RegistryScene for as
 * long as they run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "game/detection.h"
#include "platform/registry.h"
#include "records/work_state.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(StripVerbatimPrefix, Table) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {R"(\\?\C:\Games\Brawlhalla)", R"(C:\Games\Brawlhalla)"},
      {R"(\\?\UNC\server\share\Steam)", R"(\\server\share\Steam)"},
      {R"(\\?\D:)", R"(D:)"},          // six characters ending in the drive colon
      {R"(\\?\é:\x)", R"(\\?\é:\x)"},  // the sixth byte is not ':' (é takes two)
      {R"(\\?\Volume{0b1c}\Steam)", R"(\\?\Volume{0b1c}\Steam)"},
      {R"(\\?\C)", R"(\\?\C)"},
      {R"(C:\Plain)", R"(C:\Plain)"},
      {"/home/u/.steam/steam", "/home/u/.steam/steam"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(path_text(strip_verbatim_prefix(text_path(c.in).value())), c.want);
  }
}

// A game folder as the store leaves it.
void game_folder(const test::TempDir& t, const std::string& rel, std::vector<std::string> extra = {}) {
  // Three bytes are enough: detection succeeds here on a file that is no complete SWF.
  t.write(rel + "/BrawlhallaAir.swf", "CWS");
  for (auto& f : extra) t.write(rel + "/" + f, "dll");
}

TEST(CheckSteamGameFolder, Table) {
  struct Case {
    const char* name;
    std::function<void(const test::TempDir&)> tree;
    const char* chosen;                  // relative to the temp folder
    std::optional<std::string> folder;   // relative; nullopt: no record
    bool is_ubisoft;
  };
  // The search tries the chosen folder, then its Brawlhalla subfolder, then
  // steamapps/common/Brawlhalla below it. Either steam_api DLL beside the game file marks a Steam
  // install; with neither it counts as Ubisoft Connect.
  const Case cases[] = {
      {"the folder itself, with steam_api64.dll only",
       [](auto& t) { game_folder(t, "g", {"steam_api64.dll"}); }, "g", "g", false},
      {"the folder itself, with steam_api.dll only", [](auto& t) { game_folder(t, "g", {"steam_api.dll"}); }, "g",
       "g", false},
      {"no steam DLL: a Ubisoft Connect install", [](auto& t) { game_folder(t, "g"); }, "g", "g", true},
      {"a DLL that is a folder does not count",
       [](auto& t) {
         game_folder(t, "g");
         // A folder with the DLL's name: a bare test for existence would take this install for
         // Steam.
         fs::create_directories(t / "g" / "steam_api64.dll");
       },
       "g", "g", true},
      {"its Brawlhalla subfolder", [](auto& t) { game_folder(t, "lib/Brawlhalla", {"steam_api.dll"}); }, "lib",
       "lib/Brawlhalla", false},
      {"a Steam library root", [](auto& t) { game_folder(t, "lib/steamapps/common/Brawlhalla", {"steam_api.dll"}); },
       "lib", "lib/steamapps/common/Brawlhalla", false},
      {"the folder itself wins over its subfolder",
       [](auto& t) {
         // Only the outer folder has the DLL, so picking the subfolder by mistake would show in
         // is_ubisoft as well as in the path.
         game_folder(t, "g", {"steam_api.dll"});
         game_folder(t, "g/Brawlhalla");
       },
       "g", "g", false},
      {"the game file as a folder is no game", [](auto& t) { fs::create_directories(t / "g" / "BrawlhallaAir.swf"); },
       "g", std::nullopt, false},
      {"no game file anywhere", [](auto& t) { t.write("g/other.txt", "x"); }, "g", std::nullopt, false},
      {"a folder that does not exist", [](auto&) {}, "nowhere", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that one case's tree cannot answer for the next.
    test::TempDir t;
    c.tree(t);
    auto got = check_steam_game_folder(t / c.chosen);
    ASSERT_EQ(got.has_value(), c.folder.has_value());
    if (!got) continue;
    fs::path want = t / c.chosen;
    if (*c.folder != c.chosen) want /= fs::path(c.folder->substr(std::string(c.chosen).size() + 1)).make_preferred();
    EXPECT_EQ(path_text(got->folder), path_text(want));
    EXPECT_EQ(got->is_ubisoft, c.is_ubisoft);
    EXPECT_TRUE(got->user_chosen);
    // The label stays empty here; an install found in the Ubisoft Connect registry records does
    // carry one.
    EXPECT_FALSE(got->label);
  }
}

// libraryfolders.vdf with several libraries: one broken (no steamapps), one
// without the game, one whose appmanifest names another install folder.
TEST(FindSteamInstall, WalksTheLibrariesInOrder) {
  test::TempDir t;
  fs::path root = t / "Steam", broken = t / "Broken", empty = t / "Empty", lib = t / "Lib";
  // Broken is never created, so the walk must get past a listed library that is not on the disk at
  // all.
  fs::create_directories(root / "steamapps");
  fs::create_directories(empty / "steamapps" / "common");
  std::string vdf = "\"libraryfolders\"\n{\n";
  int n = 0;
  // The key is spelled "Path" here and "path" in the tests below, and both spellings must be read.
  // The entries are numbered 0 to 3, with the root itself first.
  for (const fs::path& p : {root, broken, empty, lib})
    vdf += "\t\"" + std::to_string(n++) + "\"\n\t{\n\t\t\"Path\"\t\t\"" + p.string() + "\"\n\t}\n";
  vdf += "}\n";
  t.write("Steam/steamapps/libraryfolders.vdf", vdf);
  // 291550 is the game's Steam app id, which is part of the manifest's file name. Its installdir
  // takes precedence over the default folder name Brawlhalla.
  t.write("Lib/steamapps/appmanifest_291550.acf", "\"AppState\"\n{\n\t\"installdir\"\t\t\"Brawl Custom\"\n}\n");
  game_folder(t, "Lib/steamapps/common/Brawl Custom", {"steam_api.dll"});
  game_folder(t, "Lib/steamapps/common/Brawlhalla");  // not the one the manifest names

  // Only the root is handed in; the other libraries are reached through its libraryfolders.vdf.
  auto got = find_steam_install({root});
  ASSERT_TRUE(got);
  EXPECT_EQ(got->folder, lib / "steamapps" / "common" / "Brawl Custom");
  EXPECT_FALSE(got->is_ubisoft);
  EXPECT_FALSE(got->user_chosen);
  EXPECT_FALSE(got->label);
}

TEST(FindSteamInstall, Table) {
  struct Case {
    const char* name;
    std::function<void(const test::TempDir&)> tree;
    std::optional<std::string> want;  // relative to the temp folder
  };
  const Case cases[] = {
      {"no appmanifest: steamapps/common/Brawlhalla of the root",
       [](auto& t) { game_folder(t, "Steam/steamapps/common/Brawlhalla"); }, "Steam/steamapps/common/Brawlhalla"},
      {"appmanifest without installdir", [](auto& t) {
         t.write("Steam/steamapps/appmanifest_291550.acf", "\"AppState\"\n{\n\t\"appid\"\t\"291550\"\n}\n");
         game_folder(t, "Steam/steamapps/common/Brawlhalla");
       },
       "Steam/steamapps/common/Brawlhalla"},
      {"a library listed twice is searched once, and the root first",
       [](auto& t) {
         // Both libraries hold the game, so the folder returned tells which was searched first.
         // The text is bare key and value pairs without braces, which the reader has to accept
         // too.
         t.write("Steam/steamapps/libraryfolders.vdf", "\"path\" \"" + (t / "Steam").string() + "\"\n\"path\" \"" +
                                                          (t / "L2").string() + "\"\n");
         game_folder(t, "L2/steamapps/common/Brawlhalla");
         game_folder(t, "Steam/steamapps/common/Brawlhalla");
       },
       "Steam/steamapps/common/Brawlhalla"},
      {"libraryfolders.vdf that is not UTF-8 adds nothing",
       [](auto& t) {
         // The byte 0xFF cannot occur in UTF-8. The second line is valid and names a library that
         // does hold the game, so finding nothing shows that the file is dropped whole, not line
         // by line.
         t.write("Steam/steamapps/libraryfolders.vdf", "\"path\" \"" + (t / "L2").string() + "\xff\"\n\"path\" \"" +
                                                          (t / "L2").string() + "\"\n");
         game_folder(t, "L2/steamapps/common/Brawlhalla");
       },
       std::nullopt},
      {"nothing installed", [](auto& t) { fs::create_directories(t / "Steam" / "steamapps"); }, std::nullopt},
      // installdir is one plain name under steamapps/common; any other value
      // takes the default name instead of leading elsewhere.
      {"an absolute installdir is not followed",
       [](auto& t) {
         // In std::filesystem, appending an absolute path replaces the base, so a plain join would
         // lead straight to Elsewhere, where a game is waiting. The default folder does not exist
         // either, so nothing is found.
         game_folder(t, "Elsewhere");
         t.write("Steam/steamapps/appmanifest_291550.acf",
                 "\"installdir\" \"" + (t / "Elsewhere").string() + "\"\n");
       },
       std::nullopt},
      {"an installdir climbing out is not followed",
       [](auto& t) {
         // From steamapps/common, ../../Brawlhalla leads to Steam/Brawlhalla. Both places hold a
         // game, so the folder returned shows which one was taken.
         game_folder(t, "Steam/Brawlhalla");
         game_folder(t, "Steam/steamapps/common/Brawlhalla");
         t.write("Steam/steamapps/appmanifest_291550.acf", "\"installdir\" \"../../Brawlhalla\"\n");
       },
       "Steam/steamapps/common/Brawlhalla"},
      {"an installdir with a slash is not followed",
       [](auto& t) {
         // The game really lies at the nested place, so a search that followed the value would
         // succeed and fail the test.
         game_folder(t, "Steam/steamapps/common/x/Brawlhalla");
         t.write("Steam/steamapps/appmanifest_291550.acf", "\"installdir\" \"x/Brawlhalla\"\n");
       },
       std::nullopt},
      {"an installdir of a device name is not followed",
       [](auto& t) {
         // CON is the console on Windows, whatever folder it is joined to. It is refused on other
         // platforms as well, since this case runs on all of them.
         game_folder(t, "Steam/steamapps/common/Brawlhalla");
         t.write("Steam/steamapps/appmanifest_291550.acf", "\"installdir\" \"CON\"\n");
       },
       "Steam/steamapps/common/Brawlhalla"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir t;
    c.tree(t);
    auto got = find_steam_install({t / "Steam"});
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->folder, t / *c.want);
    }
  }
}

// A relative library path would be searched from the current folder.
TEST(FindSteamInstall, ARelativeLibraryPathIsNotSearched) {
  test::TempDir t;
  t.write("Steam/steamapps/libraryfolders.vdf", "\"path\" \"Rel\"\n");
  game_folder(t, "Rel/steamapps/common/Brawlhalla");
  // The current folder belongs to the whole process. It is put back before the check and before t
  // is removed, as Windows does not delete a folder that is some process's current one.
  const fs::path before = fs::current_path();
  fs::current_path(t.path());
  auto got = find_steam_install({t / "Steam"});
  fs::current_path(before);
  EXPECT_FALSE(got.has_value());
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// Registry values seeded for one test and removed after it; HOME points at
// an empty folder so no real Steam install answers.
struct RegistryScene {
  // XDG_DATA_HOME is cleared because, where set, it takes the place of .local/share under HOME and
  // could lead out of the empty folder.
  RegistryScene() { env.set("HOME", home.path().string()).unset("XDG_DATA_HOME"); }
  // A destructor's body runs before the members go, so the keys are deleted while HOME still
  // points at the temporary folder.
  ~RegistryScene() {
    delete_registry_tree(RegistryRoot::CurrentUser, R"(Software\Valve\Steam)");
    delete_registry_tree(RegistryRoot::LocalMachine, R"(SOFTWARE\WOW6432Node\Valve\Steam)");
    delete_registry_tree(RegistryRoot::LocalMachine, R"(SOFTWARE\Valve\Steam)");
    delete_registry_tree(RegistryRoot::LocalMachine, R"(SOFTWARE\WOW6432Node\Ubisoft\Launcher\Installs)");
    delete_registry_tree(RegistryRoot::LocalMachine, R"(SOFTWARE\Ubisoft\Launcher\Installs)");
  }
  // ASSERT_TRUE returns from this function alone: a failed write is reported as a failure, but the
  // calling test goes on.
  void set(RegistryRoot root, const std::string& key, const char* name, const std::string& value) {
    ASSERT_TRUE(write_registry_string(root, key, name, value));
  }
  test::TempDir home, t;
  // Declared after the folders, so it is destroyed before the one that HOME names.
  test::EnvGuard env;
};

TEST(FindSteamRoots, LinuxRegistryOrderCanonicalFormsOnce) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: mingw's std::filesystem cannot make symbolic links";
  RegistryScene s;
  fs::create_directories(s.t / "Steam" / "steamapps");
  fs::create_directories(s.t / "Other" / "steamapps");
  fs::create_directories(s.t / "NoApps");
  fs::create_directory_symlink(s.t / "Steam", s.t / "SteamLink");
  // SteamPath through a link and with a doubled slash; InstallPath names the
  // same folder plainly, then a folder without steamapps, then another root.
  s.set(RegistryRoot::CurrentUser, R"(Software\Valve\Steam)", "SteamPath", (s.t / "SteamLink").string() + "//");
  s.set(RegistryRoot::LocalMachine, R"(SOFTWARE\WOW6432Node\Valve\Steam)", "InstallPath", (s.t / "Steam").string());
  s.set(RegistryRoot::LocalMachine, R"(SOFTWARE\Valve\Steam)", "InstallPath", (s.t / "NoApps").string());
  auto roots = find_steam_roots();
  // Three values give one root: the link with its doubled slash and the plain path resolve to the
  // same folder, and NoApps is dropped for having no steamapps.
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0], fs::canonical(s.t / "Steam"));

  // Overwrites the NoApps value. The key now names a usable root, which is listed after the one
  // from the keys read earlier.
  s.set(RegistryRoot::LocalMachine, R"(SOFTWARE\Valve\Steam)", "InstallPath", (s.t / "Other").string());
  roots = find_steam_roots();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[1], fs::canonical(s.t / "Other"));
}

// Windows ignores letter case in names: a root written by the registry in
// another case is the same folder, listed once under the case stored on disk,
// and the game path keeps that case.
TEST(FindSteamRoots, WindowsTheFoldersOwnLetterCase) {
  if (!test::on_windows()) GTEST_SKIP() << "Windows only: Linux names differ by letter case";
  RegistryScene s;
  game_folder(s.t, "SteamRoot/steamapps/common/Brawlhalla", {"steam_api64.dll"});
  const fs::path real = s.t / "SteamRoot";
  // SteamPath with forward slashes, as Steam writes it.
  std::string lower = path_text(s.t / "steamroot"), upper = path_text(s.t / "STEAMROOT");
  std::replace(lower.begin(), lower.end(), '\\', '/');
  s.set(RegistryRoot::CurrentUser, R"(Software\Valve\Steam)", "SteamPath", lower);
  s.set(RegistryRoot::LocalMachine, R"(SOFTWARE\WOW6432Node\Valve\Steam)", "InstallPath", upper);
  auto roots = find_steam_roots();
  ASSERT_EQ(roots.size(), 1u);
  // No registry value contains this spelling, so it can only have come from the disk.
  EXPECT_EQ(path_text(roots[0].filename()), "SteamRoot");
  EXPECT_TRUE(fs::equivalent(roots[0], real));
  EXPECT_FALSE(path_text(roots[0]).starts_with(R"(\\?\)")) << path_text(roots[0]);
  auto got = find_steam_install(roots);
  ASSERT_TRUE(got);
  // Only the end is compared, because resolving the root may change how the temporary folder's own
  // path is spelled.
  EXPECT_TRUE(path_text(got->folder).ends_with(R"(\SteamRoot\steamapps\common\Brawlhalla)")) << path_text(got->folder);
}

TEST(FindSteamRoots, NothingInstalled) {
  RegistryScene s;
  EXPECT_TRUE(find_steam_roots().empty());
}

TEST(FindSteamInstall, FromTheRegistryRoots) {
  RegistryScene s;
  game_folder(s.t, "Steam/steamapps/common/Brawlhalla", {"steam_api.dll"});
  s.set(RegistryRoot::CurrentUser, R"(Software\Valve\Steam)", "SteamPath", (s.t / "Steam").string());
  auto got = find_steam_install(find_steam_roots());
  ASSERT_TRUE(got);
  // Roots come back with links resolved, and the temporary folder may itself lie behind a link, so
  // the expected path is resolved as well.
  EXPECT_EQ(got->folder, fs::canonical(s.t / "Steam") / "steamapps" / "common" / "Brawlhalla");
}

TEST(FindUbisoftInstall, TakesTheInstallWhoseFolderHoldsTheGame) {
  RegistryScene s;
  const std::string wow = R"(SOFTWARE\WOW6432Node\Ubisoft\Launcher\Installs)";
  const std::string plain = R"(SOFTWARE\Ubisoft\Launcher\Installs)";
  game_folder(s.t, "Ubi/games/Brawlhalla");
  // Three records under two parent keys: the folder named by 635 does not exist, 720 has no
  // InstallDir, and 4001 leads to the game. The search has to pass over the first two and go on to
  // the second parent key.
  s.set(RegistryRoot::LocalMachine, wow + R"(\635)", "InstallDir", (s.t / "Ubi/games/OtherGame").string());
  s.set(RegistryRoot::LocalMachine, wow + R"(\720)", "Other", "x");  // no InstallDir
  s.set(RegistryRoot::LocalMachine, plain + R"(\4001)", "InstallDir", (s.t / "Ubi/games/Brawlhalla").string());
  auto got = find_ubisoft_install();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->folder, s.t / "Ubi/games/Brawlhalla");
  // The label is the name of the registry subkey the install was found under.
  EXPECT_EQ(got->label, "4001");
  EXPECT_TRUE(got->is_ubisoft);
  EXPECT_FALSE(got->user_chosen);

  // The two records under the other parent key remain, and neither leads to a game.
  delete_registry_tree(RegistryRoot::LocalMachine, plain);
  EXPECT_FALSE(find_ubisoft_install());
}

TEST(SelectedGameInstall, PerStore) {
  GameInstall steam, ubi, chosen_steam, chosen_ubi;
  steam.folder = "/steam";
  ubi.folder = "/ubi";
  ubi.is_ubisoft = true;
  chosen_steam.folder = "/chosen-steam";
  chosen_steam.user_chosen = true;
  // Copied so that user_chosen stays true; the folder and the store are then changed.
  chosen_ubi = chosen_steam;
  chosen_ubi.folder = "/chosen-ubi";
  chosen_ubi.is_ubisoft = true;
  struct Case {
    const char* name;
    std::optional<GameInstall> chosen, steam, ubi;
    bool want_steam;
    std::optional<fs::path> want;
  };
  // A chosen folder counts only for its own store. For the other store the detected record is
  // used, and without one the answer is empty: with a chosen and a detected Ubisoft install but no
  // Steam record, asking for Steam gives nothing.
  const Case cases[] = {
      {"chosen Steam folder for Steam", chosen_steam, steam, ubi, true, "/chosen-steam"},
      {"chosen Steam folder, asking for Ubisoft Connect", chosen_steam, steam, ubi, false, "/ubi"},
      {"chosen Ubisoft folder for Ubisoft Connect", chosen_ubi, steam, ubi, false, "/chosen-ubi"},
      {"chosen Ubisoft folder, asking for Steam", chosen_ubi, steam, ubi, true, "/steam"},
      {"chosen Ubisoft folder, no Steam record", chosen_ubi, std::nullopt, ubi, true, std::nullopt},
      {"nothing chosen", std::nullopt, steam, ubi, true, "/steam"},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkState state;
    state.chosen_install = c.chosen;
    state.steam_install = c.steam;
    state.ubisoft_install = c.ubi;
    auto got = selected_game_install(state, c.want_steam);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->folder, *c.want);
    }
  }
}

}  // namespace
}  // namespace tl
