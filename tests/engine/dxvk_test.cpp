/*
 * Installs DXVK from archives built in memory and checks that the libraries land on disk only when
 * every digest matches, then checks where an existing pair is looked for. ensure_dxvk_with takes
 * both the expected digests and the download function, so most tests supply their own and need no
 * network. The fixture points the data folder at a temp folder and records each fetch, which lets
 * a test prove that no second download happened. The last test uses the real download function
 * against a local server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "dxvk/dxvk.h"
#include "patchlib/digest.h"
#include "support/env_guard.h"
#include "support/targz.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

struct Release {
  // These default bytes are the reference contents: the library pins are computed from them,
  // whatever an archive really holds.
  std::string d3d11 = "d3d11 dll bytes", dxgi = "dxgi dll bytes";
  std::string archive;
  std::string a_pin, d_pin, g_pin;
  // Passes pointers into this object's strings, so the Release must outlive the use of the pins
  // and its pin strings must not change meanwhile.
  DxvkPins pins() const { return {a_pin.c_str(), d_pin.c_str(), g_pin.c_str()}; }
};

// The archive pin covers the gzip bytes actually served, but the library pins cover the default
// contents. An archive holding "tampered" therefore passes the first check and fails at the
// library, which is how the later refusals are reached.
Release make_release(test::TarWriter tar) {
  Release r;
  r.archive = test::gzip(tar.finish(), "dxvk-2.7.1.tar");
  r.a_pin = sha256_hex(r.archive);
  r.d_pin = sha256_hex(r.d3d11);
  r.g_pin = sha256_hex(r.dxgi);
  return r;
}

// Entries start with "./", and a 32-bit d3d11.dll comes first, so matching on the file name alone
// would pick the wrong library.
Release official() {
  Release r;
  return make_release(test::TarWriter()
                          .file("./dxvk-2.7.1/x32/d3d11.dll", "32-bit")
                          .file("./dxvk-2.7.1/x64/d3d11.dll", r.d3d11)
                          .file("./dxvk-2.7.1/x64/dxgi.dll", r.dxgi));
}

class Dxvk : public ::testing::Test {
protected:
  // The address variable is cleared so that one set in the developer's session cannot leak into a
  // test.
  void SetUp() override { env.set("TAMBERLUNE_DATA", (dir / "data").string()).unset("TAMBERLUNE_DXVK_URL"); }
  // Stands in for the download. It also checks that the caller asks for a 300 timeout and a limit
  // of 64 MiB, and it refers to the fixture's counters, so it must not outlive the fixture.
  FetchBody serve(std::string body) {
    return [this, body](const std::string& url, int timeout, std::size_t limit) -> Result<std::string> {
      ++fetches;
      last_url = url;
      EXPECT_EQ(timeout, 300);
      EXPECT_EQ(limit, 64u * 1024 * 1024);
      return body;
    };
  }
  test::TempDir dir;
  test::EnvGuard env;
  int fetches = 0;
  std::string last_url;
};

TEST_F(Dxvk, InstallsTheTwoLibrariesAndTheLicence) {
  Release r = official();
  // Nothing is contacted at this address; it only has to arrive unchanged at the fetch function.
  env.set("TAMBERLUNE_DXVK_URL", "http://127.0.0.1:1/mirror.tar.gz");
  auto got = ensure_dxvk_with(r.pins(), serve(r.archive));
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, dir / "data" / "dxvk" / "2.7.1");
  EXPECT_EQ(last_url, "http://127.0.0.1:1/mirror.tar.gz");
  EXPECT_EQ(test::read_all(*got / "d3d11.dll"), r.d3d11);
  EXPECT_EQ(test::read_all(*got / "dxgi.dll"), r.dxgi);
  EXPECT_NE(test::read_all(*got / "LICENSE-dxvk.txt").find("zlib/libpng license"), std::string::npos);
  // std::filesystem treats ".1" as the extension of 2.7.1, so replacing it with ".part" gives
  // 2.7.part. No folder of that name may remain after an install.
  EXPECT_FALSE(fs::exists(dir / "data" / "dxvk" / "2.7.part"));

  // Present (even damaged): no second download.
  test::TempDir().write("x", "");
  // The temporary stream closes at the end of this statement, so the changed bytes are on disk
  // before the next call.
  std::ofstream(*got / "d3d11.dll") << "damaged";
  // The empty body would fail the archive pin if it were fetched, so success means that presence
  // alone was enough.
  EXPECT_TRUE(ensure_dxvk_with(r.pins(), serve("")));
  EXPECT_EQ(fetches, 1);
}

// One library without the other counts as not installed.
TEST_F(Dxvk, OnlyOneLibraryPresentDownloadsAgain) {
  Release r = official();
  dir.write("data/dxvk/2.7.1/dxgi.dll", "old");
  dir.write("data/dxvk/2.7.1/stale.txt", "x");
  ASSERT_TRUE(ensure_dxvk_with(r.pins(), serve(r.archive)));
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(test::read_all(dir / "data/dxvk/2.7.1/dxgi.dll"), r.dxgi);
  EXPECT_FALSE(fs::exists(dir / "data/dxvk/2.7.1/stale.txt"));  // folder replaced whole
}

TEST_F(Dxvk, RefusedArchivesInstallNothing) {
  Release good = official();
  struct Case {
    const char* name;
    std::function<Release()> make;
    // When false, the pins come from the refused archive itself, so its own digest matches and the
    // refusal has to come from a later step.
    bool use_good_pins_for_archive;
    std::string want;
  };
  std::string tar_only = test::TarWriter().file("dxvk-2.7.1/x64/d3d11.dll", "x").finish();
  const Case cases[] = {
      {"another archive", [] { return make_release(test::TarWriter().file("dxvk-2.7.1/x64/d3d11.dll", "x")); }, true,
       "o DXVK baixado não confere (arquivo diferente do oficial)"},
      {"not gzip",
       [&] {
         // Built by hand because make_release would compress it. The digest matches the plain tar,
         // so unpacking is what fails.
         Release r;
         r.archive = tar_only;
         r.a_pin = sha256_hex(tar_only), r.d_pin = sha256_hex(r.d3d11), r.g_pin = sha256_hex(r.dxgi);
         return r;
       },
       false, "o DXVK baixado está corrompido"},
      {"library missing", [] { return make_release(test::TarWriter().file("dxvk-2.7.1/x64/d3d11.dll", "d3d11 dll bytes")); },
       false, "dxgi.dll não está no DXVK baixado"},
      {"library differs",
       [] {
         return make_release(test::TarWriter()
                                 .file("dxvk-2.7.1/x64/d3d11.dll", "tampered")
                                 .file("dxvk-2.7.1/x64/dxgi.dll", "dxgi dll bytes"));
       },
       false, "d3d11.dll do DXVK não confere"},
      {"symlink in place of the library",
       [] {
         // Type '2' is a symbolic link in the tar format. It is not accepted as the library, so
         // the error says missing, not different.
         return make_release(test::TarWriter()
                                 .entry("dxvk-2.7.1/x64/d3d11.dll", '2', "", {}, {}, "/etc/passwd")
                                 .file("dxvk-2.7.1/x64/dxgi.dll", "dxgi dll bytes"));
       },
       false, "d3d11.dll não está no DXVK baixado"},
      {"path leaving the folder",
       [] {
         // The contents are the right ones, which leaves the path as the only ground for refusal.
         return make_release(test::TarWriter()
                                 .file("dxvk-2.7.1/x64/../../../d3d11.dll", "d3d11 dll bytes")
                                 .file("dxvk-2.7.1/x64/dxgi.dll", "dxgi dll bytes"));
       },
       false, "d3d11.dll não está no DXVK baixado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Release r = c.make();
    // Both possible owners of the pin strings, good and r, live until the end of this pass.
    DxvkPins pins = c.use_good_pins_for_archive ? good.pins() : r.pins();
    auto got = ensure_dxvk_with(pins, serve(r.archive));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.want);
    // Even the parent folder must be absent, so a refusal leaves no trace in the data folder.
    EXPECT_FALSE(fs::exists(dir / "data" / "dxvk")) << "something was installed";
  }
}

TEST_F(Dxvk, DownloadFailureIsWrapped) {
  FetchBody failing = [](const std::string&, int, std::size_t) -> Result<std::string> { return fail("timeout"); };
  // The temporary Release lives until the end of this full expression, so its pins stay valid
  // during the call.
  auto got = ensure_dxvk_with(official().pins(), failing);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "não deu pra baixar o DXVK (timeout)");
}

// Candidates are added from the lowest rank to the highest, and each new one must beat those
// already there. The resulting order is the downloaded copy, bin-vulkan beside bin, dxvk beside
// bin, then dxvk inside bin.
TEST_F(Dxvk, FindsLibrariesInCandidateOrder) {
  auto put = [&](const std::string& rel) {
    dir.write(rel + "/d3d11.dll", "x");
    dir.write(rel + "/dxgi.dll", "x");
  };
  fs::path root = dir / "data" / "engine";
  fs::path bin = dir / "ext" / "bin";
  EXPECT_EQ(find_dxvk_dlls_in(bin, root), std::nullopt);
  put("ext/bin/dxvk");
  EXPECT_EQ(find_dxvk_dlls_in(bin, root), bin / "dxvk");
  put("ext/dxvk");
  EXPECT_EQ(find_dxvk_dlls_in(bin, root), dir / "ext" / "dxvk");
  put("ext/bin-vulkan");
  EXPECT_EQ(find_dxvk_dlls_in(bin, root), dir / "ext" / "bin-vulkan");
  put("data/dxvk/2.7.1");
  EXPECT_EQ(find_dxvk_dlls_in(bin, root), dxvk_dir());

  // The launcher's own engine: its run folder is never a source.
  test::TempDir other;
  // Moving the data folder makes the engine below the launcher's own and leaves the downloaded
  // copy found above out of reach.
  env.set("TAMBERLUNE_DATA", (other / "data").string());
  other.write("data/engine/bin-vulkan/d3d11.dll", "x");
  other.write("data/engine/bin-vulkan/dxgi.dll", "x");
  EXPECT_EQ(find_dxvk_dlls_in(other / "data/engine/bin", other / "data/engine"), std::nullopt);
  // A file named like a library folder does not count.
  other.write("data/engine/bin/dxvk/d3d11.dll", "x");
  // dxgi.dll is created as a folder, so d3d11.dll stands alone and the pair is incomplete.
  fs::create_directories(other / "data/engine/bin/dxvk/dxgi.dll");
  EXPECT_EQ(find_dxvk_dlls_in(other / "data/engine/bin", other / "data/engine"), std::nullopt);
}

}  // namespace
}  // namespace tl

#include "support/local_server.h"

namespace tl {
namespace {

TEST_F(Dxvk, DownloadsThroughTheLocalServer) {
  Release r = official();
  test::LocalServer server;
  server.reply("/dxvk-2.7.1.tar.gz", 200, r.archive, "application/gzip");
  // One byte above the download limit: 67,108,864 + 1.
  server.reply_large("/huge.tar.gz", 64ull * 1024 * 1024 + 1);
  server.reply("/gone.tar.gz", 404, "nope");

  env.set("TAMBERLUNE_DXVK_URL", server.url("/huge.tar.gz"));
  auto got = ensure_dxvk_with(r.pins(), default_fetch_body());
  ASSERT_FALSE(got);
  // Only the start is compared, since the reason in the parentheses comes from the download code.
  EXPECT_EQ(got.error().rfind("não deu pra baixar o DXVK (", 0), 0u) << got.error();
  env.set("TAMBERLUNE_DXVK_URL", server.url("/gone.tar.gz"));
  EXPECT_FALSE(ensure_dxvk_with(r.pins(), default_fetch_body()));
  EXPECT_FALSE(fs::exists(dir / "data" / "dxvk"));

  // The two failures before this must not stop a later attempt from installing.
  env.set("TAMBERLUNE_DXVK_URL", server.url("/dxvk-2.7.1.tar.gz"));
  got = ensure_dxvk_with(r.pins(), default_fetch_body());
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(test::read_all(*got / "dxgi.dll"), r.dxgi);
}

}  // namespace
}  // namespace tl
