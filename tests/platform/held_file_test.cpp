#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "patchlib/digest.h"
#include "platform/held_file.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The digest is read through the held handle; the name may be reused, but
// the held file is what the digest and the rename speak of.
TEST(HeldFile, HashesAndRenamesTheFileItHolds) {
  test::TempDir dir;
  fs::path part = dir.write("launcher.new", "the checked program");
  {
    auto held = HeldFile::open(part, true);
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(held->sha256_hex(), sha256_hex("the checked program"));
    EXPECT_EQ(held->sha256_hex(), sha256_hex("the checked program"));  // from the start again
    EXPECT_TRUE(held->is_at(part));
    dir.write("launcher.exe", "the running one");
    ASSERT_TRUE(held->rename_to(dir / "launcher.exe"));
    EXPECT_TRUE(held->is_at(dir / "launcher.exe"));
    EXPECT_FALSE(fs::exists(part));
  }  // let go: meanwhile only openers that share deleting get in
  EXPECT_EQ(test::read_all(dir / "launcher.exe"), "the checked program");
  EXPECT_FALSE(HeldFile::open(dir / "missing"));
}

// Windows: while it is held, nobody writes, renames or deletes it. Linux has
// no such lock; there a name that no longer leads to the held file is seen.
TEST(HeldFile, NobodyChangesItWhileItIsHeld) {
  test::TempDir dir;
  fs::path file = dir.write("vcredist_x64.exe", "checked");
  auto held = HeldFile::open(file);
  ASSERT_TRUE(held) << held.error();
  if (test::on_windows()) {
    std::ofstream writer(file, std::ios::binary | std::ios::app);
    EXPECT_FALSE(writer.is_open());
    std::error_code ec;
    fs::rename(file, dir / "moved.exe", ec);
    EXPECT_TRUE(ec);
    EXPECT_FALSE(fs::remove(file, ec));
    EXPECT_EQ(test::read_all(file), "checked");
  } else {
    dir.write("swap", "planted");
    fs::rename(dir / "swap", file);
    EXPECT_FALSE(held->is_at(file));
    EXPECT_EQ(held->sha256_hex(), sha256_hex("checked"));
    EXPECT_FALSE(held->rename_to(dir / "elsewhere.exe"));
  }
  EXPECT_EQ(held->is_at(file), test::on_windows());
}

}  // namespace
}  // namespace tl
