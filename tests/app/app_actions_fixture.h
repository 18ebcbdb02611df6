#pragma once
// A real App, settings file and WorkState in a temp folder, for the tests of
// the pages' apply functions: what they save, toast and start.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "app/gui.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl::test {

class AppActionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.set("TAMBERLUNE_DATA", (dir / "data").string())
        .set("TAMBERLUNE_CONF", (dir / "launcher.conf").string())
        .set("TAMBERLUNE_GAME_EXE", "tl-no-such-game.exe");
    app.work = make_work_state();
  }
  std::string conf() const { return read_all(dir / "launcher.conf"); }
  std::string toast() const { return app.toast ? app.toast->text : ""; }

  TempDir dir;
  EnvGuard env;
  App app;
  Gui gui{nullptr, Repaint()};
};

}  // namespace tl::test
