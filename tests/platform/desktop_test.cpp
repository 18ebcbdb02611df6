/*
 * Checks how the desktop's animation setting is read on systems other than Windows, where the test
 * is not compiled. Each case builds a private config folder and a PATH with at most a fake
 * gsettings in it, then asks client_area_animation_off for one answer. A single source that says
 * off decides the result, and with no source at all animations count as on.
 */
#include "platform/desktop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

#ifndef _WIN32
namespace fs = std::filesystem;

// A config folder and a PATH whose gsettings (when there is one) answers
// with the given word.
TEST(DesktopAnimations, ReadFromTheDesktopsOwnSettings) {
  struct Case {
    const char* name;
    const char* gsettings;  // its answer; null: not installed
    const char* kdeglobals;
    const char* gtk_ini;
    bool off;
  };
  const Case cases[] = {
      {"nothing to read: on", nullptr, nullptr, nullptr, false},
      {"GNOME off", "false", nullptr, nullptr, true},
      {"GNOME on", "true", nullptr, nullptr, false},
      {"KDE with no animation time", nullptr, "[General]\nX=1\n[KDE]\nAnimationDurationFactor=0\n", nullptr, true},
      {"KDE slowed, not off", nullptr, "[KDE]\nAnimationDurationFactor=0.5\n", nullptr, false},
      {"the factor in another section", nullptr, "[General]\nAnimationDurationFactor=0\n", nullptr, false},
      {"GTK off", nullptr, nullptr, "[Settings]\ngtk-enable-animations = false\n", true},
      {"GTK off as 0", nullptr, nullptr, "[Settings]\ngtk-enable-animations=0\n", true},
      {"GTK on", nullptr, nullptr, "[Settings]\ngtk-enable-animations=true\n", false},
      {"one source off is enough", "true", nullptr, "[Settings]\ngtk-enable-animations=false\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so no settings file or fake tool carries over to the next.
    test::TempDir dir;
    test::EnvGuard env;
    // PATH holds only this folder, so a gsettings installed on the machine is not found and a null
    // entry really means not installed.
    env.set("XDG_CONFIG_HOME", (dir / "config").string()).set("PATH", (dir / "bin").string());
    fs::create_directories(dir / "bin");
    if (c.gsettings) {
      auto tool = dir.write("bin/gsettings", std::string("#!/bin/sh\necho ") + c.gsettings + "\n");
      // The script needs the execute bit to be started. It names /bin/sh in full and echo is built
      // into the shell, so the narrowed PATH does not hinder it.
      fs::permissions(tool, fs::perms::owner_all);
    }
    if (c.kdeglobals) dir.write("config/kdeglobals", c.kdeglobals);
    if (c.gtk_ini) dir.write("config/gtk-3.0/settings.ini", c.gtk_ini);
    EXPECT_EQ(client_area_animation_off(), c.off);
  }
}
#endif

}  // namespace
}  // namespace tl
