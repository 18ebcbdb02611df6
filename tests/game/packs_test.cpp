/*
 * Checks which folders are searched for patch packs, which packs load from them, which are
 * refused, and what the log says afterwards. Most tests build a PackScene, drop files into its two
 * temporary folders, call load_patch_packs() and compare three things: the returned packs,
 * refused_pack_count() and the text of launcher.log. The count and the log describe a finished
 * load, so they are read after the call. The expected summary line is built by the scene from the
 * same paths and manifest state that the launcher uses.
 */
#include <gtest/gtest.h>

#include <patchlib/digest.h>
#include <patchlib/manifest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/paths.h"
#include "game/packs.h"
#include "platform/system.h"
#include "support/env_guard.h"
#include "support/game_fixture.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The data folder, a settings file and an AppImage folder of their own.
struct PackScene {
  // Only the parent folder of the APPIMAGE path matters to these tests; the AppImage file itself
  // is not created. The same goes for launcher.conf, which stays absent unless a test writes it.
  PackScene() {
    env.set("TAMBERLUNE_DATA", data.path().string())
        .set("TAMBERLUNE_CONF", (data / "launcher.conf").string())
        .set("APPIMAGE", (appdir / "Tamberlune.AppImage").string());
  }
  std::string exe_dir() const { return path_text(current_exe_path()->parent_path()); }
  std::vector<std::string> log_lines() const {
    std::vector<std::string> out;
    std::string text = test::read_all(data / "launcher.log");
    // Drops the number that starts each log line, since it cannot be predicted, and keeps the rest
    // for exact comparison: "17 packs: 2 carregado(s)" gives "packs: 2 carregado(s)". A last line
    // without a line feed does not match and is left out.
    std::regex line("\\d+ ([^\n]*)\n");
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
  }
  // The folders appear in the order of pack_dirs(), with the AppImage folder last, so this fits
  // only scenes where APPIMAGE still points to appdir. The manifest count is read at the moment of
  // the call.
  std::string summary(int loaded, int refused) const {
    return "packs: " + std::to_string(loaded) + " carregado(s), " + std::to_string(refused) + " recusado(s) de " +
           path_text(data / "packs") + ", " + exe_dir() + ", " + path_text(appdir.path()) + " — manifesto " +
           manifest + ", " + manifest_stat_text() + " pacote(s) listado(s)";
  }
  test::TempDir data, appdir;
  test::EnvGuard env;
  // The address expected while no settings file exists; a test that writes one must set this
  // member to match.
  std::string manifest = "https://tamberlune.invalid:7443/updates/launcher/stable/manifest.json";
};

// Different orig values give different packs, and the tests read the value back as orig_sha256 to
// tell which pack was loaded.
std::string pack_for(std::string_view orig) { return test::pack_bytes({test::pack_entry("steam", "11.00.1", orig)}); }

TEST(PackDirs, DataFolderExecutableFolderAppImageFolder) {
  PackScene s;
  auto dirs = pack_dirs();
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], s.data / "packs");
  EXPECT_EQ(dirs[1], current_exe_path()->parent_path());
  EXPECT_EQ(dirs[2], s.appdir.path());
  EXPECT_FALSE(fs::exists(s.data / "packs"));  // nothing is created

  s.env.unset("APPIMAGE");
  EXPECT_EQ(pack_dirs().size(), 2u);
  s.env.set("APPIMAGE", "NoFolder.AppImage");  // no parent folder
  EXPECT_EQ(pack_dirs().size(), 2u);
}

TEST(LoadPatchPacks, LoadsVerifiesAndDeduplicates) {
  PackScene s;
  const std::string a = pack_for(std::string(64, 'a')), b = pack_for(std::string(64, 'b'));
  s.data.write("packs/a.tlp", a);
  s.appdir.write("copy-of-a.tlp", a);        // the same file again: skipped silently
  s.appdir.write("update.TLP", b);           // any letter case
  // A file named just "tlp" has an empty extension, and "x.tlp.part" ends in ".part", so neither
  // is a candidate.
  s.appdir.write("tlp", pack_for("c"));      // no extension
  s.appdir.write("x.tlp.part", pack_for("d"));
  fs::create_directories(s.appdir / "dir.tlp");  // unreadable as a file

  // The folder of the test program is also a pack folder, so a stray .tlp file beside it would
  // change these counts.
  auto packs = load_patch_packs();
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0].header.entries.at(0).orig_sha256, std::string(64, 'a'));  // the data folder first
  EXPECT_EQ(packs[1].header.entries.at(0).orig_sha256, std::string(64, 'b'));
  EXPECT_EQ(refused_pack_count(), 0u);
  EXPECT_EQ(s.log_lines(), std::vector<std::string>{s.summary(2, 0)});
}

TEST(LoadPatchPacks, RefusedPacksAreLoggedOnceEach) {
  PackScene s;
  std::string bad = pack_for(std::string(64, 'a'));
  bad.back() ^= 1;  // one changed byte after offset 70: the signature fails
  s.data.write("packs/bad.tlp", bad);
  s.appdir.write("bad-again.tlp", bad);           // a copy of a refused pack: no second line
  s.appdir.write("broken.tlp", "not a pack at all");
  s.appdir.write("good.tlp", pack_for(std::string(64, 'g')));

  auto packs = load_patch_packs();
  ASSERT_EQ(packs.size(), 1u);
  // Three bad files but two refusals, because the second copy of the same bytes is not counted.
  EXPECT_EQ(refused_pack_count(), 2u);
  auto lines = s.log_lines();
  ASSERT_EQ(lines.size(), 3u);
  // The folder lists in the file system's order; sort the two refusals.
  std::vector<std::string> refusals{lines[0], lines[1]};
  std::sort(refusals.begin(), refusals.end());
  // The path is the one in the data folder, as that copy is met first.
  const std::string bad_line = "pack recusado " + path_text(s.data / "packs" / "bad.tlp") +
                               ": assinatura inválida: pacote recusado";
  const std::string broken_line =
      "pack recusado " + path_text(s.appdir / "broken.tlp") + ": não é um pacote de patch do Tamberlune";
  std::vector<std::string> want{bad_line, broken_line};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(refusals, want);
  EXPECT_EQ(lines[2], s.summary(1, 2));
}

// Names that are not valid text (Latin-1 bytes on Linux, an unpaired surrogate
// on Windows) neither crash nor end the scan: such a pack loads like any other
// and is logged under its name with U+FFFD.
TEST(LoadPatchPacks, NamesThatAreNotTextAreReadOrSkippedOneByOne) {
  PackScene s;
  fs::create_directories(s.data / "packs");
  test::make_entry_not_text(s.data / "packs", "odd-", ".tlp", pack_for(std::string(64, 'o')));
  test::make_entry_not_text(s.data / "packs", "notes-", ".txt", "x");
  test::make_entry_not_text(s.data / "packs", "folder-", ".tlp", std::nullopt);
  s.data.write("packs/good.tlp", pack_for(std::string(64, 'g')));
  test::make_entry_not_text(s.appdir.path(), "broken-", ".tlp", "not a pack at all");

  auto packs = load_patch_packs();
  std::vector<std::string> origs;
  for (const auto& p : packs) origs.push_back(p.header.entries.at(0).orig_sha256);
  // Both packs lie in one folder and come in the file system's order, so they are sorted before
  // the comparison.
  std::sort(origs.begin(), origs.end());
  auto lines = s.log_lines();
  EXPECT_EQ(origs, (std::vector<std::string>{std::string(64, 'g'), std::string(64, 'o')}));
  EXPECT_EQ(refused_pack_count(), 1u);
  ASSERT_EQ(lines.size(), 2u);
  // The expected path is joined by hand, with the separator of the platform, because the real file
  // name cannot be written as text.
  EXPECT_EQ(lines[0], "pack recusado " + path_text(s.appdir.path()) + (test::on_windows() ? "\\" : "/") + "broken-" +
                          std::string(test::kReplacement) + ".tlp: não é um pacote de patch do Tamberlune");
  EXPECT_EQ(lines[1], s.summary(2, 1));
}

TEST(LoadPatchPacks, NoFolderIsAnEmptyNormalResult) {
  PackScene s;
  s.env.set("APPIMAGE", (s.appdir / "gone" / "x.AppImage").string());
  EXPECT_TRUE(load_patch_packs().empty());
  EXPECT_EQ(refused_pack_count(), 0u);
  auto lines = s.log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("packs: 0 carregado(s), 0 recusado(s) de "), std::string::npos);
}

TEST(LoadPatchPacks, SummaryNamesTheManifestFromTheSettingsFile) {
  PackScene s;
  // With beta=1 the "stable" folder in the configured address becomes "beta", while the host and
  // the file name stay.
  s.data.write("launcher.conf", "manifest_url = https://example.invalid/updates/launcher/stable/m.json\nbeta=1\n");
  s.manifest = "https://example.invalid/updates/launcher/beta/m.json";
  set_manifest_stat(3);
  (void)load_patch_packs();
  EXPECT_EQ(s.log_lines(), std::vector<std::string>{s.summary(0, 0)});
  // summary() takes the count from manifest_stat_text() itself, so the number 3 is also checked as
  // literal text.
  EXPECT_NE(s.log_lines().at(0).find(", 3 pacote(s) listado(s)"), std::string::npos);
}

}  // namespace
}  // namespace tl
