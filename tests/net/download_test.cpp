/*
 * Checks that a download replaces its target only once the bytes have passed the size cap, the
 * SHA-256 digest and an optional last check; until then they sit in a ".part" file. Tests build a
 * request with job(), aim it at canned replies from a local server, and look at the result, the
 * target and any leftover part file. The transport choice outlives a single call, so the fixture
 * sets it to HTTPS before each test.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/paths.h"
#include "net/download.h"
#include "net_fixture.h"
#include "support/platform.h"

namespace tl {
namespace {

using test::NetTest;
namespace fs = std::filesystem;

// SHA-256 of the text "hello" (sha256sum).
constexpr const char* kHelloSha = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
// SHA-256 of 1 MiB of 'x' (python3 hashlib).
constexpr const char* kMegaSha = "8f990ba0b577b51cf009ea049368c16bbda1b21e1b93be07a824758bb253c39b";

class Download : public NetTest {
protected:
  Download() {
    set_transport_choice_for_tests(TransportChoice::Https);
    https.reply("/f/hello.bin", 200, "hello", "application/octet-stream");
  }
  DownloadRequest job(const std::string& path, const std::string& sha) {
    DownloadRequest s;
    s.url = https.url(path);
    // Nothing creates the packs folder in advance for the first test, so download_file has to make
    // it.
    s.target = dir / "packs" / "abc.tlp";
    s.sha256 = sha;
    // The cap is 1,048,576 bytes and is inclusive: the 1 MiB reply passes, the 2 MiB one is
    // refused.
    s.max_bytes = 1u << 20;
    s.timeout_seconds = 10;
    return s;
  }
  test::TempDir dir;
};

TEST_F(Download, StoresTheFileWhenTheDigestMatches) {
  auto s = job("/f/hello.bin", kHelloSha);
  auto r = download_file(s);
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(test::read_all(s.target), "hello");
  EXPECT_FALSE(fs::exists(dir / "packs" / "abc.part"));
  // The part file's name replaces the target's extension: abc.tlp gives abc.part in the same
  // folder.
  EXPECT_EQ(part_path_for(s.target), dir / "packs" / "abc.part");
}

TEST_F(Download, RefusalsLeaveTheTargetAlone) {
  https.reply("/f/missing", 404, "");
  https.reply_large("/f/big", 2u << 20, false);
  struct Case {
    const char* name;
    std::string path, sha;
    DownloadFailure kind;
  };
  const std::array<Case, 6> cases{{
      {"no digest", "/f/hello.bin", "", DownloadFailure::NoDigest},
      {"short digest", "/f/hello.bin", std::string(kHelloSha).substr(0, 63), DownloadFailure::NoDigest},
      {"wrong digest", "/f/hello.bin", std::string(64, '0'), DownloadFailure::Digest},
      // A digest is compared as the manifest writes it: lower case only.
      {"upper-case digest", "/f/hello.bin", "2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824",
       DownloadFailure::Digest},
      {"HTTP status", "/f/missing", kHelloSha, DownloadFailure::Http},
      {"over the cap", "/f/big", kHelloSha, DownloadFailure::Http},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests of the previous case would otherwise spoil the check at the end of the loop.
    https.clear_requests();
    auto s = job(c.path, c.sha);
    dir.write("packs/abc.tlp", "old");
    auto r = download_file(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind) << r.error().description;
    EXPECT_EQ(test::read_all(s.target), "old");
    EXPECT_FALSE(fs::exists(dir / "packs" / "abc.part"));
    // An unusable digest is refused before anything is sent; the other failures need at least one
    // request.
    EXPECT_EQ(https.requests().empty(), c.kind == DownloadFailure::NoDigest);
  }
}

TEST_F(Download, ReportsProgressAndRunsTheLastCheck) {
  https.reply_large("/f/mega", 1u << 20, true);
  auto s = job("/f/mega", kMegaSha);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  // Returning true lets the download go on; false cancels it.
  s.progress = [&](std::uint64_t done, std::uint64_t total) {
    reports.emplace_back(done, total);
    return true;
  };
  bool verified = false;
  // The check sees the complete part file before the rename, so the target must not exist yet.
  s.verify = [&](const fs::path& part) -> Status {
    verified = true;
    EXPECT_EQ(part, dir / "packs" / "abc.part");
    EXPECT_EQ(fs::file_size(part), 1u << 20);
    EXPECT_FALSE(fs::exists(dir / "packs" / "abc.tlp"));
    return {};
  };
  auto r = download_file(s);
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_TRUE(verified);
  EXPECT_EQ(fs::file_size(s.target), 1u << 20);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (std::pair<std::uint64_t, std::uint64_t>{1u << 20, 1u << 20}));
  // Each report must be larger than the one before, so a repeated value fails too.
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);

  // A refusing check and a cancel leave the stored file as it was.
  fs::remove(s.target);
  // The check's own error text comes through unchanged as the description.
  s.verify = [](const fs::path&) -> Status { return fail("pacote inválido"); };
  r = download_file(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DownloadFailure::Verify);
  EXPECT_EQ(r.error().description, "pacote inválido");
  s.verify = nullptr;
  // Cancels at the first report of 100000 bytes or more, well before the full 1,048,576, so a
  // partly written file has to be cleaned up.
  s.progress = [](std::uint64_t done, std::uint64_t) { return done < 100000; };
  r = download_file(s);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DownloadFailure::Cancelled);
  EXPECT_FALSE(fs::exists(s.target));
  EXPECT_FALSE(fs::exists(dir / "packs" / "abc.part"));
}

// A ".part" file that existed before the call belongs to a download lock: a
// failure leaves it for the lock to remove, a success renames it.
TEST_F(Download, APartFileHeldByALockStays) {
  auto s = job("/f/hello.bin", std::string(64, '0'));
  dir.write("packs/abc.part", "");
  ASSERT_FALSE(download_file(s));
  EXPECT_TRUE(fs::exists(dir / "packs" / "abc.part"));
  // The second call starts with the part file left by the first. The target must read exactly
  // "hello", so bytes of the failed attempt may not end up in it.
  s.sha256 = kHelloSha;
  ASSERT_TRUE(download_file(s));
  EXPECT_FALSE(fs::exists(dir / "packs" / "abc.part"));
  EXPECT_EQ(test::read_all(s.target), "hello");
}

TEST_F(Download, FallsBackToHttpLikeEveryMakerDownload) {
  // The HTTPS base points at a port where nobody listens and only the HTTP base has a server, so
  // success proves the fallback.
  test::use_local_bases(fmt::format("https://127.0.0.1:{}", test::closed_port()), http.base());
  set_transport_choice_for_tests(TransportChoice::Https);
  http.reply("/f/hello.bin", 200, "hello", "application/octet-stream");
  auto s = job("/f/hello.bin", kHelloSha);
  // job() builds its address from the fixture's HTTPS server, which would answer; the address has
  // to come from the base just set.
  s.url = maker_https_base_url() + "/f/hello.bin";
  auto r = download_file(s);
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(test::read_all(s.target), "hello");
  // The fallback is remembered: the choice stays on HTTP after the call.
  EXPECT_EQ(transport_choice(), TransportChoice::Http);
}

// The ".part" file's failures name it with the system's own words for the error.
TEST_F(Download, PartFileFailuresCarryTheSystemsDescription) {
  struct Case {
    const char* name;
    fs::path part;
    std::string text;
  };
  std::vector<Case> cases{
      {"a folder in its place", dir / "packs" / "held.part",
       "não foi possível criar " + path_text(dir / "packs" / "held.part") + ": " + test::folder_as_file_text()}};
  // On Linux /dev/full opens normally but fails each write with "no space left", so this case
  // reaches the write error and not the create error.
  if (!test::on_windows())
    cases.push_back({"a full disk", "/dev/full", "não foi possível gravar /dev/full: o disco está cheio"});
  // A folder at the part path makes creating the file fail.
  fs::create_directories(dir / "packs" / "held.part");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = job("/f/hello.bin", kHelloSha);
    // A part path set in the request takes the place of the one derived from the target.
    s.part = c.part;
    auto r = download_file(s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, DownloadFailure::File);
    // Only the start is compared, so the description may carry further detail after the system's
    // words.
    EXPECT_EQ(r.error().description.rfind(c.text, 0), 0u) << r.error().description;
    EXPECT_FALSE(fs::exists(s.target));
  }
}

}  // namespace
}  // namespace tl
