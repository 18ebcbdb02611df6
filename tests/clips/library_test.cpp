/*
 * Checks the clip library against real files in temporary folders: renaming, deleting and scanning
 * videos, the display texts, the clips folder override and the export queue. Library builds a
 * videos folder and a storage folder with an index, and hands out entries that come from a real
 * scan, so the tests act on what the scanner produced. QueueFixture puts one such entry in front
 * of queue_export_job. Many checks compare whole files byte for byte, because the index and the
 * queue are also written by the engine and must not lose its data.
 */
#include "clips/library.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/paths.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Converts through text_path, so names with typographic quotes reach the file system as the UTF-8
// text they are.
fs::path under(const fs::path& dir, std::string_view utf8) { return dir / text_path(utf8).value(); }

void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string get(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A videos folder and an engine storage folder with one video and its companions.
struct Library {
  // Must stay the first member: videos and storage are initialised from it, in order of
  // declaration.
  test::TempDir dir;
  fs::path videos = dir / "videos", storage = dir / "storage";

  // Writes the video, its thumbnail and both sound files, appends index_item to the index, and
  // returns the entry a fresh scan finds. index_item need not name the same file; some tests pass
  // another name on purpose.
  ClipEntry add(std::string_view file, const json& index_item) {
    put(under(videos, file), "video");
    fs::path thumb = under(storage / "clip-thumbs", file);
    thumb.replace_extension("png");
    put(thumb, "png");
    const std::string stem = clip_title(file);
    put(under(storage / "clip-audio" / "keep", stem + ".pc.wav"), "pc");
    put(under(storage / "clip-audio" / "keep", stem + ".mic.wav"), "mic");
    // The first call starts an empty list and later ones append, so the position in "clips" is the
    // order of the add calls. Tests rely on this when they look at element 0 or 1.
    json index = fs::exists(storage / kIndexFile) ? json::parse(get(storage / kIndexFile)) : json{{"clips", json::array()}};
    index["clips"].push_back(index_item);
    put(storage / kIndexFile, index.dump());
    for (ClipEntry& e : scan_clip_library(videos, storage))
      if (e.file_name == file) return e;
    // An ASSERT macro cannot be used in a function that returns a value, so the failure is
    // recorded and an empty entry goes back.
    ADD_FAILURE() << "not listed: " << file;
    return {};
  }
  json index() const { return json::parse(get(storage / kIndexFile)); }
};

// Names with the typographic apostrophe and the other quote characters a
// file name may hold.
constexpr std::string_view kQuotedNames[] = {"duelo’s best", "it's \u201cmine\u201d", "`back` «aspas»", "plain"};

TEST(ClipRename, MovesTheVideoAndEverythingKeptBesideIt) {
  struct Case {
    std::string_view from;
    std::string_view typed;
    std::string_view want_file;
  };
  // The rows cover how typed text becomes a file name: outer spaces are trimmed, a typed ".MP4"
  // stays and gets no second extension, and forbidden characters are dropped, so a:b*c?"d" becomes
  // abcd.mp4.
  const Case cases[] = {
      {"duelo’s best.mp4", "o’ melhor", "o’ melhor.mp4"},
      {"it's \u201cmine\u201d.mp4", "  'single' quotes  ", "'single' quotes.mp4"},
      {"`back` «aspas».mp4", "NOVO.MP4", "NOVO.MP4"},
      {"plain.mp4", "a:b*c?\"d\"", "abcd.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from));
    Library lib;
    const std::string old_stem = clip_title(c.from);
    // The index names the sounds in two forms, a path under keep/ and a bare file name. Both must
    // get the new stem, and the first must keep its folder.
    ClipEntry e = lib.add(c.from, {{"file", c.from}, {"audio", {{"pc", "keep/" + old_stem + ".pc.wav"},
                                                                 {"micFile", old_stem + ".mic.wav"}}}});
    lib.add("other.mp4", {{"file", "other.mp4"}, {"engine", "kept"}});
    ASSERT_TRUE(rename_clip_video(e, c.typed, lib.storage));
    const std::string new_stem = clip_title(c.want_file);
    EXPECT_TRUE(fs::exists(under(lib.videos, c.want_file)));
    EXPECT_FALSE(fs::exists(e.path));
    fs::path thumb = under(lib.storage / "clip-thumbs", c.want_file);
    thumb.replace_extension("png");
    EXPECT_TRUE(fs::exists(thumb));
    EXPECT_TRUE(fs::exists(under(lib.storage / "clip-audio" / "keep", new_stem + ".pc.wav")));
    EXPECT_TRUE(fs::exists(under(lib.storage / "clip-audio" / "keep", new_stem + ".mic.wav")));
    json index = lib.index();
    EXPECT_EQ(index["clips"][0]["file"], c.want_file);
    EXPECT_EQ(index["clips"][0]["audio"]["pc"], "keep/" + new_stem + ".pc.wav");
    EXPECT_EQ(index["clips"][0]["audio"]["micFile"], new_stem + ".mic.wav");
    // An entry for another video keeps its place and its unknown keys. The extra parentheses stop
    // the preprocessor from splitting the braces at their commas.
    EXPECT_EQ(index["clips"][1], (json{{"file", "other.mp4"}, {"engine", "kept"}}));
  }
}

TEST(ClipRename, RefusesEmptyAndTakenNamesAndKeepsTheSameOne) {
  Library lib;
  ClipEntry e = lib.add("duelo’s best.mp4", {{"file", "duelo’s best.mp4"}});
  lib.add("taken’.mp4", {{"file", "taken’.mp4"}});
  // Taken once before the loop: neither a refusal nor a rename to the current name may change a
  // byte of the index.
  const std::string before = get(lib.storage / kIndexFile);
  struct Case {
    std::string_view typed;
    std::optional<std::string_view> error;
  };
  // "  /:*?  " has nothing left once spaces and forbidden characters go, so it counts as empty.
  // The clip's own name, with or without the extension, is a success and not a clash with itself.
  const Case cases[] = {{"  /:*?  ", kErrEmptyName}, {"", kErrEmptyName}, {"taken’", kErrNameTaken},
                        {"duelo’s best", std::nullopt}, {"duelo’s best.mp4", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed));
    Status st = rename_clip_video(e, c.typed, lib.storage);
    if (c.error) { EXPECT_EQ(st.error(), *c.error); }
    else EXPECT_TRUE(st);
    EXPECT_TRUE(fs::exists(e.path));
    EXPECT_EQ(get(lib.storage / kIndexFile), before);
  }
}

TEST(ClipRename, OnlyTheFirstMatchingEntryIsRenamedAndABrokenIndexStays) {
  Library lib;
  ClipEntry e = lib.add("x’.mp4", {{"file", "x’.mp4"}, {"n", 1}});
  lib.add("y.mp4", {{"file", "x’.mp4"}, {"n", 2}});  // a duplicate the engine left
  ASSERT_TRUE(rename_clip_video(e, "z", lib.storage));
  json index = lib.index();
  EXPECT_EQ(index["clips"][0]["file"], "z.mp4");
  EXPECT_EQ(index["clips"][1]["file"], "x’.mp4");

  // An index being written (it does not parse) is not replaced.
  ClipEntry y = scan_clip_library(lib.videos, lib.storage).front();
  // The cut text must come back byte for byte although the video itself is renamed. Only w.mp4 is
  // checked, so it does not matter which of the two videos the scan listed first.
  put(lib.storage / kIndexFile, "{\"clips\":[{\"file\":\"y.mp4\"");
  ASSERT_TRUE(rename_clip_video(y, "w", lib.storage));
  EXPECT_TRUE(fs::exists(lib.videos / "w.mp4"));
  EXPECT_EQ(get(lib.storage / kIndexFile), "{\"clips\":[{\"file\":\"y.mp4\"");
}

// Unlike a rename, which changes the first matching index element, a delete drops each element
// that names the video.
TEST(ClipDelete, RemovesTheVideoItsCompanionsAndEveryIndexEntry) {
  for (std::string_view stem : kQuotedNames) {
    SCOPED_TRACE(std::string(stem));
    Library lib;
    const std::string file = std::string(stem) + ".mp4";
    ClipEntry e = lib.add(file, {{"file", file}});
    lib.add("keep.mp4", {{"file", file}});  // a second element for the same video
    lib.add("other.mp4", {{"file", "other.mp4"}});
    ASSERT_TRUE(delete_clip_video(e, lib.storage));
    EXPECT_FALSE(fs::exists(e.path));
    // The thumbnail path was filled in by the scan inside add, after the png had been written, so
    // it can be dereferenced here.
    EXPECT_FALSE(fs::exists(*e.thumbnail));
    EXPECT_FALSE(fs::exists(under(lib.storage / "clip-audio" / "keep", std::string(stem) + ".pc.wav")));
    EXPECT_FALSE(fs::exists(under(lib.storage / "clip-audio" / "keep", std::string(stem) + ".mic.wav")));
    EXPECT_EQ(lib.index()["clips"], json::array({{{"file", "other.mp4"}}}));
    EXPECT_TRUE(fs::exists(lib.videos / "other.mp4"));
  }
}

TEST(ClipDelete, ADeeplyNestedIndexIsLeftAlone) {
  Library lib;
  ClipEntry e = lib.add("a.mp4", {{"file", "a.mp4"}});
  // Valid JSON, but 100000 arrays deep: code that recurses once per level, as writing it back out
  // does, could exhaust the stack. The video is still deleted and the index stays as it is.
  const std::string deep =
      "{\"clips\":[{\"file\":\"a.mp4\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}]}";
  put(lib.storage / kIndexFile, deep);
  (void)delete_clip_video(e, lib.storage);  // must not crash
  EXPECT_FALSE(fs::exists(e.path));
  EXPECT_EQ(get(lib.storage / kIndexFile), deep);
  // The scan has to get through the same deep index as well.
  EXPECT_TRUE(scan_clip_library(lib.videos, lib.storage).empty());
}

TEST(ClipDelete, AnIndexWithoutTheVideoIsNotRewritten) {
  Library lib;
  // The index element names b.mp4, so deleting a’.mp4 finds nothing to remove there.
  ClipEntry e = lib.add("a’.mp4", {{"file", "b.mp4"}, {"x", 1.5}});
  const std::string before = get(lib.storage / kIndexFile);
  ASSERT_TRUE(delete_clip_video(e, lib.storage));
  EXPECT_EQ(get(lib.storage / kIndexFile), before);
}

TEST(ClipLibrary, ScanTakesMp4FilesWithTheIndexFactsNewestFirst) {
  test::TempDir dir;
  const fs::path videos = dir / "videos", storage = dir / "storage";
  put(videos / "a.mp4", "1");
  put(videos / "B.MP4", "22");
  put(videos / "c.mp4.bak", "x");
  put(videos / "d.mp4" / "inside", "x");  // a folder named like a video
  put(videos / "e.mp4", "1");
  // a.mp4 is listed twice and the later element is the one expected: 3000 and "Kings Pass", not
  // 100 and "old". Its numbers are partly given as text ("3000", "12.5", "9000") and must still be
  // read as numbers.
  put(storage / kIndexFile, json{{"clips",
                                  {{{"file", "a.mp4"}, {"made", 100}, {"map", "old"}},
                                   {{"file", "a.mp4"}, {"made", "3000"}, {"seconds", "12.5"}, {"map", "Kings Pass"},
                                    {"mode", "2v2"}, {"replay", "r"}, {"start", 5}, {"end", "9000"},
                                    {"players", {{{"name", "Lua"}, {"legends", {"Ada", 3, "Orion"}}}, {{"legends", json::array()}}}},
                                    {"audio", {{"source", "game"}, {"mic", true}}}},
                                   {{"file", "B.MP4"}, {"made", 3000}, {"audio", {{"source", "x"}, {"mic", true}}}},
                                   {{"file", "e.mp4"}, {"made", 0}, {"map", ""}}}}}
                                .dump());
  auto list = scan_clip_library(videos, storage);
  ASSERT_EQ(list.size(), 3u);
  // e.mp4 has the file's time (now), the two others 3000 ms in the order the folder lists them.
  EXPECT_EQ(list[0].file_name, "e.mp4");
  // An empty map name is treated like a missing one.
  EXPECT_EQ(list[0].map, kNoMap);
  // Both were made at 3000, and the order of a folder listing is unspecified, so the two are told
  // apart by name.
  const ClipEntry& a = list[1].file_name == "a.mp4" ? list[1] : list[2];
  const ClipEntry& b = list[1].file_name == "a.mp4" ? list[2] : list[1];
  EXPECT_EQ(a.made, 3000);
  EXPECT_EQ(a.seconds, 12.5);
  EXPECT_EQ(a.map, "Kings Pass");
  EXPECT_EQ(a.mode, "2v2");
  // A legend that is not text (the 3) is skipped, and a player with neither name nor legends is
  // shown as "?".
  EXPECT_EQ(a.players, (std::vector<std::string>{"Lua (Ada/Orion)", "?"}));
  EXPECT_EQ(a.audio, "som do jogo + microfone");
  EXPECT_EQ(a.end, 9000);
  // The unknown source "x" adds no words, which leaves the microphone alone.
  EXPECT_EQ(b.audio, "microfone");
  EXPECT_EQ(b.size, 2u);
}

TEST(ClipLibrary, Texts) {
  // The extension is removed repeatedly, but only in lower case: "a.MP4" stays whole.
  EXPECT_EQ(clip_title("a.mp4.mp4"), "a");
  EXPECT_EQ(clip_title("a.MP4"), "a.MP4");
  // Milliseconds since 1970 UTC, shown three hours behind it: 0 is midnight on 1 January, hence
  // 21:00 the day before, and 1734700000000 is 13:06 UTC, hence 10:06.
  EXPECT_EQ(clip_date_text(0), "31/12 21:00");
  EXPECT_EQ(clip_date_text(1734700000000.0), "20/12 10:06");
  // Kilobytes are cut and not rounded: 1048575 / 1024 is 1023.999, shown as 1023. One byte more
  // would make a full megabyte.
  EXPECT_EQ(clip_size_text(1048575), "1023 KB");
  EXPECT_EQ(clip_size_text(1572864), "1.5 MB");
  EXPECT_EQ(json_as_f64(json("1e3")), 1000);
  // Text counts as a number only when all of it is one: a leading space or "nan" gives 0, and so
  // does a boolean.
  EXPECT_EQ(json_as_f64(json(" 5")), 0);
  EXPECT_EQ(json_as_f64(json("nan")), 0);
  EXPECT_EQ(json_as_f64(json(true)), 0);
  // Times are written as minutes, a dot and two-digit seconds, so 35 becomes 0.35. A colon is not
  // allowed in a file name.
  EXPECT_EQ(export_name("duelo", kExportTargets[1], 5, 35), "duelo (1080p 0.05-0.35)");
  // U+0085 is a control character that takes two bytes in UTF-8, so a check for bytes below 0x20
  // would miss it.
  EXPECT_TRUE(is_forbidden_name_char("a\u0085b"));
  EXPECT_TRUE(is_forbidden_name_char("a|b"));
  EXPECT_FALSE(is_forbidden_name_char("o’ «b»"));
}

TEST(ClipsFolder, AbsoluteOverrideOnly) {
  test::TempDir dir;
  test::EnvGuard env;
  // The fallback folder is derived from TAMBERLUNE_DATA. USERPROFILE is cleared so that a value
  // from the machine running the test cannot take part.
  env.set("TAMBERLUNE_DATA", path_text(dir.path())).unset("USERPROFILE");
  const fs::path fallback = fs::path(path_text(dir.path())) / "engine" / "Videos" / "Tamberlune Clips";
  // Neither is an absolute path on a POSIX system, where a drive letter is just part of a relative
  // name.
  for (std::string_view bad : {"Z:\\clips", "relative/clips"}) {
    env.set("TAMBERLUNE_CLIPS_DIR", bad);
    EXPECT_EQ(clips_folder(), fallback) << bad;
  }
  env.set("TAMBERLUNE_CLIPS_DIR", path_text(dir / "v"));
  EXPECT_EQ(clips_folder(), dir / "v");
}

TEST(ExportQueue, KindsAndLengths) {
  test::TempDir dir;
  put(dir / kQueueFile, json{{"clips",
                             {{{"name", "a.replay.replay"}, {"targetMB", 25}, {"start", 1000}, {"end", 31000}},
                              {{"name", 5}, {"quality", 720.0}},
                              {{"name", "c"}, {"out", "x"}},
                              {{"name", "d"}, {"targetMB", 12.5}},
                              {{"name", "e"}}}}}
                            .dump());
  // A size target names the kind first, then a quality, then "corte" for an item with an "out"
  // name, else "clipe". The length is (31000 - 1000) / 1000 = 30 seconds, and 0 without both
  // times. A name that is not text becomes "?".
  const std::vector<QueueItem> want = {{"a", "Discord 25 MB", 30}, {"?", "720p", 0}, {"c", "corte", 0},
                                       {"d", "Discord 12.5 MB", 0}, {"e", "clipe", 0}};
  EXPECT_EQ(read_export_queue(dir.path()), want);
  put(dir / kQueueFile, "{\"clips\":3}");
  EXPECT_TRUE(read_export_queue(dir.path()).empty());
}

// The entry is 40 seconds long and covers 2000 to 42000 ms of its replay, so cut times in seconds
// are counted from 2000.
struct QueueFixture : ::testing::Test {
  Library lib;
  ClipEntry entry;
  void SetUp() override {
    entry = lib.add("duelo’s.mp4", {{"file", "duelo’s.mp4"}, {"seconds", 40}, {"replay", "C:\\r\\jogo’s.replay"},
                                     {"start", 2000}, {"end", 42000}});
  }
  Status queue(CutRange cut) { return queue_export_job(entry, cut, lib.storage, lib.videos, 1234.7); }
};

TEST_F(QueueFixture, TheJobAsTheEngineReadsIt) {
  put(lib.storage / kQueueFile, R"({"version":1,"extra":"kept","clips":[{"name":"engine.replay","wall":[[1,2]]}]})");
  // Seconds 5 and 35 become 2000 + 5000 = 7000 and 2000 + 35000 = 37000. Target 1 is the 1080p
  // one.
  ASSERT_TRUE(queue({5, 35, 1}));
  json q = json::parse(get(lib.storage / kQueueFile));
  EXPECT_EQ(q["extra"], "kept");
  ASSERT_EQ(q["clips"].size(), 2u);
  EXPECT_EQ(q["clips"][0]["name"], "engine.replay");
  // The whole job is compared as text, which works because the JSON library keeps object keys
  // sorted. The made time 1234.7 is cut to 1234.0, and the name is the part of the replay path
  // after the last backslash. The j delimiter is needed because the text itself contains )".
  EXPECT_EQ(q["clips"][1].dump(), R"j({"end":37000.0,"from":"duelo’s.mp4","made":1234.0,"name":"jogo’s.replay",)j"
                                   R"j("out":"duelo’s (1080p 0.05-0.35)","quality":1080,"replay":"C:\\r\\jogo’s.replay",)j"
                                   R"j("start":7000.0})j");
}

TEST_F(QueueFixture, ChecksComeFirstAndLeaveTheFileAlone) {
  ClipEntry no_replay = entry;
  no_replay.replay.reset();
  EXPECT_EQ(queue_export_job(entry, {0, 10, 1}, std::nullopt, lib.videos, 0).error(), kErrNoEngine);
  EXPECT_EQ(queue_export_job(no_replay, {0, 10, 1}, lib.storage, lib.videos, 0).error(), kErrNoReplay);
  struct Case {
    CutRange cut;
    const char* error;
  };
  // The clip is 40 seconds long: half a second is too short, a negative start and an end of 40.1
  // lie outside it, and 4 is no valid target. The full length is allowed.
  const Case cases[] = {{{0, 0.5, 1}, kErrBadRange}, {{-1, 10, 1}, kErrBadRange}, {{0, 40.1, 1}, kErrBadRange},
                        {{0, 10, 4}, kErrBadRange}, {{0, 40, 0}, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cut.end);
    Status st = queue(c.cut);
    if (c.error) { EXPECT_EQ(st.error(), c.error); }
    else EXPECT_TRUE(st) << st.error();
  }
  // The entry's video is not in the folder passed here, which is refused.
  EXPECT_EQ(queue_export_job(entry, {0, 10, 1}, lib.storage, lib.dir / "elsewhere", 0).error(), kErrOutsideFolder);
  ClipEntry colon = entry;
  // The output name is made from the file name, so a colon in it is refused too.
  colon.file_name = "a:b.mp4";
  EXPECT_EQ(queue_export_job(colon, {0, 10, 1}, lib.storage, lib.videos, 0).error(), kErrBadRange);
}

TEST_F(QueueFixture, AQueueBeingWrittenIsNeverReplaced) {
  const std::string partial = R"({"version":1,"clips":[{"name":"engine.replay")";
  put(lib.storage / kQueueFile, partial);
  // The file never becomes whole here, so the call gives up with an error and must leave the
  // partial text for its writer.
  Status st = queue({0, 10, 1});
  EXPECT_FALSE(st);
  EXPECT_EQ(get(lib.storage / kQueueFile), partial);
  // A queue whose "clips" is no list starts over.
  put(lib.storage / kQueueFile, R"({"clips":3})");
  ASSERT_TRUE(queue({0, 10, 1}));
  json q = json::parse(get(lib.storage / kQueueFile));
  EXPECT_EQ(q["version"], 1);
  EXPECT_EQ(q["clips"].size(), 1u);
}

TEST_F(QueueFixture, AnEngineWriteUnderWayIsWaitedForAndItsJobsSurvive) {
  // The engine has begun writing its queue over the file (a cut file), and
  // finishes 20 ms after the launcher began its append, with its two jobs.
  put(lib.storage / kQueueFile, R"({"version":1,"clips":[{"name":"e1.replay"})");
  // Makes the 20 ms count from the moment the thread runs and not from its creation, which could
  // be much earlier.
  std::atomic<bool> began = false;
  Status st;
  std::thread launcher([&] {
    began = true;
    st = queue({0, 10, 2});
  });
  while (!began) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Now the file parses. The append has to read it again at this point; working from the first,
  // cut text would lose e2.
  put(lib.storage / kQueueFile, R"({"version":1,"clips":[{"name":"e1.replay"},{"name":"e2.replay","wall":[[0,5]]}]})");
  launcher.join();
  // st is a plain variable written by the thread, so it may be read only after the join.
  ASSERT_TRUE(st) << st.error();
  json q = json::parse(get(lib.storage / kQueueFile));
  ASSERT_EQ(q["clips"].size(), 3u);
  EXPECT_EQ(q["clips"][0]["name"], "e1.replay");
  EXPECT_EQ(q["clips"][1]["wall"], json::parse("[[0,5]]"));
  EXPECT_EQ(q["clips"][2]["targetMB"], 10);
}

}  // namespace
}  // namespace tl
