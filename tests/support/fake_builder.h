#pragma once
// A temp world for builder tests: data folder, settings file, a Steam game
// folder, an engine package, and the test helper copied as the builder.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "records/work_state.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl::test {

struct FakeBuilder {
  TempDir t;
  EnvGuard env;
  std::filesystem::path builder, game, package, data, out;

  FakeBuilder();

  // Writes the actions of one subcommand ("print" lines take the rest).
  void script(const std::string& subcommand, const std::vector<std::string>& lines) const;
  // The builder's calls so far, each as its argument list.
  std::vector<std::vector<std::string>> calls() const;
  // Action lines that leave a built engine in the output folder.
  std::vector<std::string> write_engine() const;
  std::string log() const;  // launcher.log
  // A WorkState whose Steam install is the game folder.
  WorkStateRef work() const;
};

std::string progress_line(double percent, const std::string& extra = "");

}  // namespace tl::test
