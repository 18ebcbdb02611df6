#pragma once
// A data folder of its own (with the engine's logs and storage inside it), no
// settings file, no login name in the environment and a fixed "now", for the
// problem-report tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/folders.h"
#include "report/report_files.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl::test {

class ReportTest : public ::testing::Test {
protected:
  ReportTest() {
    env.set("TAMBERLUNE_DATA", data.path().string())
        .set("TAMBERLUNE_CONF", (data / "launcher.conf").string())
        .unset("USER")
        .unset("USERNAME")
        .unset("LOGNAME")
        .unset("TAMBERLUNE_NO_REPORTS");
    folders.storage = data / "engine" / "storage";
  }

  // 2025-03-08 12:00:00 UTC.
  static SystemTime fixed_now() {
    using namespace std::chrono;
    return sys_days{year{2025} / March / 8} + hours{12};
  }

  std::filesystem::path logs() const { return data / "engine" / "logs"; }

  // Writes a file under the data folder, modified `age` before fixed_now().
  std::filesystem::path write(std::string_view rel, std::string_view text,
                              std::chrono::seconds age = std::chrono::hours(1)) const {
    auto p = data.write(rel, text);
    using std::chrono::file_clock;
    set_write_time(p, std::chrono::time_point_cast<file_clock::duration>(file_clock::from_sys(fixed_now() - age)));
    return p;
  }

  std::string log() const { return read_all(data / "launcher.log"); }

  // The files a report reads, with personal data planted in every one of
  // them (see kPlanted). The engine's last failed run is `erro_age` old.
  void write_report_tree(std::chrono::seconds erro_age = std::chrono::hours(23)) const;

  // What must never leave the machine (the login name is "joaquim").
  static const std::vector<std::string>& planted();

  TempDir data;
  EnvGuard env;
  EngineFolders folders;
};

}  // namespace tl::test
