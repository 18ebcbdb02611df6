#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// UTF-16LE bytes of the units, exactly as given (no zero added).
std::string units(std::u16string_view u) {
  std::string out;
  // The low byte goes first: ç (U+00E7) becomes E7 00.
  for (char16_t c : u) out += char(c & 0xFF), out += char(c >> 8);
  return out;
}

// A key of this test run alone, removed at the end.
struct TestKey {
  // The clock's tick count makes the path differ between tests and runs, so leftovers of one
  // cannot answer for another.
  std::string path = "Software\\Tamberlune-tests\\" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  // Runs even when an ASSERT leaves the test early, and takes the subkeys along with the key.
  ~TestKey() { delete_registry_tree(RegistryRoot::CurrentUser, path); }
};

TEST(Registry, ReadsPlainStringsOnly) {
  TestKey k;
  struct Case {
    // Serves both as the trace label and as the name of the value written.
    const char* name;
    RegistryValue value;
    std::optional<std::string> read;
  };
  // An optional separates "no string here" from an empty string: a lone zero reads as "", while a
  // number or an expandable string reads as nullopt, with no expansion tried. The explicit lengths
  // keep zeros inside the view, so the six units a b 0 c d 0 are all stored and the read stops at
  // "ab".
  const std::array<Case, 7> cases{{
      {"plain", {RegistryType::String, units(u"C:\\Steam\0")}, "C:\\Steam"},
      {"no terminating zero: read whole", {RegistryType::String, units(u"C:\\Jogos")}, "C:\\Jogos"},
      {"embedded zero: cut at the first", {RegistryType::String, units(std::u16string_view(u"ab\0cd\0", 6))}, "ab"},
      {"empty", {RegistryType::String, units(std::u16string_view(u"\0", 1))}, ""},
      {"accents", {RegistryType::String, units(u"Ação\0")}, "Ação"},
      {"expandable string", {RegistryType::ExpandString, units(u"%ProgramFiles%\0")}, std::nullopt},
      {"number", {RegistryType::Dword, std::string("\x01\0\0\0", 4)}, std::nullopt},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(write_registry_value(RegistryRoot::CurrentUser, k.path, c.name, c.value));
    EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, k.path, c.name), c.read);
  }
  // A missing value, a missing key and the same path under the other root all read as nullopt.
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, k.path, "missing"), std::nullopt);
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, k.path + "\\nope", "plain"), std::nullopt);
  EXPECT_EQ(read_registry_string(RegistryRoot::LocalMachine, k.path, "plain"), std::nullopt);
}

TEST(Registry, NamesIgnoreCaseAndValuesCanGo) {
  TestKey k;
  ASSERT_TRUE(write_registry_string(RegistryRoot::CurrentUser, k.path + "\\Run", "Tamberlune", "\"C:\\t.exe\""));
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, k.path + "\\RUN", "tamberlune"), "\"C:\\t.exe\"");
  // Another spelling must replace the existing value, not add a second one beside it.
  ASSERT_TRUE(write_registry_string(RegistryRoot::CurrentUser, k.path + "\\Run", "TAMBERLUNE", "novo"));
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, k.path + "\\Run", "Tamberlune"), "novo");
  EXPECT_TRUE(delete_registry_value(RegistryRoot::CurrentUser, k.path + "\\Run", "Tamberlune"));
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, k.path + "\\Run", "Tamberlune"), std::nullopt);
  // The value is already gone, so a second delete reports false.
  EXPECT_FALSE(delete_registry_value(RegistryRoot::CurrentUser, k.path + "\\Run", "Tamberlune"));
}

TEST(Registry, ListsSubkeys) {
  TestKey k;
  std::string installs = k.path + "\\Ubisoft\\Launcher\\Installs";
  // Writing a value creates the missing keys on its path, so no separate step makes the parents.
  for (const char* id : {"635", "12", "99"})
    ASSERT_TRUE(write_registry_string(RegistryRoot::CurrentUser, installs + "\\" + id, "InstallDir", "C:/Jogos"));
  ASSERT_TRUE(write_registry_string(RegistryRoot::CurrentUser, installs + "\\12\\deeper", "x", "y"));
  auto names = list_registry_subkeys(RegistryRoot::CurrentUser, installs);
  ASSERT_TRUE(names);
  // Sorted because the listing promises no order; as text, "12" comes before "635".
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"12", "635", "99"}));  // direct children only
  // A key without subkeys gives an empty list; an absent key gives nullopt.
  EXPECT_EQ(list_registry_subkeys(RegistryRoot::CurrentUser, installs + "\\12\\deeper"), std::vector<std::string>{});
  EXPECT_EQ(list_registry_subkeys(RegistryRoot::CurrentUser, k.path + "\\absent"), std::nullopt);
}

#ifndef _WIN32
TEST(RegistryStandIn, AnswersSteamFromItsLinuxRoot) {
  test::TempDir home;
  test::EnvGuard g;
  g.set("HOME", home.path().string());
  const std::string steam = "Software\\Valve\\Steam";
  // Neither a written value nor a Steam folder exists yet, so there is nothing to answer with.
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, steam, "SteamPath"), std::nullopt);

  fs::create_directories(home / ".local/share/Steam/steamapps");
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, steam, "SteamPath"),
            (home / ".local/share/Steam").string());
  // The folder alone answers SteamPath; SteamExe also needs steam.sh, which is written further
  // down.
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, steam, "SteamExe"), std::nullopt);

  // ~/.steam/steam (usually a link to the real root) comes first.
  fs::create_directories(home / ".steam");
  // Both paths now reach the same folder. The answers below must name the link itself, not its
  // target.
  fs::create_directory_symlink(home / ".local/share/Steam", home / ".steam/steam");
  home.write(".local/share/Steam/steam.sh", "#!/bin/sh\n");
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, "SOFTWARE\\valve\\steam", "steampath"),
            (home / ".steam/steam").string());
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, steam, "SteamExe"), (home / ".steam/steam/steam.sh").string());
  EXPECT_EQ(read_registry_string(RegistryRoot::LocalMachine, steam, "SteamPath"), std::nullopt);

  // A seeded value wins over the derived one.
  ASSERT_TRUE(write_registry_string(RegistryRoot::CurrentUser, steam, "SteamPath", "/seeded"));
  EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, steam, "SteamPath"), "/seeded");
  // Without this the written value would keep winning over the derived one in later reads.
  delete_registry_tree(RegistryRoot::CurrentUser, "Software\\Valve");
}
#endif

}  // namespace
}  // namespace tl
