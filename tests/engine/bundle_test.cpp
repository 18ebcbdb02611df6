/*
 * Follows the choice of an engine package from small parts to the whole: the key cut from a file
 * name, the order of two candidates, the folder scan, and the selection that joins these with the
 * engine_bundle_url setting. The first two are pure text checks driven by tables. The others lay
 * out real files in a temp folder, because the result depends on what exists on disk. The last
 * test passes no settings or folders and lets the environment lead to both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "engine/bundle.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The key is the last path segment without its final .tle, cut at the first '-'. So
// "dir/2.0.0-b.tle" gives "2.0.0", "engine.tar.tle" loses one ending and gives "engine.tar", and
// "-a.tle" has nothing before the dash and gives an empty key.
TEST(EngineBundle, NameKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.4.2-win64.tle", "1.4.2"}, {"x.TLE", "x"},           {"engine.tar.tle", "engine.tar"},
      {"-a.tle", ""},               {"a-b-c.tle", "a"},       {"dir/2.0.0-b.tle", "2.0.0"},
      {"tamberlune-engine.tle", "tamberlune"},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(bundle_name_key(name), key) << name;
}

// Most pairs are listed both ways round, and one path is compared with itself. Together they check
// for a strict order, which standard sorting and maximum algorithms require. In the first pair the
// majors are equal and 9 < 10 decides, while as text "1.10.0" would sort first.
TEST(EngineBundle, Order) {
  struct Case {
    const char* a;
    const char* b;
    bool a_first;
  };
  const Case cases[] = {
      {"/p/1.9.3-b.tle", "/p/1.10.0-a.tle", true},   // versions, not text
      {"/p/1.10.0-a.tle", "/p/1.9.3-b.tle", false},
      {"/p/2.0.0-a.tle", "/p/2.0.0-b.tle", true},    // equal keys: by path
      {"/p/2.0.0-b.tle", "/p/2.0.0-a.tle", false},
      {"/p/1.0-z.tle", "/p/1.0.0-a.tle", true},      // 1.0 equals 1.0.0: by path, '-' < '.'
      {"/p/1.0.0-a.tle", "/p/1.0-z.tle", false},
      {"/p/B/1.tle", "/p/a/1.tle", true},            // case matters: 'B' < 'a'
      {"/p/x/1.tle", "/p/x/1.tle", false},
      {"/p/1.tle", "/p/1.tle/1.tle", true},          // a shorter path first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " < " + c.b);
    EXPECT_EQ(compare_bundle_candidates(c.a, c.b), c.a_first);
  }
}

// Only the ending of the name counts: "tle" has no dot, "d.tle.part" ends in another extension,
// and the folder "folder.tle" is still returned.
TEST(EngineBundle, ScanTakesTleOfAnyCaseAndSkipsMissingFolders) {
  test::TempDir t;
  t.write("one/a.tle", "");
  t.write("one/b.TlE", "");
  t.write("one/c.tlp", "");
  t.write("one/tle", "");
  t.write("one/d.tle.part", "");
  fs::create_directories(t / "one/folder.tle");
  t.write("two/e.tle", "");
  // The missing folder comes first, so a scan that stopped there would return no names.
  BundleScan scan({t / "missing", t / "one", t / "two"});
  std::vector<std::string> names;
  while (auto p = scan.next_bundle_file()) names.push_back(p->filename().string());
  // The last name stays out of the sort, so e.tle must really have come last, after everything in
  // folder "one".
  std::sort(names.begin(), names.end() - 1);  // order within a folder is the file system's
  EXPECT_EQ(names, (std::vector<std::string>{"a.tle", "b.TlE", "folder.tle", "e.tle"}));
}

// A usable last segment of the address is looked up in each folder in turn. When it is refused or
// found nowhere, the highest candidate of all folders together wins: data has 1.0-a, exe has
// 1.2-a, and the result is exe/1.2-a.tle.
TEST(EngineBundle, Selection) {
  struct Case {
    const char* name;
    const char* url;  // "" : no setting
    std::vector<const char*> data_packs, exe_dir;
    const char* want;  // "" : none; else "data/NAME" or "exe/NAME"
  };
  const Case cases[] = {
      {"setting's file in data packs beats a higher one beside the exe", "https://h/x/engine-1.5.0.tle",
       {"engine-1.5.0.tle"}, {"engine-9.0.0.tle"}, "data/engine-1.5.0.tle"},
      {"setting's file found in the second folder", "https://h/x/engine-1.5.0.tle", {"9.tle"},
       {"engine-1.5.0.tle"}, "exe/engine-1.5.0.tle"},
      {"query in the address: newest instead", "https://h/e.tle?x=1", {"e.tle", "2.0-x.tle"}, {}, "data/2.0-x.tle"},
      {"fragment in the address", "https://h/e.tle#f", {"e.tle", "2.0-x.tle"}, {}, "data/2.0-x.tle"},
      {"named file in no folder: newest", "https://h/absent.tle", {"1.0-a.tle"}, {"1.2-a.tle"}, "exe/1.2-a.tle"},
      {"version order", "", {"1.10.0-a.tle", "1.9.3-b.tle"}, {}, "data/1.10.0-a.tle"},
      {"equal keys: last path", "", {"2.0.0-a.tle", "2.0.0-b.tle"}, {}, "data/2.0.0-b.tle"},
      {"upper-case ending found by the scan", "", {"x.TLE"}, {}, "data/x.TLE"},
      {"a setting naming x.TLE is not accepted", "x.TLE", {"x.TLE", "0.5.tle"}, {}, "data/0.5.tle"},
      {"a bare name is its own last segment", "1.0.tle", {"1.0.tle", "3.0.tle"}, {}, "data/1.0.tle"},
      {"a name of the ending alone", ".tle", {".tle", "1.tle"}, {}, "data/.tle"},
      {"backslash in the name", "a\\1.tle", {"1.tle", "2.tle"}, {}, "data/2.tle"},
      {"a device name is not taken", "https://h/NUL.tle", {"2.tle"}, {}, "data/2.tle"},
      {"nor one in other letters", "https://h/Com1.tle", {"2.tle"}, {}, "data/2.tle"},
      {"nothing at all", "https://h/e.tle", {}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir t;
    fs::create_directories(t / "data");
    fs::create_directories(t / "exe");
    for (const char* n : c.data_packs) t.write(std::string("data/") + n, "x");
    for (const char* n : c.exe_dir) t.write(std::string("exe/") + n, "x");
    Settings s;
    // An empty url leaves the setting absent instead of storing an empty value.
    if (*c.url) set_setting_text(s, "engine_bundle_url", c.url);
    auto got = find_engine_bundle_in(s, {t / "data", t / "exe"});
    if (!*c.want) {
      EXPECT_EQ(got, std::nullopt);
    } else {
      EXPECT_EQ(got, t / c.want);
    }
  }
}

// On Windows "C:1.tle" joined to a folder names a file on drive C's current
// folder instead; the name is refused everywhere, and on Linux, where such a
// file can sit in the pack folder, the newest package is taken instead.
TEST(EngineBundle, ANameWithADriveColonIsNotTaken) {
  if (test::on_windows()) GTEST_SKIP() << "no file of that name can exist here";
  // The colon name is tried both as the last segment of an address and as the entire setting.
  for (const char* url : {"https://h/x/C:1.tle", "C:1.tle"}) {
    SCOPED_TRACE(url);
    test::TempDir t;
    t.write("data/C:1.tle", "x");
    t.write("data/2.tle", "x");
    Settings s;
    set_setting_text(s, "engine_bundle_url", url);
    // C:1.tle does exist in this folder, so getting 2.tle shows that the name was refused, not
    // merely not found.
    EXPECT_EQ(find_engine_bundle_in(s, {t / "data"}), t / "data/2.tle");
  }
}

TEST(EngineBundle, ReadsSettingsAndPackFoldersAfresh) {
  test::TempDir t;
  test::EnvGuard env;
  env.set("TAMBERLUNE_DATA", (t / "data").string()).set("TAMBERLUNE_CONF", (t / "launcher.conf").string());
  // Cleared so that a value inherited from the surrounding session cannot influence the lookup.
  env.unset("APPIMAGE");
  t.write("data/packs/1.0.0-a.tle", "x");
  t.write("data/packs/3.0.0-a.tle", "x");
  EXPECT_EQ(find_engine_bundle(), t / "data/packs/3.0.0-a.tle");
  t.write("launcher.conf", "engine_bundle_url=https://h/1.0.0-a.tle\n");
  EXPECT_EQ(find_engine_bundle(), t / "data/packs/1.0.0-a.tle");
}

}  // namespace
}  // namespace tl
