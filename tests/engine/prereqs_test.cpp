/*
 * Checks how the Visual C++ installer is obtained, verified and run, and how a DXVK install is
 * logged. The Vcredist fixture swaps the network for a function that counts its calls, so a test
 * can tell a reused file from a downloaded one; one test goes through a local HTTP server instead.
 * The tests that run the installer start a helper program in its place, which writes its arguments
 * to a file, so the absence of that file shows that nothing was started.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/prereqs.h"
#include "patchlib/digest.h"
#include "support/env_guard.h"
#include "support/local_server.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

TEST(Prereqs, InstallerExitVerdicts) {
  struct Case {
    std::uint32_t code;
    std::optional<std::string> error;
  };
  // 0 and 3010 both count as success; 3010 is the Windows Installer code for a restart still
  // pending. Codes with the top bit set are printed in hex and the others in decimal: 0x80000000
  // stays hex, while 0x7FFFFFFF, one below it, comes out as 2147483647.
  const Case cases[] = {
      {0, std::nullopt},
      {3010, std::nullopt},
      {1603, "o instalador do Visual C++ saiu com exit code: 1603"},
      {0xC0000005u, "o instalador do Visual C++ saiu com exit code: 0xc0000005"},
      {0x80000000u, "o instalador do Visual C++ saiu com exit code: 0x80000000"},
      {0x7FFFFFFFu, "o instalador do Visual C++ saiu com exit code: 2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Status st = vcredist_exit_verdict(c.code);
    EXPECT_EQ(st ? std::nullopt : std::optional<std::string>(st.error()), c.error);
  }
}

class Vcredist : public ::testing::Test {
protected:
  // Gives a download function that returns body whatever URL it is asked for and checks the limits
  // the caller passes: 300 as the timeout and 64 MiB as the size. It captures this to count its
  // calls, so it must not outlive the fixture.
  FetchBody serve(std::string body) {
    return [this, body](const std::string&, int timeout, std::size_t limit) -> Result<std::string> {
      ++fetches;
      EXPECT_EQ(timeout, 300);
      EXPECT_EQ(limit, 64u * 1024 * 1024);
      return body;
    };
  }
  test::TempDir dir;
  int fetches = 0;
};

TEST_F(Vcredist, StoredInstallerWithTheRightDigestIsReused) {
  std::string exe = "installer bytes";
  std::string pin = sha256_hex(exe);
  dir.write("engine/vcredist_x64.exe", exe);
  // The bytes on offer have another digest, so a needless download could not pass for the stored
  // file.
  auto got = install_vcredist_with(dir / "engine", pin.c_str(), serve("other"));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, dir / "engine" / "vcredist_x64.exe");
  EXPECT_EQ(fetches, 0);
}

TEST_F(Vcredist, DamagedInstallerIsDownloadedAgain) {
  std::string exe = "installer bytes";
  std::string pin = sha256_hex(exe);
  // The name is right but the content is not: presence alone must not count as having the
  // installer.
  dir.write("engine/vcredist_x64.exe", "partial");
  ASSERT_TRUE(install_vcredist_with(dir / "engine", pin.c_str(), serve(exe)));
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(test::read_all(dir / "engine" / "vcredist_x64.exe"), exe);
}

TEST_F(Vcredist, WrongDownloadWritesNothing) {
  std::string pin = sha256_hex("the real one");
  auto got = install_vcredist_with(dir / "new", pin.c_str(), serve("something else"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "o instalador do Visual C++ 2013 baixado não confere");
  // Not even the target folder may be left behind by a download that fails the digest.
  EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST_F(Vcredist, DownloadThroughTheLocalServer) {
  std::string exe(200000, 'v');
  std::string pin = sha256_hex(exe);
  test::LocalServer server;
  server.reply("/highdpimfc2013x64enu", 200, exe, "application/octet-stream");
  // One byte over the 64 MiB limit.
  server.reply_large("/big", 64ull * 1024 * 1024 + 1, false);
  // Keeps the caller's timeout and limit but replaces the URL with one on the local server, so the
  // real HTTP code runs without leaving the machine.
  auto via = [&](std::string path) -> FetchBody {
    return [&server, path](const std::string&, int t, std::size_t l) {
      return default_fetch_body()(server.url(path), t, l);
    };
  };
  auto got = install_vcredist_with(dir / "engine", pin.c_str(), via("/highdpimfc2013x64enu"));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(test::read_all(*got), exe);
  EXPECT_FALSE(install_vcredist_with(dir / "other", pin.c_str(), via("/big")));
  EXPECT_FALSE(fs::exists(dir / "other"));
}

TEST_F(Vcredist, RunsTheInstallerSilentlyAndReadsItsCode) {
  fs::path exe = dir / "vcredist_x64.exe";
  fs::copy_file(TAMBERLUNE_TEST_HELPER, exe);
  // The stand-in is checked as the real one would be, less its signature.
  const InstallerChecks checks{*sha256_file(exe), false};
  test::EnvGuard env;
  env.set("TL_HELPER_ARGS_FILE", (dir / "args.txt").string());
  env.set("TL_HELPER_EXIT_CODE", "0");
  EXPECT_TRUE(run_vcredist_installer_with(exe, checks));
  // Pins the three switches and their order. Without /quiet the installer would show its windows,
  // and without /norestart it could restart the machine.
  EXPECT_EQ(test::read_all(dir / "args.txt"), "/install\n/quiet\n/norestart\n");
  env.set("TL_HELPER_EXIT_CODE", "23");
  Status st = run_vcredist_installer_with(exe, checks);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "o instalador do Visual C++ saiu com exit code: 23");

  // An error handed in is handed on without running anything.
  fs::remove(dir / "args.txt");
  st = run_vcredist_installer(Result<fs::path>(fail("baixa falhou")));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "baixa falhou");
  // The runs above had written this file, so it was removed first; otherwise its presence would
  // say nothing about this call.
  EXPECT_FALSE(fs::exists(dir / "args.txt"));
  EXPECT_FALSE(run_vcredist_installer_with(dir / "missing.exe", checks));
}

// The installer was checked when it was downloaded and is started later (it
// then asks for elevation): a file put in its place meanwhile never runs.
TEST_F(Vcredist, AFileSwappedInAfterTheCheckIsRefused) {
  fs::path exe = dir / "vcredist_x64.exe";
  fs::copy_file(TAMBERLUNE_TEST_HELPER, exe);
  const InstallerChecks checks{*sha256_file(exe), false};
  // Another program in its place: the same helper with one byte more.
  { std::ofstream(exe, std::ios::binary | std::ios::app) << 'x'; }
  test::EnvGuard env;
  env.set("TL_HELPER_ARGS_FILE", (dir / "args.txt").string());
  Status st = run_vcredist_installer_with(exe, checks);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "o instalador do Visual C++ 2013 baixado não confere");
  EXPECT_FALSE(fs::exists(dir / "args.txt"));
  // The real road also wants the signature: the unsigned stand-in never runs.
  if (test::on_windows() && !test::under_wine()) {
    // The digest is taken again from the altered file so that it matches, which leaves the
    // signature as the reason to refuse.
    st = run_vcredist_installer_with(exe, {*sha256_file(exe), true});
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().rfind("o instalador do Visual C++ não tem assinatura válida (", 0), 0u) << st.error();
    EXPECT_FALSE(fs::exists(dir / "args.txt"));
  }
}

TEST(Prereqs, DxvkInstalledLogLine) {
  test::TempDir dir;
  test::EnvGuard env;
  // launcher.log goes to the folder this variable names, so the test can read it back.
  env.set("TAMBERLUNE_DATA", dir.path().string());
  Status st = log_dxvk_installed(Result<fs::path>(fail("o DXVK baixado está corrompido")));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "o DXVK baixado está corrompido");
  EXPECT_FALSE(fs::exists(dir / "launcher.log"));
  EXPECT_TRUE(log_dxvk_installed(fs::path("/d/dxvk/2.7.1")));
  // The version in the line is the last part of the path handed in. Searching with find leaves
  // whatever stands before " engine:" out of the comparison.
  EXPECT_NE(test::read_all(dir / "launcher.log").find(" engine: DXVK 2.7.1 baixado em /d/dxvk/2.7.1\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tl
