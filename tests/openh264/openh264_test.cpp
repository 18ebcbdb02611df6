/*
 * Drives the provisioning of the codec file against local servers: download, unpack, compare with
 * the pinned digest, then move into place under the final name. The engine tests check both the
 * result and what is left on disk, since a failure must leave neither a new DLL nor a .part file.
 * Request counts show when a verified copy was reused or an attempt ended before reaching the
 * server. The player tests follow the order of sources: system library, verified engine copy, then
 * a download of its own.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "fixture.h"
#include "openh264/openh264.h"
#include "patchlib/digest.h"
#include "platform/dynlib.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(Provisioning, DownloadsUnpacksChecksAndThenReusesTheEngineCopy) {
  EXPECT_FALSE(openh264_dll_ok(engine));
  auto p = ensure_engine_openh264(engine);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(*p, dll());
  EXPECT_EQ(test::read_all(dll()), codec_bytes());
  EXPECT_TRUE(openh264_dll_ok(engine));
  EXPECT_TRUE(part_files(engine).empty());
  // Verified already: no request.
  ASSERT_TRUE(ensure_engine_openh264(engine));
  // Still the one request of the first call, so the second was answered from disk.
  EXPECT_EQ(requests(), 1u);
}

TEST_F(Provisioning, AChangedCopyIsNotUsableAndIsReplaced) {
  std::string changed = codec_bytes();
  // One flipped bit in the middle keeps the size the same, so only the digest can tell the copies
  // apart.
  changed[changed.size() / 2] ^= 1;
  data.write("engine/bin/openh264-2.7.0-win64.dll", changed);
  EXPECT_FALSE(openh264_dll_ok(engine));
  ASSERT_TRUE(ensure_engine_openh264(engine));
  EXPECT_EQ(test::read_all(dll()), codec_bytes());
  EXPECT_EQ(requests(), 1u);
}

TEST_F(Provisioning, FailuresGiveTheirTextsAndLeaveNoUsableFile) {
  // 17 MiB of a single letter compresses to a tiny body. It passes the 16 MiB limit on the
  // download and meets only the limit on the unpacked output.
  std::string huge_bz2 = bzip2(std::string(17u * 1024 * 1024, 'z'));
  std::string good = bzip2(codec_bytes());
  struct Case {
    const char* name;
    std::function<void(Provisioning&)> arrange;
    std::string want_prefix;
  };
  // Only the start of each text is compared, because the reason inside the parentheses differs
  // from case to case.
  const std::string kDownload = "não deu pra baixar o OpenH264 da Cisco (";
  const std::string kBroken = "o arquivo do OpenH264 veio estragado (";
  const Case cases[] = {
      {"wrong digest", [](Provisioning&) { set_openh264_sha256_for_tests(std::string(64, 'a')); },
       "o OpenH264 baixado não confere"},
      {"not bzip2", [this](Provisioning&) { vendor.reply("/openh264-2.7.0-win64.dll.bz2", 200, "MZ plain bytes"); }, kBroken},
      {"cut short", [this](Provisioning&) {
         std::string bz = bzip2(codec_bytes());
         vendor.reply("/openh264-2.7.0-win64.dll.bz2", 200, bz.substr(0, bz.size() / 2));
       }, kBroken},
      {"empty body", [this](Provisioning&) { vendor.reply("/openh264-2.7.0-win64.dll.bz2", 200, ""); }, kBroken},
      {"404", [this](Provisioning&) { vendor.reply("/openh264-2.7.0-win64.dll.bz2", 404, "nope"); }, kDownload},
      {"empty address", [this](Provisioning&) { env.set("TAMBERLUNE_OPENH264_URL", ""); }, kDownload},
      {"refused", [this](Provisioning&) {
         // Nothing listens on this port, so the connection itself fails and no HTTP status comes
         // back.
         env.set("TAMBERLUNE_OPENH264_URL", fmt::format("http://127.0.0.1:{}/x.bz2", test::closed_port()));
       }, kDownload},
      {"body over 16 MiB", [this](Provisioning&) { vendor.reply_large("/openh264-2.7.0-win64.dll.bz2", 16u * 1024 * 1024 + 1); },
       kDownload},
      // Output past 16 MiB is not read, so even the right digest cannot match.
      {"output over 16 MiB", [&](Provisioning&) {
         set_openh264_sha256_for_tests(sha256_hex(std::string(17u * 1024 * 1024, 'z')));
         vendor.reply("/openh264-2.7.0-win64.dll.bz2", 200, huge_bz2);
       }, "o OpenH264 baixado não confere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Digest, address and reply outlive a row, so all three go back to working values before the
    // row breaks one of them. Otherwise the wrong digest of the first row would also fail the rows
    // after it.
    set_openh264_sha256_for_tests(sha256_hex(codec_bytes()));
    env.set("TAMBERLUNE_OPENH264_URL", vendor.url("/openh264-2.7.0-win64.dll.bz2"));
    vendor.reply("/openh264-2.7.0-win64.dll.bz2", 200, good);
    c.arrange(*this);
    auto r = ensure_engine_openh264(engine);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(c.want_prefix)) << r.error();
    EXPECT_FALSE(fs::exists(dll()));
    EXPECT_TRUE(part_files(engine).empty());
  }
  // A status answer is not retried.
  vendor.clear_requests();
  // The counter was cleared just before, so one request here means the 404 was taken as final.
  vendor.reply("/openh264-2.7.0-win64.dll.bz2", 404, "nope");
  EXPECT_FALSE(ensure_engine_openh264(engine));
  EXPECT_EQ(requests(), 1u);
}

TEST_F(Provisioning, AWrongDownloadLeavesTheExistingCopyAlone) {
  data.write("engine/bin/openh264-2.7.0-win64.dll", "older copy");
  // This is a valid bzip2 stream, so unpacking succeeds and the refusal comes from the digest. The
  // old copy must survive, which means the final name is not touched before the check passes.
  vendor.reply("/openh264-2.7.0-win64.dll.bz2", 200, bzip2("something else"));
  auto r = ensure_engine_openh264(engine);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "o OpenH264 baixado não confere");
  EXPECT_EQ(test::read_all(dll()), "older copy");
}

TEST_F(Provisioning, AFolderInPlaceOfTheDllFailsTheRenameWithTheSystemText) {
  // A directory holds the DLL's name, so download and digest check succeed and only the last step,
  // the rename, can fail.
  fs::create_directories(dll());
  EXPECT_FALSE(openh264_dll_ok(engine));
  auto r = ensure_engine_openh264(engine);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
  EXPECT_FALSE(r.error().starts_with("não deu pra baixar")) << r.error();
  EXPECT_TRUE(part_files(engine).empty());
}

TEST_F(Provisioning, WithoutAPinnedDigestNothingIsTrustedOrFetched) {
  ASSERT_TRUE(ensure_engine_openh264(engine));
  // The copy verified a moment ago is still on disk, but it no longer counts once the pin is gone.
  // The request count stays at 1, so the second call gives up before contacting the server.
  set_openh264_sha256_for_tests("");
  EXPECT_FALSE(openh264_dll_ok(engine));
  auto r = ensure_engine_openh264(engine);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("não deu pra baixar o OpenH264 da Cisco (")) << r.error();
  EXPECT_EQ(requests(), 1u);
}

TEST_F(Provisioning, TwoDownloadsAtOnceDoNotShareATemporaryFile) {
  std::string body = bzip2(codec_bytes());
  std::atomic<int> inside{0}, overlapped{0};
  // body by value: only the socket orders the server thread's copy of it
  // before this test's end, and ThreadSanitizer cannot see that.
  vendor.on_get("/openh264-2.7.0-win64.dll.bz2", [&, body](const httplib::Request&, httplib::Response& res) {
    // Each handler holds its reply for 300 ms, so the second request arrives while the first is
    // still inside and the counter reaches 2.
    if (++inside == 2) overlapped = 1;
    vendor.wait(300ms);
    --inside;
    res.set_content(body, "application/x-bzip2");
  });
  // Placeholders for the threads to overwrite. Each thread writes only its own result, and both
  // are joined before the results are read.
  Result<fs::path> a = fail(""), b = fail("");
  std::thread ta([&] { a = ensure_engine_openh264(engine); });
  std::thread tb([&] { b = ensure_engine_openh264(engine); });
  ta.join();
  tb.join();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  // Without a real overlap the checks below would say nothing about two downloads sharing a
  // temporary file.
  EXPECT_EQ(overlapped.load(), 1);
  EXPECT_EQ(test::read_all(dll()), codec_bytes());
  EXPECT_TRUE(part_files(engine).empty());
}

TEST_F(Provisioning, AnAddressOnTheMakersHttpsBaseFallsBackToHttp) {
  // The HTTPS base points at a closed port and is paired with the working HTTP server, so the same
  // path can succeed only after the switch.
  std::string https_base = fmt::format("https://127.0.0.1:{}", test::closed_port());
  test::use_local_bases(https_base, http.base());
  set_transport_choice_for_tests(TransportChoice::Https);
  http.reply("/openh264-2.7.0-win64.dll.bz2", 200, bzip2(codec_bytes()));
  env.set("TAMBERLUNE_OPENH264_URL", https_base + "/openh264-2.7.0-win64.dll.bz2");
  auto r = ensure_engine_openh264(engine);
  ASSERT_TRUE(r) << r.error() << "\n" << log();
  // The fallback changes the stored transport choice, not just this one download.
  EXPECT_EQ(transport_choice(), TransportChoice::Http);
  bool logged = false;
  for (const auto& l : log_lines()) logged = logged || l.starts_with("rede: HTTPS falhou (");
  EXPECT_TRUE(logged) << log();
  EXPECT_EQ(http.count("/openh264-2.7.0-win64.dll.bz2"), 1u);
}

TEST_F(Provisioning, PlayerUsesTheSystemLibraryWhereThereIsOne) {
  auto system = system_openh264_library();
  if (!system) GTEST_SKIP() << "no system OpenH264 here";
  int statuses = 0;
  auto p = ensure_player_openh264(std::nullopt, [&](std::string_view) { ++statuses; });
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(*p, *system);
  // Using the system library needs no download, so the status callback stays silent and the server
  // sees no request.
  EXPECT_EQ(statuses, 0);
  EXPECT_EQ(requests(), 0u);
}

TEST_F(Provisioning, PlayerRoadPrefersAVerifiedEngineCopyThenDownloadsItsOwn) {
  // With the system library hidden, the player has to take the engine copy or fetch its own.
  hide_system_openh264_for_tests(true);
  ASSERT_TRUE(ensure_engine_openh264(engine));
  EXPECT_EQ(player_openh264_path(engine), dll());
  // No engine folder is given and the player has not downloaded a copy yet, so there is nothing to
  // offer.
  EXPECT_EQ(player_openh264_path(std::nullopt), std::nullopt);

  std::vector<std::string> statuses;
  auto p = ensure_player_openh264(std::nullopt, [&](std::string_view s) { statuses.emplace_back(s); });
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(*p, openh264_dll_path());
  EXPECT_EQ(openh264_dll_path(), data / "codecs" / "openh264-2.7.0-win64.dll");
  EXPECT_EQ(test::read_all(*p), codec_bytes());
  EXPECT_EQ(statuses, std::vector<std::string>{"Baixando o decodificador de vídeo da Cisco (só na primeira vez)"});
  EXPECT_EQ(player_openh264_path(std::nullopt), openh264_dll_path());

  // The codecs folder cannot be made: the system's text.
  fs::remove_all(data / "codecs");
  // A plain file takes the folder's name, so creating the folder fails.
  data.write("codecs", "a file in the way");
  auto blocked = ensure_player_openh264(std::nullopt, nullptr);
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
  // One request for the engine copy and one for the player's; the blocked attempt stopped before
  // asking the server.
  EXPECT_EQ(requests(), 2u);
  hide_system_openh264_for_tests(false);
}

}  // namespace
}  // namespace tl
