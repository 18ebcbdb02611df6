/*
 * Runs the patch and its undoing against throwaway folders. Scene points the launcher's
 * environment at its own data folder, and patch() makes the backup copy, state.conf and the
 * patched game file. Each test then alters those files or makes a step fail, calls unpatch_game,
 * keep_current_game_file or remove_backup, and checks the game file, the backup, steam_appid.txt
 * and the log. The thread through them is that the backup goes only when the game file no longer
 * needs it or the caller gives it up.
 */
#include <gtest/gtest.h>

#include <patchlib/digest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "game/packs.h"
#include "patcher/backup.h"
#include "support/env_guard.h"
#include "support/game_fixture.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Four different contents, so four different digests; the digest of the game file is what steers
// unpatch_game. kUpdated counts as an original only in the cases that also write a pack naming its
// digest.
const std::string kOriginal = "CWS original game file";
const std::string kPatched = "CWS patched game file";
const std::string kUpdated = "CWS the game's next build";
const std::string kForeign = "CWS some other tool's mod";

// A data folder and a game folder of their own.
struct Scene {
  // The variables must be set before the first call that looks up the data folder. APPIMAGE is
  // unset so that a value from the machine running the tests cannot play a part.
  Scene() {
    env.set("TAMBERLUNE_DATA", data.path().string())
        .set("TAMBERLUNE_CONF", (data / "launcher.conf").string())
        .unset("APPIMAGE");
  }

  fs::path game_file() const { return game / "BrawlhallaAir.swf"; }
  fs::path appid() const { return game / "steam_appid.txt"; }
  std::string log() const { return test::read_all(data / "launcher.log"); }

  // The state a classic play leaves while the game runs.
  void patch() {
    game.write("BrawlhallaAir.swf", kOriginal);
    // A failed ASSERT in a helper returns from the helper only, so the calling test would carry on
    // with a half-made scene.
    ASSERT_TRUE(write_patched_game_file(game.path(), kOriginal, kPatched, "snap"));
  }

  // Members are destroyed in reverse order: env goes before the folders its variables point to.
  test::TempDir data, game;
  test::EnvGuard env;
};

class Backup : public ::testing::Test, public Scene {};

TEST_F(Backup, PatchWritesCopyStateThenPatchedFile) {
  patch();
  fs::path dir = backup_dir(game.path());
  EXPECT_EQ(dir.parent_path(), data / "backup");
  // The backup folder is named after the first 16 hex digits of the digest of the game folder's
  // path text, so another spelling of the same folder gives another name.
  EXPECT_EQ(dir.filename().string(), sha256_hex(game.path().string()).substr(0, 16));
  EXPECT_EQ(test::read_all(dir / "BrawlhallaAir.swf"), kOriginal);
  // The exact text matters, since unpatch_game reads it back. created_appid is 1 because no
  // steam_appid.txt was there before the patch.
  EXPECT_EQ(test::read_all(dir / "state.conf"), "path=" + game.path().string() + "\nbackup_sha256=" +
                                                    sha256_hex(kOriginal) + "\npatched_sha256=" +
                                                    sha256_hex(kPatched) + "\nvariant=snap\ncreated_appid=1\n");
  EXPECT_EQ(test::read_all(game_file()), kPatched);
  EXPECT_EQ(test::read_all(appid()), "291550");
  EXPECT_FALSE(fs::exists(game / "BrawlhallaAir.swf.tamberlune-tmp"));
  EXPECT_NE(log().find("patch snap em " + game.path().string() + ": " + sha256_hex(kOriginal) + " -> " +
                       sha256_hex(kPatched)),
            std::string::npos);
}

TEST_F(Backup, AnExistingAppIdIsNotClaimed) {
  // With the file already present, patching records created_appid as false, and the undo leaves it
  // alone even though it holds the same number. Index 0 is UnpatchDone.
  game.write("steam_appid.txt", "291550\n");
  patch();
  EXPECT_FALSE(read_backup_state(game.path())->created_appid);
  EXPECT_EQ(unpatch_game(game.path(), is_known_original).index(), 0u);
  EXPECT_EQ(test::read_all(appid()), "291550\n");  // the user's file stays
}

// unpatch_game over every kind of game folder.
TEST(Unpatch, Table) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> setup;
    UnpatchOutcome want;
    std::string game_after;  // "" : missing
    bool backup_after;
    bool appid_after;
    const char* log_has;
  };
  // Writes a patched game file and a handmade state.conf, but no backup copy. The text is captured
  // by value because the returned lambda outlives this call. fs::relative is needed as
  // TempDir::write takes a name below its own folder.
  auto state_only = [](std::string text) {
    return [text](Scene& t) {
      t.game.write("BrawlhallaAir.swf", kPatched);
      t.data.write(fs::relative(backup_dir(t.game.path()) / "state.conf", t.data.path()).string(), text);
    };
  };
  const std::string orig = sha256_hex(kOriginal), patched = sha256_hex(kPatched);
  // Without a complete state nothing changes; a blank before "=" makes the key a different one, so
  // that state counts as incomplete too. With a state, the game file's digest picks the outcome:
  // patched_sha256 restores the copy, backup_sha256 means the original is already back, a digest
  // known from a pack means an update, and anything else is UnpatchUnknown. When the undo succeeds
  // the backup is dropped, and steam_appid.txt goes if it is still ours.
  const Case cases[] = {
      {"no backup state", [](Scene& t) { t.game.write("BrawlhallaAir.swf", kPatched); }, UnpatchDone{false},
       kPatched, false, false, nullptr},
      {"state without a patched digest", state_only("backup_sha256=" + orig + "\n"), UnpatchDone{false}, kPatched,
       true, false, nullptr},
      {"state with an empty digest", state_only("backup_sha256=\npatched_sha256=" + patched + "\n"),
       UnpatchDone{false}, kPatched, true, false, nullptr},
      {"state key followed by a blank", state_only("backup_sha256 =" + orig + "\npatched_sha256=" + patched + "\n"),
       UnpatchDone{false}, kPatched, true, false, nullptr},
      {"our patch in place: restored", [](Scene& t) { t.patch(); }, UnpatchDone{true}, kOriginal, false, false,
       "restaurado "},
      {"the game repaired its file; appid still ours",
       [](Scene& t) {
         // White space around the number does not matter: " 291550\r\n" still counts as ours and
         // is removed.
         t.patch();
         t.game.write("BrawlhallaAir.swf", kOriginal);
         t.game.write("steam_appid.txt", " 291550\r\n");
       },
       UnpatchDone{true}, kOriginal, false, false, "restaurado "},
      {"the game repaired its file; appid changed since",
       [](Scene& t) {
         // The state says the launcher created steam_appid.txt, but its content has changed since,
         // so it now belongs to someone else and stays.
         t.patch();
         t.game.write("BrawlhallaAir.swf", kOriginal);
         t.game.write("steam_appid.txt", "480");
       },
       UnpatchDone{true}, kOriginal, false, true, "restaurado "},
      {"patched, but the backup copy is damaged",
       [](Scene& t) {
         // The copy no longer matches backup_sha256. Restoring it would replace a working patched
         // file with a broken one, so the undo fails and leaves everything in place.
         t.patch();
         t.data.write(fs::relative(backup_dir(t.game.path()) / "BrawlhallaAir.swf", t.data.path()).string(), "bad");
       },
       UnpatchFailed{"A cópia de segurança está corrompida. Use \"Verificar integridade dos arquivos\" na Steam pra "
                     "recuperar o original."},
       kPatched, true, true, nullptr},
      {"patched, and the backup copy is gone",
       [](Scene& t) {
         t.patch();
         fs::remove(backup_dir(t.game.path()) / "BrawlhallaAir.swf");
       },
       UnpatchFailed{"Erro de arquivo: " + test::missing_file_text()},
       kPatched, true, true, nullptr},
      {"the game updated to an original a pack knows",
       [](Scene& t) {
         // The pack lists the digest of kUpdated, which makes it a known original. Restoring the
         // old copy would take the game back a build, so the file stays and only the backup goes.
         t.patch();
         t.game.write("BrawlhallaAir.swf", kUpdated);
         t.data.write("packs/next.tlp", test::pack_bytes({test::pack_entry("steam", "11.00.40000", sha256_hex(kUpdated))}));
       },
       UnpatchDone{true}, kUpdated, false, false, "jogo atualizado em "},
      {"the game updated, and steam_appid.txt is no longer ours: it stays",
       [](Scene& t) {
         t.patch();
         t.game.write("BrawlhallaAir.swf", kUpdated);
         t.game.write("steam_appid.txt", "whatever it holds");
         t.data.write("packs/next.tlp", test::pack_bytes({test::pack_entry("steam", "11.00.40000", sha256_hex(kUpdated))}));
       },
       UnpatchDone{true}, kUpdated, false, true, "jogo atualizado em "},
      {"another tool's file: nothing touched",
       [](Scene& t) {
         // The digest matches neither the state nor a pack. It is handed back to the caller, and
         // the backup stays until someone decides.
         t.patch();
         t.game.write("BrawlhallaAir.swf", kForeign);
       },
       UnpatchUnknown{sha256_hex(kForeign)}, kForeign, true, true, nullptr},
      {"the game file is missing",
       [](Scene& t) {
         t.patch();
         fs::remove(t.game_file());
       },
       UnpatchUnknown{""}, "", true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene t;
    c.setup(t);
    UnpatchOutcome got = unpatch_game(t.game.path(), is_known_original);
    // Must be fatal: the std::get calls on c.want below throw when the two outcomes hold different
    // alternatives.
    ASSERT_EQ(got.index(), c.want.index());
    if (auto* d = std::get_if<UnpatchDone>(&got)) {
      EXPECT_EQ(d->changed, std::get<UnpatchDone>(c.want).changed);
    }
    if (auto* u = std::get_if<UnpatchUnknown>(&got)) {
      EXPECT_EQ(u->sha256, std::get<UnpatchUnknown>(c.want).sha256);
    }
    if (auto* f = std::get_if<UnpatchFailed>(&got)) {
      EXPECT_EQ(f->message, std::get<UnpatchFailed>(c.want).message);
    }
    EXPECT_EQ(fs::exists(t.game_file()) ? test::read_all(t.game_file()) : "", c.game_after);
    EXPECT_EQ(fs::exists(backup_dir(t.game.path()) / "state.conf"), c.backup_after);
    EXPECT_EQ(fs::exists(t.appid()), c.appid_after);
    if (c.log_has) {
      EXPECT_NE(t.log().find(c.log_has), std::string::npos) << t.log();
    }
  }
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

// Clears the seam at the end of a test whatever happens.
struct FaultGuard {
  // The unnamed namespace keeps this type apart from the one of the same name in game_io_test.cpp,
  // even when both are linked into one executable.
  explicit FaultGuard(GameFileFault f) { set_game_file_fault(std::move(f)); }
  ~FaultGuard() { set_game_file_fault(nullptr); }
};

TEST_F(Backup, ACopyThatDoesNotVerifyChangesNothing) {
  game.write("BrawlhallaAir.swf", kOriginal);
  // The disk hands back other bytes than were written.
  FaultGuard guard([&](GameFileOp op, const fs::path& p) -> std::optional<std::error_code> {
    // Spoils the backup copy just before it is hashed. The temporary stream closes at the end of
    // this statement, so "rot" is on the disk when the real hash runs, and nullopt lets it run.
    if (op == GameFileOp::Hash && p.parent_path() == backup_dir(game.path())) std::ofstream(p, std::ios::binary | std::ios::trunc) << "rot";
    return std::nullopt;
  });
  auto r = write_patched_game_file(game.path(), kOriginal, kPatched, "snap");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "A cópia de segurança não conferiu. Nada foi alterado.");
  EXPECT_EQ(test::read_all(game_file()), kOriginal);
  EXPECT_FALSE(read_backup_state(game.path()));
  EXPECT_FALSE(fs::exists(appid()));
}

TEST_F(Backup, AFailedPatchWriteDropsTheBackupOnlyWithTheOriginalInPlace) {
  game.write("BrawlhallaAir.swf", kOriginal);
  {
    FaultGuard guard([&](GameFileOp op, const fs::path& p) -> std::optional<std::error_code> {
      // The path check lets the renames that make the backup go through; only the one onto the
      // game file is refused. The original is then still in place, so the backup has no use and is
      // dropped.
      if (op == GameFileOp::Rename && p == game_file()) return std::make_error_code(std::errc::permission_denied);
      return std::nullopt;
    });
    auto r = write_patched_game_file(game.path(), kOriginal, kPatched, "snap");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "Sem permissão pra mexer na pasta do jogo. Feche o jogo (e o antivírus que estiver bloqueando) e tente "
              "de novo.");
  }
  EXPECT_EQ(test::read_all(game_file()), kOriginal);
  EXPECT_FALSE(fs::exists(backup_dir(game.path())));
  EXPECT_FALSE(fs::exists(appid()));

  // A write reported as failed that still replaced the file: the backup stays,
  // and the next start gives the original back.
  {
    FaultGuard guard([&](GameFileOp op, const fs::path& p) -> std::optional<std::error_code> {
      if (op != GameFileOp::Rename || p != game_file()) return std::nullopt;
      // Does the real rename and then reports an error, so the game file holds kPatched after a
      // failed call. Dropping the backup here would lose the only original.
      fs::rename(game_temp_path(p), p);
      return std::make_error_code(std::errc::io_error);
    });
    ASSERT_FALSE(write_patched_game_file(game.path(), kOriginal, kPatched, "snap"));
  }
  EXPECT_EQ(test::read_all(game_file()), kPatched);
  ASSERT_TRUE(read_backup_state(game.path()));
  EXPECT_EQ(unpatch_game(game.path(), is_known_original).index(), 0u);
  EXPECT_EQ(test::read_all(game_file()), kOriginal);
}

TEST_F(Backup, LinuxABackupMadeUnderAnotherTextOfTheFolderIsStillGivenBack) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: mingw's std::filesystem cannot make symbolic links";
  patch();
  test::TempDir elsewhere;
  fs::path link = elsewhere / "Brawlhalla";
  fs::create_directory_symlink(game.path(), link);
  // Shows that the link's path gives a different backup folder name, so the lookup below cannot
  // succeed by name alone.
  ASSERT_NE(backup_dir(link), backup_dir(game.path()));

  auto state = read_backup_state(link);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->variant, "snap");
  auto got = unpatch_game(link, is_known_original);
  ASSERT_TRUE(std::holds_alternative<UnpatchDone>(got));
  EXPECT_TRUE(std::get<UnpatchDone>(got).changed);
  EXPECT_EQ(test::read_all(game_file()), kOriginal);
  EXPECT_FALSE(fs::exists(backup_dir(game.path())));

  // Another folder's backup is never taken for this one.
  patch();
  test::TempDir other_game;
  // The same patched bytes in a folder without a backup: the match has to be on the folder, not on
  // the content of its game file.
  other_game.write("BrawlhallaAir.swf", kPatched);
  EXPECT_FALSE(read_backup_state(other_game.path()));
  EXPECT_EQ(unpatch_game(other_game.path(), is_known_original).index(), 0u);
  EXPECT_EQ(test::read_all(other_game / "BrawlhallaAir.swf"), kPatched);
}

TEST_F(Backup, RemoveBackupKeepsAFolderWithAStrayFile) {
  patch();
  data.write(fs::relative(backup_dir(game.path()) / "notes.txt", data.path()).string(), "mine");
  // The two files the launcher made are deleted, but a folder that still holds something else is
  // not.
  remove_backup(game.path());
  EXPECT_FALSE(fs::exists(backup_dir(game.path()) / "state.conf"));
  EXPECT_FALSE(fs::exists(backup_dir(game.path()) / "BrawlhallaAir.swf"));
  EXPECT_TRUE(fs::exists(backup_dir(game.path()) / "notes.txt"));
}

TEST_F(Backup, KeepCurrentGameFileDropsTheBackupAndOnlyOurAppId) {
  struct Case {
    const char* what;
    const char* appid;  // what steam_appid.txt holds when the user keeps the current file
    bool removed;
  };
  // The text is compared without the white space around it, so a line end changes nothing while
  // 291551 is already foreign.
  const Case cases[] = {
      {"our id as written", "291550", true},
      {"our id with a line end", "291550\r\n", true},
      {"edited by the user", "edited by the user", false},
      {"another game's id", "291551", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    patch();
    game.write("BrawlhallaAir.swf", kForeign);
    game.write("steam_appid.txt", c.appid);
    keep_current_game_file(game.path());
    EXPECT_EQ(test::read_all(game_file()), kForeign);
    EXPECT_FALSE(fs::exists(backup_dir(game.path())));
    EXPECT_EQ(fs::exists(appid()), !c.removed);
    if (!c.removed) { EXPECT_EQ(test::read_all(appid()), c.appid); }
    EXPECT_NE(log().find("mantido o arquivo atual em " + game.path().string() + " (backup " + sha256_hex(kOriginal) +
                         " descartado)"),
              std::string::npos);
    keep_current_game_file(game.path());  // no state: nothing to log, nothing fails
    // A steam_appid.txt left from this round would count as the user's in the next patch(), which
    // would then record created_appid as false and spoil the "removed" cases.
    fs::remove(appid());
    game.write("BrawlhallaAir.swf", kOriginal);
  }
}

}  // namespace
}  // namespace tl

namespace tl {
namespace {

TEST_F(Backup, ARestoreThatDoesNotVerifyKeepsTheBackup) {
  patch();
  FaultGuard guard([&](GameFileOp op, const fs::path& p) -> std::optional<std::error_code> {
    // Static so that the count lasts from one hook call to the next. It rises only for hashes of
    // the game file, as && stops before the increment for other steps.
    static int hashes = 0;
    // unpatch_game hashes the game file first; the second hash checks the restore.
    if (op == GameFileOp::Hash && p == game_file() && ++hashes == 2)
      std::ofstream(p, std::ios::binary | std::ios::trunc) << "rot";
    return std::nullopt;
  });
  auto got = unpatch_game(game.path(), is_known_original);
  ASSERT_TRUE(std::holds_alternative<UnpatchFailed>(got));
  EXPECT_EQ(std::get<UnpatchFailed>(got).message, "O arquivo devolvido não conferiu. Tente de novo com o jogo fechado.");
  // The copy is still good and the state still there, so a second try can restore the original.
  EXPECT_TRUE(read_backup_state(game.path()));
  EXPECT_EQ(test::read_all(backup_dir(game.path()) / "BrawlhallaAir.swf"), kOriginal);
}

}  // namespace
}  // namespace tl
