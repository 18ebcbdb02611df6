/*
 * Checks launcher settings on their way from text to an ordered list of pairs and back to a file.
 * parse_settings_text fills the list, the getters read it with defaults, set_setting changes it,
 * and load_settings and save_settings connect it to the disk. The tests that use a file point
 * TAMBERLUNE_CONF into a TempDir first, because the path is looked up from the environment. Order,
 * unknown keys and repeated keys must survive the trip.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/folders.h"
#include "core/settings.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(Settings, ParsesLines) {
  struct Case {
    const char* name;
    std::string text;
    Pairs pairs;
  };
  // A line without an equals sign is dropped, while one with an empty key is kept. In the last row
  // the byte 0xE7 cannot be followed by "a" in UTF-8, so it alone becomes U+FFFD. The literal is
  // split there because "a" would otherwise be read as another hex digit.
  const Case cases[] = {
      {"trimmed", "  beta = 1  \n", {{"beta", "1"}}},
      {"value keeps later equals", "a=b=c\n", {{"a", "b=c"}}},
      {"crlf", "x=1\r\ny=2\r\n", {{"x", "1"}, {"y", "2"}}},
      {"no equals is skipped", "heading\n\nx=1\n", {{"x", "1"}}},
      {"empty key", "=v\n", {{"", "v"}}},
      {"last line without lf", "k=v", {{"k", "v"}}},
      {"tabs trimmed", "\tk\t=\tv\t\n", {{"k", "v"}}},
      {"repeated keys kept", "client=engine\nclient=normal\n", {{"client", "engine"}, {"client", "normal"}}},
      {"invalid utf-8 kept", "game_dir=C:\\Jogos\\Ca\xE7" "a\n", {{"game_dir", "C:\\Jogos\\Ca\xEF\xBF\xBD" "a"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_settings_text(c.text).pairs, c.pairs);
  }
}

TEST(Settings, GettersApplyDefaults) {
  Settings s = parse_settings_text(
      "empty=\nclient=engine\nclient=normal\nt1=true\nt2=1\nf1=True\nf2=yes\nf3=0\n");
  // With repeated keys the first one wins, an empty value counts as unset, and keys are
  // case-sensitive.
  EXPECT_EQ(get_setting(s, "client"), "engine");
  EXPECT_EQ(get_setting(s, "empty"), std::nullopt);
  EXPECT_EQ(get_setting(s, "CLIENT"), std::nullopt);
  struct Case {
    const char* key;
    bool fallback;
    bool want;
  };
  // For t1 to f3 the fallback is the opposite of the expected result, so the answer must come from
  // the value. Only "true" and "1" among these mean true; "True" and "yes" mean false, not the
  // fallback.
  const Case cases[] = {{"t1", false, true}, {"t2", false, true},  {"f1", true, false}, {"f2", true, false},
                        {"f3", true, false}, {"empty", true, true}, {"missing", true, true}, {"missing", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(get_setting_bool(s, c.key, c.fallback), c.want);
  }
}

TEST(Settings, SetReplacesFirstOrAppends) {
  Settings s = parse_settings_text("a=1\nb=2\na=3\n");
  // Only the first "a" changes, the one get_setting reads; the later one keeps its 3.
  set_setting(s, "a", "9");
  set_setting_text(s, "c", "new");
  EXPECT_EQ(s.pairs, (Pairs{{"a", "9"}, {"b", "2"}, {"a", "3"}, {"c", "new"}}));
  EXPECT_EQ(settings_text(s), "a=9\nb=2\na=3\nc=new\n");
}

TEST(Settings, ServerPort) {
  struct Case {
    const char* text;
    std::uint16_t want;
  };
  // 65536 does not fit 16 bits and must give the default, not wrap round to 0. A literal "0" is
  // accepted.
  const Case cases[] = {{"+8080", 8080}, {"0", 0},        {"65535", 65535}, {"65536", 23001}, {"-1", 23001},
                        {"80x", 23001},  {"+", 23001},    {"", 23001},      {" 80", 23001},      {"99999999999999999999", 23001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Settings s;
    set_setting(s, "server_port", c.text);
    EXPECT_EQ(server_port(s), c.want);
  }
  EXPECT_EQ(server_port(Settings{}), 23001);
}

TEST(Settings, Urls) {
  Settings s;
  EXPECT_EQ(status_url(s), "https://tamberlune.invalid:7443/status.json");
  EXPECT_EQ(manifest_url(s), "https://tamberlune.invalid:7443/updates/launcher/stable/manifest.json");
  EXPECT_EQ(server_host(s), "tamberlune.invalid");
  set_setting(s, "status_url", "");
  EXPECT_EQ(status_url(s), "https://tamberlune.invalid:7443/status.json");
  set_setting(s, "beta", "1");
  EXPECT_EQ(manifest_url(s), "https://tamberlune.invalid:7443/updates/launcher/beta/manifest.json");
  // beta is still on, so both "stable" parts of the custom address are switched.
  set_setting(s, "manifest_url", "http://h/stable/x/stable/m.json");
  EXPECT_EQ(manifest_url(s), "http://h/beta/x/beta/m.json");
  // "TRUE" is not a true value, so beta goes off. The address comes back as it was entered, which
  // shows that the switch never alters the stored setting.
  set_setting(s, "beta", "TRUE");
  EXPECT_EQ(manifest_url(s), "http://h/stable/x/stable/m.json");
}

TEST(Settings, FileRoundTripKeepsUnknownKeysAndOrder) {
  test::TempDir dir;
  test::EnvGuard env;
  auto conf = dir / "cfg" / "launcher.conf";
  env.set("TAMBERLUNE_CONF", conf.string());
  // Saving does not keep the file byte for byte: CRLF becomes LF, the blanks around the equals
  // sign go, and the line that is no pair is lost.
  dir.write("cfg/launcher.conf", "zeta = 1\r\n# not a pair\nclient=engine\nunknown_key=keep me\nclient=normal\n");

  Settings s = load_settings();
  set_setting(s, "client", "normal");
  set_setting(s, "news_seen", "1.0.18");
  save_settings(s);

  EXPECT_EQ(test::read_all(conf), "zeta=1\nclient=normal\nunknown_key=keep me\nclient=normal\nnews_seen=1.0.18\n");
  // No temp file may be left behind after a successful save.
  EXPECT_FALSE(std::filesystem::exists(dir / "cfg" / "launcher.conf.tmp"));
  EXPECT_EQ(load_settings().pairs, s.pairs);
}

TEST(Settings, ATooLargeFileIsNotReadAndIsKept) {
  struct Case {
    const char* name;
    std::string text;
    bool read;
  };
  const std::string line = "status_url=https://h/" + std::string(kSettingsFileMax, 'a') + "\n";
  // "k=" and the line feed take 3 bytes, so the file is exactly kSettingsFileMax bytes long.
  const std::string at_cap = "k=" + std::string(kSettingsFileMax - 3, 'v') + "\n";
  const Case cases[] = {
      {"a file of the cap's size is read", at_cap, true},
      {"one byte more is not", at_cap + "x", false},
      {"an address of a whole line past the cap", line, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::EnvGuard env;
    env.set("TAMBERLUNE_CONF", (dir / "launcher.conf").string());
    dir.write("launcher.conf", c.text);
    Settings s = load_settings();
    // file_kept marks a file that was too large to read. save_settings must then leave it alone,
    // since writing the empty list plus the new key would wipe out the user's settings.
    EXPECT_EQ(s.file_kept, !c.read);
    EXPECT_EQ(s.pairs.empty(), !c.read);
    if (!c.read) {
      EXPECT_EQ(status_url(s), status_url(Settings{}));
    }
    set_setting(s, "news_seen", "1.0.18");
    save_settings(s);
    if (c.read) { EXPECT_EQ(test::read_all(dir / "launcher.conf"), at_cap + "news_seen=1.0.18\n"); }
    else EXPECT_EQ(test::read_all(dir / "launcher.conf"), c.text) << "the user's file was replaced";
  }
}

TEST(Settings, SaveCreatesFolderAndWritesThroughTempFile) {
  test::TempDir dir;
  test::EnvGuard env;
  auto conf = dir / "new" / "deeper" / "launcher.conf";
  env.set("TAMBERLUNE_CONF", conf.string());
  Settings s;
  set_setting(s, "a", "1");
  save_settings(s);
  EXPECT_EQ(test::read_all(conf), "a=1\n");

  // When the temp file cannot be created the old file stays as it was.
  std::filesystem::create_directory(dir / "new" / "deeper" / "launcher.conf.tmp");
  // The folder now standing at the temp file's path makes this save fail, which must neither throw
  // nor touch the earlier "a=1".
  set_setting(s, "a", "2");
  save_settings(s);
  EXPECT_EQ(test::read_all(conf), "a=1\n");
}

TEST(Settings, TempPathReplacesTheExtension) {
  test::TempDir dir;
  test::EnvGuard env;
  auto conf = dir / "settings";  // no extension
  env.set("TAMBERLUNE_CONF", conf.string());
  std::filesystem::create_directory(dir / "settings.conf.tmp");  // blocks the temp file
  // The blocked name shows how the temp path is formed: "settings" gives "settings.conf.tmp".
  // Under another temp name the save would succeed and conf would exist.
  save_settings(parse_settings_text("a=1\n"));
  EXPECT_FALSE(std::filesystem::exists(conf));
}

TEST(Settings, NoSettingsFileWithoutConfOrAppData) {
  test::TempDir dir;
  test::EnvGuard env;
  // All four are cleared because one left over could still supply a path, and the test might then
  // touch a real settings file.
  env.unset("TAMBERLUNE_CONF").unset("APPDATA").unset("XDG_CONFIG_HOME").unset("HOME");
  EXPECT_EQ(settings_file_path(), std::nullopt);
  EXPECT_TRUE(load_settings().pairs.empty());
  save_settings(parse_settings_text("a=1\n"));  // nothing to do, nothing to fail
}

}  // namespace
}  // namespace tl
