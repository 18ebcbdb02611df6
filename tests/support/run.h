#pragma once
// Runs a program to its end with extra environment pairs, capturing its
// output streams into files of a temp folder. For tests of whole programs.
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tl::test {

struct RunResult {
  int exit_code = -1;  // -1: killed by a signal
  std::string out, err;
  std::chrono::duration<double> took{};
};

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env = {},
                      const std::filesystem::path& cwd = {});

bool have_display();  // a private X server is up (scripts/test starts one)

}  // namespace tl::test
