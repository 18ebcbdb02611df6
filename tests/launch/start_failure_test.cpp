// A play that cannot start its program says which program it tried and why,
// in the player's words.
#include <gtest/gtest.h>

#include "launch/classic_launch.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

TEST(SpawnDetached, AMissingProgramIsNamedWithTheReason) {
  test::TempDir dir;
  DetachedCommand cmd;
  cmd.program = dir / "Brawlhalla.exe";
  cmd.cwd = dir.path();
  auto st = spawn_detached(cmd);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().rfind("Não consegui abrir: Brawlhalla.exe (", 0), 0u) << st.error();
  if (!test::on_windows()) {
    EXPECT_EQ(st.error(), "Não consegui abrir: Brawlhalla.exe (arquivo ou pasta não encontrado)");
  }
}

}  // namespace
}  // namespace tl
