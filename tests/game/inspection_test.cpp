/*
 * Checks how the game's SWF is found and identified. inspect_game_swf hashes the file, reads its
 * build and weighs both against the packs, the built-in rows and the backup state, while
 * find_game_swf_file picks the file or a leftover temporary copy out of a folder listing.
 * refresh_game_inspection inspects the install selected in the shared work state and stores the
 * outcome there, so the test reads and changes that state through lock_work_state. InspectScene
 * supplies separate data and game folders.
 */
#include <gtest/gtest.h>

#include <patchlib/digest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "game/inspection.h"
#include "patcher/backup.h"
#include "records/work_state.h"
#include "support/env_guard.h"
#include "support/game_fixture.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Goes through parse_pack so that the tests use packs in the form a parsed file gives.
Pack pack_of(std::vector<Entry> entries) { return parse_pack(test::pack_bytes(entries)).value(); }

struct InspectScene {
  InspectScene() {
    // Both variables point into data, which keeps backup states and settings apart from the user's
    // own.
    env.set("TAMBERLUNE_DATA", data.path().string()).set("TAMBERLUNE_CONF", (data / "launcher.conf").string());
  }
  GameInstall install(bool ubisoft = false) const {
    GameInstall g;
    g.folder = game.path();
    g.is_ubisoft = ubisoft;
    return g;
  }
  test::TempDir data, game;
  test::EnvGuard env;
};

TEST(InspectGameSwf, Table) {
  const std::string orig = test::game_cws("11.00.40000", "original");
  const std::string patched = test::game_cws("11.00.40000", "patched");
  const std::string modded = test::game_cws("11.00.40000", "someone else's skin");
  const std::string unknown_build = test::game_cws("11.00.99999", "x");
  // The build comes from row 0 of the table, while the Ubisoft Connect case below expects that of
  // row 2, so those two rows must carry the same build.
  const std::string known_build = test::game_cws(std::string(known_original_files()[0].build), "modded");
  const bool table_rows_count = !known_original_files()[0].sha256.empty();
  // Two entries for one build. The steam entry has the real digest of orig; the ubisoft one is 64
  // letters u, which no file can match because u is not a hex digit. On Ubisoft Connect the build
  // is therefore known but its digest does not fit.
  const std::vector<Pack> steam_packs{pack_of({test::pack_entry("ubisoft", "11.00.40000", std::string(64, 'u')),
                                               test::pack_entry("steam", "11.00.40000", sha256_hex(orig))})};
  struct Case {
    const char* name;
    std::string file;
    bool ubisoft;
    std::vector<Pack> packs;
    bool our_patch;  // a backup state names the file as the launcher's patch
    std::string build;
    std::optional<std::string> variant;
    bool from_pack, known, other_mod;
  };
  // other_mod needs a build that a pack or a counted row knows, together with a digest that is
  // neither the original's nor that of the launcher's own patch. For an unknown build it stays
  // false, as there is nothing to compare the file with.
  const Case cases[] = {
      {"an original a pack knows", orig, false, steam_packs, false, "11.00.40000", std::nullopt, true, true, false},
      {"the launcher's patched file", patched, false, steam_packs, true, "11.00.40000", "snap", false, false, false},
      {"another tool's change to a build a pack knows", modded, false, steam_packs, false, "11.00.40000",
       std::nullopt, false, false, true},
      {"the same build on Ubisoft Connect, only a ubisoft entry knows it", modded, true, steam_packs, false,
       "11.00.40000", std::nullopt, false, false, true},
      {"a build no pack and no row knows", unknown_build, false, steam_packs, false, "11.00.99999", std::nullopt,
       false, false, false},
      // The built-in rows count once their digests are supplied.
      {"a changed file of the built-in build, no packs", known_build, false, {}, false,
       std::string(known_original_files()[0].build), std::nullopt, false, false, table_rows_count},
      {"a changed file of the built-in build on Ubisoft Connect", known_build, true, {}, false,
       std::string(known_original_files()[2].build), std::nullopt, false, false, table_rows_count},
      {"not an SWF: digest only", "just bytes", false, steam_packs, false, "", std::nullopt, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InspectScene s;
    s.game.write("BrawlhallaAir.swf", c.file);
    if (c.our_patch) {
      // Names the file by the digests of its original and of the patched result. Without this
      // state the patched file would look like another tool's change, since the pack knows its
      // build.
      BackupState st{sha256_hex(orig), sha256_hex(c.file), "snap", false};
      ASSERT_TRUE(write_backup_state(s.game.path(), st));
    }
    auto got = inspect_game_swf(s.install(c.ubisoft), c.packs);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->sha256, sha256_hex(c.file));
    EXPECT_EQ(got->build, c.build);
    EXPECT_EQ(got->patched_variant, c.variant);
    EXPECT_EQ(got->original_from_pack, c.from_pack);
    EXPECT_EQ(got->known_original, c.known);
    EXPECT_EQ(got->other_mod, c.other_mod);
  }
}

TEST(InspectGameSwf, MissingFileIsTheUsersText) {
  InspectScene s;
  auto got = inspect_game_swf(s.install(), {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Erro de arquivo: " + test::missing_file_text());
}

TEST(FindGameSwfFile, Table) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::uintmax_t>> files;  // name, size
    std::vector<std::string> dirs;
    std::vector<std::string> want;  // sorted
  };
  // The size limit is exclusive: 64 << 20 is 67108864 bytes and is refused, while 67108863 is
  // accepted. The .tamberlune-tmp ending counts in any letter case, but other endings such as .bak
  // do not.
  const Case cases[] = {
      {"any letter case", {{"BRAWLHALLAAIR.SWF", 3}}, {}, {"BRAWLHALLAAIR.SWF"}},
      {"a leftover temporary copy", {{"BrawlhallaAir.swf.tamberlune-tmp", 3}}, {}, {"BrawlhallaAir.swf.tamberlune-tmp"}},
      {"both, and unrelated files skipped",
       {{"BrawlhallaAir.swf", 3}, {"brawlhallaair.SWF.Tamberlune-TMP", 3}, {"BrawlhallaAir.swf.bak", 3},
        {"Brawlhalla.exe", 3}},
       {},
       {"BrawlhallaAir.swf", "brawlhallaair.SWF.Tamberlune-TMP"}},
      {"a folder of that name", {}, {"brawlhallaair.swf"}, {}},
      {"64 MiB or more", {{"BrawlhallaAir.swf", 64ull << 20}}, {}, {}},
      {"just under 64 MiB", {{"BrawlhallaAir.swf", (64ull << 20) - 1}}, {}, {"BrawlhallaAir.swf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir t;
    for (auto& [name, size] : c.files) {
      t.write(name, "");
      fs::resize_file(t / name, size);  // sparse: costs no disk
    }
    for (auto& d : c.dirs) fs::create_directories(t / d);
    std::vector<std::string> got;
    // Kept outside the loop because each call continues where the last one stopped; an empty
    // result ends the scan.
    fs::directory_iterator listing(t.path());
    while (auto p = find_game_swf_file(listing)) got.push_back(p->filename().string());
    // Directory order is unspecified, so the names are sorted before the comparison.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
}

// Each entry whose name is not valid text is judged by its name with U+FFFD
// (a leftover temporary copy can carry one) or skipped; the scan goes on.
TEST(FindGameSwfFile, NamesThatAreNotTextAreJudgedOneByOne) {
  test::TempDir t;
  t.write("BrawlhallaAir.swf", "CWS");
  // The unreadable piece sits between the two name parts. The first entry then does not spell the
  // game's name, the second reads as a temporary copy with U+FFFD before its ending, and the third
  // is ruled out as a folder.
  test::make_entry_not_text(t.path(), "Brawl", ".swf", "not the game file");
  test::make_entry_not_text(t.path(), "BrawlhallaAir.swf", ".tamberlune-tmp", "a cut write");
  test::make_entry_not_text(t.path(), "brawlhallaair", ".swf.tamberlune-tmp", std::nullopt);  // a folder
  std::vector<std::string> got;
  fs::directory_iterator listing(t.path());
  while (auto p = find_game_swf_file(listing)) got.push_back(path_text(p->filename()));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"BrawlhallaAir.swf", "BrawlhallaAir.swf" + std::string(test::kReplacement) +
                                                                     ".tamberlune-tmp"}));
}

// A game folder whose own name is not text is inspected and backed up under
// its name's text.
TEST(InspectGameSwf, AFolderWhoseNameIsNotText) {
  InspectScene s;
  GameInstall install;
  const std::string orig = test::game_cws("11.00.36258", "o");
  install.folder = test::make_entry_not_text(s.game.path(), "Brawl", "halla", std::nullopt);
  std::ofstream(install.folder / "BrawlhallaAir.swf", std::ios::binary) << orig;
  auto got = inspect_game_swf(install, {});
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->sha256, sha256_hex(orig));
  EXPECT_EQ(got->build, "11.00.36258");
  const fs::path backup = backup_dir(install.folder);
  EXPECT_EQ(backup.parent_path(), s.data / "backup");
  // The backup folder has a 16-character name of its own rather than the game folder's, so the
  // unreadable piece does not carry over.
  EXPECT_EQ(path_text(backup.filename()).size(), 16u);
  // Confirms the premise: had the folder received a plain name, the checks above would prove
  // nothing about unreadable ones.
  EXPECT_NE(path_text(install.folder).find(std::string("Brawl") + std::string(test::kReplacement) + "halla"),
            std::string::npos);
}

TEST(RefreshGameInspection, StoresTheResultOfTheSelectedInstall) {
  InspectScene s;
  const std::string orig = test::game_cws("11.00.40000", "o");
  s.game.write("BrawlhallaAir.swf", orig);
  auto work = make_work_state();
  refresh_game_inspection(work, true);
  // The lock is a temporary that ends with this statement, so it is not held when the state is
  // locked again.
  EXPECT_TRUE(std::holds_alternative<GameFileNotInspected>(lock_work_state(work)->game_file));  // no install

  {
    // The enclosing braces release this lock before the refresh below, which works on the same
    // state.
    auto w = lock_work_state(work);
    w->steam_install = s.install();
    w->loaded_packs = std::make_shared<const std::vector<Pack>>(
        std::vector<Pack>{pack_of({test::pack_entry("steam", "11.00.40000", sha256_hex(orig))})});
  }
  refresh_game_inspection(work, true);
  {
    auto w = lock_work_state(work);
    auto* got = std::get_if<SwfInspection>(&w->game_file);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sha256, sha256_hex(orig));
    EXPECT_TRUE(got->original_from_pack);
  }
  refresh_game_inspection(work, false);  // no Ubisoft Connect install: not inspected
  // The Steam result stored above must be cleared, or it would pass for that of the other store.
  EXPECT_TRUE(std::holds_alternative<GameFileNotInspected>(lock_work_state(work)->game_file));

  fs::remove(s.game / "BrawlhallaAir.swf");
  refresh_game_inspection(work, true);
  auto w = lock_work_state(work);
  // game_file holds a marker for not inspected, an inspection or an error text. Here the install
  // is still recorded but its file is gone, so the error text is stored, not the marker.
  ASSERT_TRUE(std::holds_alternative<std::string>(w->game_file));
  EXPECT_EQ(std::get<std::string>(w->game_file).rfind("Erro de arquivo: ", 0), 0u);
}

}  // namespace
}  // namespace tl
