// The start-with-system entry: Linux's XDG autostart file (its exact text,
// the Exec quoting, a folder that cannot be made) and Windows' Run value.
#include <gtest/gtest.h>

#include "core/paths.h"
#include "platform/autostart.h"
#include "platform/registry.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Points the config and home folders into a temporary folder, so on Linux no real autostart entry
// is touched. The Windows Run value lies outside that folder, hence the removal both before and
// after each test. TearDown runs before the members are destroyed, so its removal still sees the
// redirected variables.
class Autostart : public ::testing::Test {
protected:
  void SetUp() override {
    env.set("XDG_CONFIG_HOME", (dir / "config").string());
    env.set("HOME", (dir / "home").string());
    ASSERT_TRUE(unregister_start_with_system());
  }
  void TearDown() override { (void)unregister_start_with_system(); }
  test::TempDir dir;
  test::EnvGuard env;
};

TEST_F(Autostart, RegisterCheckAndRemove) {
  // Neither program is ever created: registering works from the path alone.
  const fs::path exe = dir / "bin" / "tamberlune";
  const fs::path other = dir / "bin" / "outro";
  EXPECT_FALSE(start_with_system_registered(exe));
  ASSERT_TRUE(register_start_with_system(exe));
  EXPECT_TRUE(start_with_system_registered(exe));
  EXPECT_FALSE(start_with_system_registered(other));  // an entry for another program is not ours
  ASSERT_TRUE(register_start_with_system(other));      // replaced, not added
  // There is a single entry, so registering the second program ends the first one's registration.
  EXPECT_FALSE(start_with_system_registered(exe));
  ASSERT_TRUE(unregister_start_with_system());
  EXPECT_FALSE(start_with_system_registered(other));
  EXPECT_TRUE(unregister_start_with_system());  // already gone: still fine
  if (test::on_windows()) {
    ASSERT_TRUE(register_start_with_system(exe));
    // Reads the value back directly, since the check function alone would not show the quotes
    // around the path.
    EXPECT_EQ(read_registry_string(RegistryRoot::CurrentUser, R"(Software\Microsoft\Windows\CurrentVersion\Run)",
                                   "Tamberlune"),
              "\"" + path_text(exe) + "\"");
  }
}

TEST_F(Autostart, LinuxEntryQuotesThePath) {
  if (test::on_windows()) GTEST_SKIP() << "the Run value holds the path as it is";
  const fs::path exe = "/opt/a b/x\"y$z`w\\v%u/tamberlune";
  ASSERT_TRUE(register_start_with_system(exe));
  EXPECT_EQ(test::read_all(dir / "config" / "autostart" / "tamberlune.desktop"),
            "[Desktop Entry]\nType=Application\nName=Tamberlune\n"
            "Exec=\"/opt/a b/x\\\\\"y\\\\$z\\\\`w\\\\\\\\v%%u/tamberlune\"\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  // A line break in the path would start a new key: refused, nothing written.
  ASSERT_TRUE(unregister_start_with_system());
  auto st = register_start_with_system("/opt/x\nExec=/bin/sh");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "Não deu pra registrar o início com o sistema (caminho inválido).");
  // This relies on the removal above; the first registration's file would otherwise still be here.
  EXPECT_FALSE(fs::exists(dir / "config" / "autostart" / "tamberlune.desktop"));
}

TEST_F(Autostart, LinuxFolderThatCannotBeMadeSaysWhy) {
  if (test::on_windows()) GTEST_SKIP() << "Linux's entry file";
  // XDG_CONFIG_HOME now names a plain file, so no autostart folder can be made beneath it.
  dir.write("config", "a file where the folder should be");
  auto st = register_start_with_system(dir / "tamberlune");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().starts_with("Não deu pra registrar o início com o sistema (")) << st.error();
  // The query over the same blocked path answers false and does not fail.
  EXPECT_FALSE(start_with_system_registered(dir / "tamberlune"));
}

}  // namespace
}  // namespace tl
