/*
 * Checks how clip settings are read from and saved to storage/tamberlune.cfg, and how hotkeys, pad
 * buttons and lengths are worded. Reading is lenient: a bad value or file falls back to the
 * defaults. Saving drops the old lines of the seven settings, keeps the other non-blank lines and
 * appends the seven at the end. Most tests write raw text, read or save it, and then compare
 * either the whole ClipSettings or the exact bytes of the file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "clips/settings.h"
#include "engine/engine_env.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Each call has to replace the former text, since the callers reuse one root and expect only the
// new line to count.
ClipSettings read_cfg(const test::TempDir& root, std::string_view text) {
  root.write("storage/tamberlune.cfg", text);
  return read_clip_settings(root.path());
}

TEST(ClipSettings, MissingOrBrokenFileGivesTheDefaults) {
  test::TempDir root;
  ClipSettings want;
  // The defaults are spelled out by hand, so changing one in the code makes this test fail until
  // it is changed here as well.
  want.key = "119";
  want.pad = "BACK+RIGHT_STICK";
  want.audio = "off";
  want.seconds = 30;
  want.quality = 1080;
  want.enabled = true;
  want.mic = false;
  EXPECT_EQ(read_clip_settings(root.path()), want);
  EXPECT_EQ(default_clip_settings(), want);
  // Not UTF-8: nothing of it is read.
  EXPECT_EQ(read_cfg(root, "TAMBERLUNE_CLIPS=0\n\xff\xfe\n"), want);
  // A folder in place of the file.
  fs::remove(root / "storage/tamberlune.cfg");
  fs::create_directories(root / "storage/tamberlune.cfg");
  EXPECT_EQ(read_clip_settings(root.path()), want);
}

TEST(ClipSettings, ValueRules) {
  struct Case {
    const char* line;
    ClipSettings want;
  };
  // Starts from the defaults and changes one field. A row with {} therefore says that its line has
  // no effect.
  auto with = [](auto set) {
    ClipSettings s;
    set(s);
    return s;
  };
  // Only exactly "0" turns clips off and only "1" turns the microphone on. White space around a
  // line is trimmed, Unicode spaces included, but a space beside the "=" spoils the key or the
  // number, while text values keep it. Seconds are held to 5..300 and quality to 720..1080, except
  // that quality 0 stays 0. 4294967295 still fits 32 bits and is held to the maximum; 4294967296
  // does not fit and gives the default.
  const Case cases[] = {
      {"TAMBERLUNE_CLIPS=0", with([](ClipSettings& s) { s.enabled = false; })},
      {"TAMBERLUNE_CLIPS=00", {}},
      {"TAMBERLUNE_CLIPS=false", {}},
      {"TAMBERLUNE_CLIPS=", {}},
      {"TAMBERLUNE_CLIP_MIC=1", with([](ClipSettings& s) { s.mic = true; })},
      {"TAMBERLUNE_CLIP_MIC=true", {}},
      {"  TAMBERLUNE_CLIP_MIC=1 \t", with([](ClipSettings& s) { s.mic = true; })},
      {"\u00a0TAMBERLUNE_CLIP_MIC=1\u3000", with([](ClipSettings& s) { s.mic = true; })},
      {"TAMBERLUNE_CLIP_MIC =1", {}},
      {"TAMBERLUNE_CLIP_SECONDS=+45", with([](ClipSettings& s) { s.seconds = 45; })},
      {"TAMBERLUNE_CLIP_SECONDS=-5", {}},
      {"TAMBERLUNE_CLIP_SECONDS= 45", {}},
      {"TAMBERLUNE_CLIP_SECONDS=abc", {}},
      {"TAMBERLUNE_CLIP_SECONDS=4294967296", {}},
      {"TAMBERLUNE_CLIP_SECONDS=4294967295", with([](ClipSettings& s) { s.seconds = 300; })},
      {"TAMBERLUNE_CLIP_SECONDS=301", with([](ClipSettings& s) { s.seconds = 300; })},
      {"TAMBERLUNE_CLIP_SECONDS=0", with([](ClipSettings& s) { s.seconds = 5; })},
      {"TAMBERLUNE_CLIP_SECONDS=4", with([](ClipSettings& s) { s.seconds = 5; })},
      {"TAMBERLUNE_CLIP_SECONDS=7", with([](ClipSettings& s) { s.seconds = 7; })},
      {"TAMBERLUNE_CLIP_QUALITY=480", with([](ClipSettings& s) { s.quality = 720; })},
      {"TAMBERLUNE_CLIP_QUALITY=4294967295", with([](ClipSettings& s) { s.quality = 1080; })},
      {"TAMBERLUNE_CLIP_QUALITY=1081", with([](ClipSettings& s) { s.quality = 1080; })},
      {"TAMBERLUNE_CLIP_QUALITY=900", with([](ClipSettings& s) { s.quality = 900; })},
      {"TAMBERLUNE_CLIP_QUALITY=720", with([](ClipSettings& s) { s.quality = 720; })},
      {"TAMBERLUNE_CLIP_QUALITY=0", with([](ClipSettings& s) { s.quality = 0; })},
      {"TAMBERLUNE_CLIP_QUALITY=x", {}},
      {"TAMBERLUNE_CLIP_AUDIO=pc", with([](ClipSettings& s) { s.audio = "pc"; })},
      {"TAMBERLUNE_CLIP_AUDIO=game", with([](ClipSettings& s) { s.audio = "game"; })},
      {"TAMBERLUNE_CLIP_AUDIO=PC", {}},
      {"TAMBERLUNE_CLIP_KEY=", with([](ClipSettings& s) { s.key = ""; })},
      {"TAMBERLUNE_CLIP_KEY= 17+119", with([](ClipSettings& s) { s.key = " 17+119"; })},
      {"TAMBERLUNE_CLIP_PAD=START+A=B", with([](ClipSettings& s) { s.pad = "START+A=B"; })},
      {"#TAMBERLUNE_CLIPS=0", {}},
      {"tamberlune_clips=0", {}},
      {"TAMBERLUNE_CLIPS", {}},
  };
  test::TempDir root;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The added "\r\n" also checks that the carriage return does not become part of a value.
    EXPECT_EQ(read_cfg(root, std::string(c.line) + "\r\n"), c.want);
  }
}

TEST(ClipSettings, LastLineOfAKeyWins) {
  test::TempDir root;
  // The three lines end in "\n", "\r\n" and nothing, and all must be read.
  auto s = read_cfg(root, "TAMBERLUNE_CLIP_KEY=17+119\nTAMBERLUNE_CLIP_KEY=65\r\nTAMBERLUNE_CLIP_AUDIO=pc");
  EXPECT_EQ(s.key, "65");
  EXPECT_EQ(s.audio, "pc");
}

TEST(ClipSettings, SaveKeepsOtherLinesAndPutsTheSevenLast) {
  test::TempDir root;
  // Mixed line ends, trailing spaces, a blank line and two old settings: the saved file has "\r\n"
  // throughout, no blank line, and the old values 0 and 60 are gone.
  root.write("storage/tamberlune.cfg",
             "# engine options\r\nBH_ENGINE_FPS=144  \n\nTAMBERLUNE_CLIPS=0\nTAMBERLUNE_CLIP_SECONDS=60\n");
  // enabled and pad are not set, so their defaults are written out too. The file ends up with all
  // seven lines, not just the changed ones.
  ClipSettings s;
  s.key = "17+119";
  s.seconds = 45;
  s.audio = "pc";
  s.mic = true;
  s.quality = 0;
  ASSERT_TRUE(save_clip_settings(root.path(), s));
  EXPECT_EQ(test::read_all(root / "storage/tamberlune.cfg"),
            "# engine options\r\nBH_ENGINE_FPS=144\r\n"
            "TAMBERLUNE_CLIPS=1\r\nTAMBERLUNE_CLIP_SECONDS=45\r\nTAMBERLUNE_CLIP_KEY=17+119\r\n"
            "TAMBERLUNE_CLIP_PAD=BACK+RIGHT_STICK\r\nTAMBERLUNE_CLIP_QUALITY=0\r\n"
            "TAMBERLUNE_CLIP_AUDIO=pc\r\nTAMBERLUNE_CLIP_MIC=1\r\n");
  EXPECT_EQ(read_clip_settings(root.path()), s);
}

TEST(ClipSettings, SaveClampsAndNormalises) {
  struct Case {
    std::uint32_t seconds;
    const char* audio;
    std::uint32_t want_seconds;
    const char* want_audio;
  };
  // Out-of-range seconds move to the nearest limit (2 to 5, 600 to 300). The audio value must
  // match exactly, so "PC", "loud" and an empty text are saved as "off".
  const Case cases[] = {{2, "off", 5, "off"},     {600, "game", 300, "game"}, {5, "pc", 5, "pc"},
                        {300, "PC", 300, "off"},  {0, "", 5, "off"},          {7, "loud", 7, "off"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    test::TempDir root;
    ClipSettings s;
    s.seconds = c.seconds;
    s.audio = c.audio;
    ASSERT_TRUE(save_clip_settings(root.path(), s));
    auto back = read_clip_settings(root.path());
    EXPECT_EQ(back.seconds, c.want_seconds);
    EXPECT_EQ(back.audio, c.want_audio);
  }
}

TEST(ClipSettings, SaveGoesThroughASiblingAndKeepsTheOldFileWhenItCannot) {
  test::TempDir root;
  const std::string old = "BH_ENGINE_FPS=144\r\nTAMBERLUNE_CLIP_SECONDS=60\r\n";
  root.write("storage/tamberlune.cfg", old);
  ClipSettings s;
  s.seconds = 45;
  // The largest 32-bit value, which the writer has to bring down to 1080.
  s.quality = 4294967295u;
  ASSERT_TRUE(save_clip_settings(root.path(), s));
  EXPECT_EQ(read_clip_settings(root.path()).quality, 1080u) << "the writer holds quality as the reader does";
  std::vector<std::string> names;
  // Lists the whole folder, so a leftover would be noticed whatever its name.
  for (const auto& e : std::filesystem::directory_iterator(root / "storage")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"tamberlune.cfg"}) << "a temporary file was left behind";

  // The sibling cannot be made: the save fails and the file stays as it was.
  root.write("storage/tamberlune.cfg", old);
  // A folder stands where the temporary file would go, and it is not empty, so a plain remove
  // cannot clear it away either.
  std::filesystem::create_directories(root / "storage/tamberlune.cfg.tmp/x");
  EXPECT_FALSE(save_clip_settings(root.path(), s));
  EXPECT_EQ(test::read_all(root / "storage/tamberlune.cfg"), old);
}

TEST(ClipSettings, RoundTrip) {
  // An empty key means no hotkey and must come back empty, not as the default "119".
  ClipSettings a;
  a.enabled = false;
  a.seconds = 300;
  a.key = "";
  a.pad = "START+A";
  a.quality = 720;
  a.audio = "game";
  ClipSettings b;
  b.key = "16+18+32";
  b.pad = "";
  b.seconds = 5;
  b.mic = true;
  // All three are saved over each other in the same root, so a value left from the case before
  // would show up in the comparison.
  const ClipSettings cases[] = {ClipSettings{}, a, b};
  test::TempDir root;
  root.write("storage/tamberlune.cfg", "BH_PORT_SPILL=0\n");
  for (const auto& s : cases) {
    ASSERT_TRUE(save_clip_settings(root.path(), s));
    EXPECT_EQ(read_clip_settings(root.path()), s);
    // Saving again changes nothing.
    std::string first = test::read_all(root / "storage/tamberlune.cfg");
    // A save has to recognise the seven lines of the previous one and replace them. If it only
    // appended, the file would grow each time.
    ASSERT_TRUE(save_clip_settings(root.path(), s));
    EXPECT_EQ(test::read_all(root / "storage/tamberlune.cfg"), first);
    // The line that is not a clip setting stays first, with its "\n" turned into "\r\n".
    EXPECT_TRUE(first.starts_with("BH_PORT_SPILL=0\r\n")) << first;
  }
}

// The engine launch forwards the file's TAMBERLUNE_* lines letting the first
// of a key win; after a save it must see exactly what was saved.
TEST(ClipSettings, SaveLeavesNoDuplicateForTheEngineLaunch) {
  test::TempDir root;
  // The first three lines name a setting once the spaces around the key are trimmed, so they must
  // go, even "TAMBERLUNE_CLIP_MIC = 0", a form the reader itself ignores. A longer key, a comment
  // and an unrelated key stay.
  root.write("storage/tamberlune.cfg",
             "  TAMBERLUNE_CLIPS=0\nTAMBERLUNE_CLIP_MIC = 0\n\u00a0TAMBERLUNE_CLIP_AUDIO=game\n"
             "TAMBERLUNE_CLIP_KEYS=1\n# TAMBERLUNE_CLIPS=0\nTAMBERLUNE_OTHER=1\n");
  ClipSettings s;
  s.mic = true;
  s.audio = "pc";
  ASSERT_TRUE(save_clip_settings(root.path(), s));
  std::string text = test::read_all(root / "storage/tamberlune.cfg");
  EXPECT_TRUE(text.starts_with("TAMBERLUNE_CLIP_KEYS=1\r\n# TAMBERLUNE_CLIPS=0\r\nTAMBERLUNE_OTHER=1\r\n")) << text;

  EnvList env;
  // Feeds the saved text to the launch code itself, so both sides are checked against the same
  // file.
  add_forwarded_and_defaults(env, text);
  // Returns the value of a name and fails unless it occurs exactly once, which would expose a
  // stale line that was also forwarded.
  auto value = [&](std::string_view name) -> std::string {
    int n = 0;
    std::string v;
    for (const auto& [k, val] : env)
      if (k == name) ++n, v = val;
    EXPECT_EQ(n, 1) << name;
    return v;
  };
  EXPECT_EQ(value("TAMBERLUNE_CLIPS"), "1");
  EXPECT_EQ(value("TAMBERLUNE_CLIP_MIC"), "1");
  EXPECT_EQ(value("TAMBERLUNE_CLIP_AUDIO"), "pc");
  EXPECT_EQ(read_clip_settings(root.path()), s);
}

TEST(ClipSettings, StripLines) {
  // Kept lines lose their trailing white space, and blank ones are dropped. A setting goes even
  // with an empty value, but a name without "=" is not a setting line, and TAMBERLUNE_CLIPSX is
  // another key. The \xff shows that lines are handled as bytes and need not be UTF-8.
  const std::vector<std::string> in = {"a=1  ", "", "   ", "TAMBERLUNE_CLIPS=1", "TAMBERLUNE_CLIP_PAD=",
                                       "b\t", "TAMBERLUNE_CLIPSX=1", "TAMBERLUNE_CLIP_SECONDS", "\xff junk "};
  EXPECT_EQ(strip_clip_setting_lines(in),
            (std::vector<std::string>{"a=1", "b", "TAMBERLUNE_CLIPSX=1", "TAMBERLUNE_CLIP_SECONDS", "\xff junk"}));
}

// An old file that is not UTF-8 keeps its lines too.
TEST(ClipSettings, SaveKeepsLinesOfANonUtf8File) {
  test::TempDir root;
  // The literal is split after \xf5 because a hex escape takes in all hex digits that follow, and
  // the "e" of "es" is one. Reading ignores such a file as a whole, but saving must not throw away
  // its lines.
  root.write("storage/tamberlune.cfg", "# op\xe7\xf5" "es\nTAMBERLUNE_CLIPS=0\n");
  ASSERT_TRUE(save_clip_settings(root.path(), ClipSettings{}));
  EXPECT_TRUE(test::read_all(root / "storage/tamberlune.cfg").starts_with("# op\xe7\xf5" "es\r\nTAMBERLUNE_CLIPS=1\r\n"));
}

TEST(ClipSettings, SaveCreatesTheStorageFolderAndReportsFailures) {
  test::TempDir root;
  // Neither "new" nor "engine" exists yet, so the save has to create the parent folders as well as
  // storage.
  ASSERT_TRUE(save_clip_settings(root / "new" / "engine", ClipSettings{}));
  EXPECT_TRUE(fs::is_regular_file(root / "new/engine/storage/tamberlune.cfg"));

  // storage is a file: the folder cannot be made.
  root.write("blocked/storage", "x");
  auto st = save_clip_settings(root / "blocked", ClipSettings{});
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().empty());
  // The file that stood in the way must not be removed or overwritten to make room.
  EXPECT_EQ(test::read_all(root / "blocked/storage"), "x");

  // tamberlune.cfg is a folder: the write fails.
  fs::create_directories(root / "dir/storage/tamberlune.cfg");
  st = save_clip_settings(root / "dir", ClipSettings{});
  ASSERT_FALSE(st);
  EXPECT_FALSE(st.error().empty());
}

TEST(ClipLabels, Hotkeys) {
  struct Case {
    const char* key;
    const char* want;
  };
  // The codes are Windows virtual-key codes. F1 to F12 are 112 to 123, so 119 is F8, and the
  // neighbours 111 and 124 show the edges, where the bare number is printed. Parts that are not a
  // 32-bit number are skipped: "+17++x+-3+119" leaves 17 and 119, and "abc" leaves nothing.
  const Case cases[] = {{"17+119", "CTRL + F8"}, {"65", "A"},          {"300", "TECLA 300"},
                        {"", ""},                {"abc", ""},          {"16+65", "SHIFT + A"},
                        {"123", "F12"},          {"124", "TECLA 124"}, {"112", "F1"},
                        {"111", "TECLA 111"},    {"18+32", "ALT + ESPAÇO"}, {"48+57+90", "0 + 9 + Z"},
                        {"+17++x+-3+119", "CTRL + F8"}, {"+", ""}, {"4294967296", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(hotkey_label(c.key), c.want);
  }
}

TEST(ClipLabels, PadCombos) {
  struct Case {
    const char* pad;
    const char* want;
  };
  // Unlike in hotkeys, empty parts are kept: "BACK+" ends in a separator, and "+" is two empty
  // names with " + " between them. Names are matched by exact case, and an unknown one such as
  // "back" is shown unchanged.
  const Case cases[] = {{"BACK+RIGHT_STICK", "SHARE/VIEW + R3"},
                        {"START+A", "OPTIONS/MENU + A"},
                        {"", ""},
                        {"BACK+", "SHARE/VIEW + "},
                        {"+", " + "},
                        {"LEFT_STICK+LEFT_SHOULDER+RIGHT_SHOULDER", "L3 + L1/LB + R1/RB"},
                        {"back", "back"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pad);
    EXPECT_EQ(pad_combo_label(c.pad), c.want);
  }
  // The cursor holds the position in the text, and each call takes one button from it. The end is
  // nullopt and not an empty text, since an empty part is a valid result.
  PadButtonCursor cursor("BACK+X");
  EXPECT_EQ(next_pad_button_label(cursor), "SHARE/VIEW");
  EXPECT_EQ(next_pad_button_label(cursor), "X");
  EXPECT_EQ(next_pad_button_label(cursor), std::nullopt);
}

TEST(ClipLabels, Seconds) {
  struct Case {
    std::uint32_t seconds;
    const char* want;
  };
  // Only whole minutes are shown as MIN: 120 is 2 MIN, while 90 stays 90 S. 0 divides evenly too,
  // hence "0 MIN".
  const Case cases[] = {{60, "1 MIN"}, {120, "2 MIN"}, {0, "0 MIN"}, {45, "45 S"}, {90, "90 S"}, {300, "5 MIN"}, {5, "5 S"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(clip_seconds_label(c.seconds), c.want);
  }
}

}  // namespace
}  // namespace tl
