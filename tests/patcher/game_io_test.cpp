/*
 * Checks on real temporary files that write_game_file_atomic writes a sibling temporary file,
 * syncs it and then renames it over the target. Some tests block a step with a real folder; others
 * use the hook set by set_game_file_fault, which is told the step at hand and can fail it. The
 * hook outlives a test unless cleared, which FaultGuard does. The last tests cover game_read and
 * game_hash, whose errors become text through io_error_message.
 */
#include <gtest/gtest.h>

#include <patchlib/digest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "patcher/game_io.h"
#include "platform/file_io.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Clears the seam at the end of a test whatever happens.
struct FaultGuard {
  // The hooks capture locals by reference, so declare a guard after them: it is destroyed first,
  // and the hook is gone before what it refers to.
  explicit FaultGuard(GameFileFault f) { set_game_file_fault(std::move(f)); }
  ~FaultGuard() { set_game_file_fault(nullptr); }
};

TEST(GameTempPath, IsTheNamedSibling) {
  // The suffix follows the whole name, extension included, and the folder stays the same, so the
  // rename stays within one folder.
  EXPECT_EQ(game_temp_path(fs::path("/g/BrawlhallaAir.swf")), fs::path("/g/BrawlhallaAir.swf.tamberlune-tmp"));
  EXPECT_EQ(game_temp_path(fs::path("/b/state.conf")), fs::path("/b/state.conf.tamberlune-tmp"));
}

TEST(WriteGameFileAtomic, ReplacesTheTargetAndLeavesNoTemp) {
  test::TempDir dir;
  fs::path target = dir.write("BrawlhallaAir.swf", "old");
  ASSERT_TRUE(write_game_file_atomic(target, "new bytes"));
  EXPECT_EQ(test::read_all(target), "new bytes");
  EXPECT_FALSE(fs::exists(game_temp_path(target)));
}

TEST(WriteGameFileAtomic, AFailedWriteLeavesTheTargetAndTheTemp) {
  test::TempDir dir;
  fs::path target = dir.write("BrawlhallaAir.swf", "old");
  // A folder in the temp file's place makes creating it fail for real.
  fs::create_directory(game_temp_path(target));
  // Creating the temporary file comes first, so the target is still untouched. The folder that
  // blocked it is left alone.
  auto r = write_game_file_atomic(target, "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, test::folder_as_file_error());
  EXPECT_EQ(test::read_all(target), "old");
  EXPECT_TRUE(fs::exists(game_temp_path(target)));
}

TEST(WriteGameFileAtomic, AFailedRenameRemovesTheTemp) {
  test::TempDir dir;
  fs::path target = dir / "BrawlhallaAir.swf";
  fs::create_directory(target);  // a non-empty folder cannot be renamed over
  dir.write("BrawlhallaAir.swf/inside", "x");
  // Here the temporary file can be written in full and only the rename fails, so the write has to
  // clean up after itself.
  auto r = write_game_file_atomic(target, "new");
  ASSERT_FALSE(r);
  EXPECT_FALSE(fs::exists(game_temp_path(target)));
  EXPECT_TRUE(fs::is_directory(target));
}

TEST(GameFileSeam, FailsTheNamedOperationOnly) {
  test::TempDir dir;
  fs::path target = dir.write("f", "old");
  std::vector<GameFileOp> seen;
  FaultGuard guard([&](GameFileOp op, const fs::path&) -> std::optional<std::error_code> {
    seen.push_back(op);
    if (op == GameFileOp::Rename) return std::make_error_code(std::errc::permission_denied);
    return std::nullopt;
  });
  auto r = write_game_file_atomic(target, "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(io_error_message(r.error()),
            "Sem permissão pra mexer na pasta do jogo. Feche o jogo (e o antivírus que estiver bloqueando) e tente de "
            "novo.");
  EXPECT_EQ(test::read_all(target), "old");
  EXPECT_FALSE(fs::exists(game_temp_path(target)));
  // The list pins the order of the steps. SyncFolder is absent because it follows the rename, and
  // a failed step ends the write.
  EXPECT_EQ(seen, (std::vector<GameFileOp>{GameFileOp::WriteTemp, GameFileOp::WriteTempPart, GameFileOp::SyncTemp,
                                           GameFileOp::Rename}));
}

// What each point of the write leaves on the disk when it fails: the target
// keeps its bytes until the rename, and the temporary file holds what got written.
TEST(GameFileSeam, EachPointOfTheWriteLeavesWhatItWrote) {
  struct Case {
    // The step that fails while "new flag" is written over "old". At WriteTempPart four of the
    // eight bytes are on the disk, hence "new "; at SyncTemp all eight are. A failed rename
    // removes the temporary file. At SyncFolder the rename is already done, so the target has the
    // new bytes although the write reports an error.
    GameFileOp op;
    const char* target_after;
    std::optional<std::string> temp_after;  // none: no temporary file
  } cases[] = {
      {GameFileOp::WriteTemp, "old", std::nullopt},
      {GameFileOp::WriteTempPart, "old", "new "},
      {GameFileOp::SyncTemp, "old", "new flag"},
      {GameFileOp::Rename, "old", std::nullopt},
      {GameFileOp::SyncFolder, "new flag", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.op));
    test::TempDir dir;
    fs::path target = dir.write("BrawlhallaAir.swf", "old");
    FaultGuard guard([&](GameFileOp op, const fs::path&) -> std::optional<std::error_code> {
      if (op == c.op) return std::make_error_code(std::errc::no_space_on_device);
      return std::nullopt;
    });
    auto r = write_game_file_atomic(target, "new flag");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, std::errc::no_space_on_device);
    EXPECT_EQ(test::read_all(target), c.target_after);
    EXPECT_EQ(fs::exists(game_temp_path(target)), c.temp_after.has_value());
    if (c.temp_after) { EXPECT_EQ(test::read_all(game_temp_path(target)), *c.temp_after); }
  }
}

TEST(GameRead, ReportsTheSystemsText) {
  test::TempDir dir;
  auto r = game_read(dir / "missing");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, std::errc::no_such_file_or_directory);
  // Windows words it in its own language, Linux in the player's.
  EXPECT_EQ(io_error_message(r.error()), "Erro de arquivo: " + error_code_text(r.error().code));
  // The length is given because the literal would otherwise end at its zero byte; the read must
  // return all three bytes.
  dir.write("present", std::string("a\0b", 3));
  EXPECT_EQ(game_read(dir / "present").value(), std::string("a\0b", 3));
  EXPECT_FALSE(game_read(dir.path()));  // a folder is not a file
}

TEST(GameHash, DigestOrFileError) {
  test::TempDir dir;
  dir.write("f", "abc");
  EXPECT_EQ(game_hash(dir / "f").value(), sha256_hex("abc"));
  auto r = game_hash(dir / "missing");
  ASSERT_FALSE(r);
  EXPECT_EQ(io_error_message(r.error()),
            "Erro de arquivo: " + error_code_text(std::make_error_code(std::errc::no_such_file_or_directory)));
}

}  // namespace
}  // namespace tl
