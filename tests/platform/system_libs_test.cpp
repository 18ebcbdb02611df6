/*
 * Checks that the system folder is System32 under the given Windows folder, or under C:\Windows
 * when none is given.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/system_libs.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(SystemLibs, SystemFolder) {
  EXPECT_EQ(windows_system_folder(std::nullopt), fs::path("C:\\Windows\\System32"));
  EXPECT_EQ(windows_system_folder("D:\\Win"), fs::path("D:\\Win\\System32"));
}

}  // namespace
}  // namespace tl
