// The update job's download phases: patch packs, engine builder, engine
// package, and the ".part" lock between two launchers.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <patchlib/digest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/builder.h"
#include "core/paths.h"
#include "net/download.h"
#include "platform/env.h"
#include "platform/system.h"
#include "support/env_guard.h"
#include "support/game_fixture.h"
#include "support/platform.h"
#include "support/temp_dir.h"
#include "update_fixture.h"
#include "updates/update_downloads.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The build goes into the entry and into its digest, so packs of different builds differ in their
// bytes and in their stored names.
std::string pack_of_build(const std::string& build) {
  return test::pack_bytes({test::pack_entry("steam", build, sha256_hex("original " + build))});
}
// The name is derived from the bytes: the first 16 hex digits of their digest. Tests use it to
// tell where the update job will put a pack.
std::string stored_name(const std::string& bytes) { return sha256_hex(bytes).substr(0, 16) + ".tlp"; }
// A negative span dates the file in the future: -7200s puts it two hours ahead.
void age(const fs::path& p, std::chrono::seconds by) { test::set_write_time(p, fs::file_time_type::clock::now() - by); }

// Each case prepares a folder of its own and takes the lock once. Where that works, a second take
// is tried while the first lock is alive, which must fail even within one process.
TEST(LockDownload, Table) {
  struct Case {
    const char* name;
    std::function<void(const test::TempDir&)> setup;
    std::optional<DownloadLockFailure> want;  // none: locked
  };
  const Case cases[] = {
      {"no file yet", [](auto&) {}, std::nullopt},
      // No launcher holds its lock: whoever wrote it is gone, however recently.
      {"a .part ten minutes old is taken over", [](auto& t) { age(t.write("a.part", "x"), 600s); }, std::nullopt},
      {"a .part dated in the future is taken over", [](auto& t) { age(t.write("a.part", "x"), -7200s); },
       std::nullopt},
      {"a lock file left without its owner", [](auto& t) { t.write("a.part.lock", "999999\n"); }, std::nullopt},
      {"a .part folder that cannot be deleted", [](auto& t) { t.write("a.part/inside", "x"); },
       DownloadLockFailure::Held},
      {"its folder is missing", [](auto& t) { fs::remove_all(t.path()); }, DownloadLockFailure::NoLock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir t;
    c.setup(t);
    auto lock = lock_download(t / "a.part");
    if (c.want) {
      ASSERT_FALSE(lock);
      EXPECT_EQ(lock.error(), *c.want);
      continue;
    }
    ASSERT_TRUE(lock);
    EXPECT_EQ(fs::file_size(t / "a.part"), 0u);  // made afresh
    auto second = lock_download(t / "a.part");  // a second taker finds it held
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), DownloadLockFailure::Held);
    // The refused attempt must neither delete nor refill the file that the holder is using.
    EXPECT_EQ(fs::file_size(t / "a.part"), 0u);
  }
}

TEST(LockDownload, NamesItsOwnerProcess) {
  test::TempDir t;
  auto lock = lock_download(t / "a.part");
  ASSERT_TRUE(lock);
  // Windows holds the lock file without sharing, so only a listing sees it
  // there; Linux lets anyone read whose it is.
  if (!test::on_windows()) {
    EXPECT_EQ(test::read_all(t / "a.part.lock"), fmt::format("{}\n", current_process_id()));
  } else {
    EXPECT_TRUE(fs::exists(t / "a.part.lock"));
  }
}

// A launcher that dies mid-download (kill -9, a crash) leaves its ".part"
// and its lock file; the next one takes both over at once.
TEST(LockDownload, DeadOwnersLockIsTakenOverAtOnce) {
  // Windows runs the child as a new process of this test: it takes the
  // folder from the environment.
  test::TempDir t;
  test::EnvGuard env;
  constexpr const char* kInherited = "TAMBERLUNE_TEST_LOCK_DIR";
  fs::path dir = t.path();
  // The first process finds the variable unset and stores its own folder in it. The child inherits
  // it and works there; with its own TempDir it would leave the half download where the parent
  // does not look.
  if (auto inherited = env_get(kInherited)) dir = text_path(*inherited).value();
  else env.set(kInherited, path_text(dir));
  const fs::path part = dir / "a.part";
  // The empty pattern accepts whatever the child prints. Leaving through _Exit(3) counts as a
  // death too, so the check for the .part file below is what shows that the child got the lock.
  EXPECT_DEATH(
      {
        auto lock = lock_download(part);
        if (!lock) std::_Exit(3);
        std::FILE* f = std::fopen(path_text(part).c_str(), "wb");
        std::fputs("half a download", f);
        std::fclose(f);
        std::abort();  // no destructor runs
      },
      "");
  ASSERT_TRUE(fs::exists(part));
  auto lock = lock_download(part);
  ASSERT_TRUE(lock);
  // The child left 15 bytes, so a size of 0 shows that the file was made anew and not continued.
  EXPECT_EQ(fs::file_size(part), 0u);  // the dead one's bytes are gone
}

// The inner blocks end the lock's life before the files are checked: a lock that is simply dropped
// takes its .part with it, and one that was released leaves it.
TEST(LockDownload, DroppingDeletesUnlessReleased) {
  test::TempDir t;
  { auto lock = lock_download(t / "a.part"); }
  EXPECT_FALSE(fs::exists(t / "a.part"));
  {
    auto lock = lock_download(t / "b.part");
    ASSERT_TRUE(lock);
    lock->release();
  }
  EXPECT_TRUE(fs::exists(t / "b.part"));  // e.g. another launcher's, made after our rename
}

// The name is what follows the last slash, kept only when it ends in lower-case .tle and is a
// plain file name. A query breaks the ending; a backslash, a colon or a Windows device name breaks
// the second rule. Device names match in either case and with a space before the dot, but only
// whole: console and COM10 are ordinary names. Whatever fails gets the fixed name.
TEST(BundleFileName, Table) {
  struct Case {
    const char* address;
    const char* want;
  };
  const Case cases[] = {
      {"https://h/e/tamberlune-engine-1.4.2.tle", "tamberlune-engine-1.4.2.tle"},
      {"https://h/e/pkg.tle", "pkg.tle"},
      {"https://h/e/.tle", ".tle"},
      {"https://h/e/pkg.tle?sig=1", "tamberlune-engine.tle"},
      {"https://h/e/pkg.TLE", "tamberlune-engine.tle"},
      {"https://h/e/", "tamberlune-engine.tle"},
      {"https://h/e/..\\..\\evil.tle", "tamberlune-engine.tle"},
      {"https://h/e/C:evil.tle", "tamberlune-engine.tle"},
      {"plain.tle", "plain.tle"},
      {"https://h/e/NUL.tle", "tamberlune-engine.tle"},
      {"https://h/e/con.tle", "tamberlune-engine.tle"},
      {"https://h/e/COM1.tle", "tamberlune-engine.tle"},
      {"https://h/e/lpt9 .tle", "tamberlune-engine.tle"},
      {"https://h/e/console.tle", "console.tle"},
      {"https://h/e/COM10.tle", "COM10.tle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(bundle_file_name(c.address), c.want);
  }
}

class PackPhase : public test::UpdateTest {
protected:
  fs::path packs() const { return data / "packs"; }
  // Puts n parsed packs into the work state. A test picks a number that differs from what the
  // folder will hold, so the count afterwards tells whether the job loaded the packs again.
  void loaded(std::size_t n) {
    std::vector<Pack> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(parse_pack(pack_of_build("0." + std::to_string(i))).value());
    auto w = lock_work_state(work);
    w->loaded_packs = std::make_shared<const std::vector<Pack>>(std::move(v));
  }
  std::size_t loaded_count() {
    auto w = lock_work_state(work);
    return w->loaded_packs->size();
  }
  std::optional<std::string> notice() {
    auto w = lock_work_state(work);
    return w->notice;
  }
  std::vector<std::string> pack_files() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code overload a missing folder gives an empty list instead of an exception.
    for (const auto& e : fs::directory_iterator(packs(), ec)) out.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before a test compares them.
    std::sort(out.begin(), out.end());
    return out;
  }
  // The tests offer a and b in the manifest; stale is only placed on disk, as a pack from an
  // earlier list.
  const std::string a = pack_of_build("11.00.1");
  const std::string b = pack_of_build("11.00.2");
  const std::string stale = pack_of_build("10.99.9");
};

TEST_F(PackPhase, DownloadsBothPacksAndRemovesTheStaleOneAfterThem) {
  // Stored under its digest name, the pack looks like one the job downloaded, which makes it open
  // to deletion once the manifest no longer lists it.
  data.write("packs/" + stored_name(stale), stale);
  data.write("packs/tamberlune-engine.tle", "engine");  // not a pack: stays
  data.write("packs/handmade.tlp", stale);               // another name: stays
  loaded(1);
  Manifest m;
  m.packs = {PackRef{"packs/a.tlp", sha256_hex(a)}, PackRef{"packs/b.tlp", sha256_hex(b)}};
  serve(m);
  serve_file("packs/a.tlp", a);
  serve_file("packs/b.tlp", b);
  run();
  // Which digest sorts first is not known here, so min and max order the two. Both begin with a
  // hex digit and so come before "handmade" and "tamberlune".
  EXPECT_EQ(pack_files(), (std::vector<std::string>{std::min(stored_name(a), stored_name(b)),
                                                    std::max(stored_name(a), stored_name(b)), "handmade.tlp",
                                                    "tamberlune-engine.tle"}));
  EXPECT_EQ(test::read_all(packs() / stored_name(a)), a);
  // Three is two downloads and one removal.
  EXPECT_TRUE(log_has("pacotes de patch: 3 baixado(s) ou removido(s)")) << log();
  EXPECT_EQ(loaded_count(), 3u);  // a, b and handmade.tlp, read afresh
  EXPECT_EQ(notice(), "Patches atualizados");
  {
    auto w = lock_work_state(work);
    EXPECT_FALSE(w->packs_updating);
  }
  EXPECT_TRUE(status_as<UpdateStatus::UpToDate>());

  // A second run finds everything current: no request, no reload, no line.
  https.clear_requests();
  {
    auto w = lock_work_state(work);
    // With the notice cleared and the list emptied, a needless reload would show: the count would
    // go back to 3 and the notice would return.
    w->notice.reset();
    w->loaded_packs = std::make_shared<const std::vector<Pack>>();
  }
  run();
  EXPECT_EQ(served("packs/a.tlp") + served("packs/b.tlp"), 0u);
  // The log still holds the first run's line, so a count of 1 means that the second run added
  // none.
  EXPECT_EQ(log_count_starting("pacotes de patch:"), 1u);
  EXPECT_EQ(loaded_count(), 0u);
  EXPECT_FALSE(notice());
}

TEST_F(PackPhase, AFailedReplacementKeepsTheOldPacksAndLeavesNothingBehind) {
  // One bit is flipped, and the case below lists the digest of the changed bytes. The digest check
  // therefore passes and it is the signature that must stop the pack.
  std::string unsigned_pack = b;
  unsigned_pack[10] ^= 1;  // the signature no longer matches
  struct Case {
    const char* name;
    std::function<void()> serve_b;
    std::string b_sha;
    // A leading * means the rest may stand anywhere in the log, for messages whose beginning is
    // not fixed here; otherwise the whole line is compared.
    std::string want_line;
  };
  // Each case spoils b in one way while a stays good. The short digest is the right one cut to 40
  // characters, so a matching beginning must not be enough. The last body is one byte over the
  // cap, and the message names the cap itself: 134217728 is 128 x 1024 x 1024.
  const Case cases[] = {
      {"missing on the server", [&]() { https.reply("/updates/launcher/stable/packs/b.tlp", 404, ""); },
       sha256_hex(b),
       fmt::format("pacote packs/b.tlp: {}: status HTTP 404", https.url("/updates/launcher/stable/packs/b.tlp"))},
      {"wrong digest", [&]() { serve_file("packs/b.tlp", b); }, std::string(64, '0'),
       "pacote packs/b.tlp: hash errado, recusado"},
      {"short digest", [&]() { serve_file("packs/b.tlp", b); }, sha256_hex(b).substr(0, 40),
       "pacote packs/b.tlp: hash errado, recusado"},
      {"bad signature", [&]() { serve_file("packs/b.tlp", unsigned_pack); }, sha256_hex(unsigned_pack),
       "*, recusado"},
      {"body over the cap",
       [&]() { https.reply_large("/updates/launcher/stable/packs/b.tlp", kPackMaxBytes + 1); },
       sha256_hex(b), "*resposta maior que 134217728 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Packs and log start over in each case; otherwise a would already be current and log lines of
    // the case before would be counted.
    fs::remove_all(packs());
    fs::remove(data / "launcher.log");
    data.write("packs/" + stored_name(stale), stale);
    Manifest m;
    m.packs = {PackRef{"packs/a.tlp", sha256_hex(a)}, PackRef{"packs/b.tlp", c.b_sha}};
    serve(m);
    serve_file("packs/a.tlp", a);
    c.serve_b();
    run();
    if (c.want_line.starts_with("*")) {
      EXPECT_EQ(log_count_starting("pacote packs/b.tlp: "), 1u) << log();
      std::string text = log();
      EXPECT_NE(text.find(c.want_line.substr(1)), std::string::npos) << text;
    } else {
      EXPECT_TRUE(log_has(c.want_line)) << log();
    }
    // a is stored, nothing of b is left, and the stale pack stays until b is good.
    EXPECT_EQ(pack_files(), (std::vector<std::string>{std::min(stored_name(a), stored_name(stale)),
                                                      std::max(stored_name(a), stored_name(stale))}));
    // Only the download of a counts: with b refused, the stale pack was not removed.
    EXPECT_TRUE(log_has("pacotes de patch: 1 baixado(s) ou removido(s)"));
  }
}

TEST_F(PackPhase, WhatCountsForTheDeletion) {
  // The 16 hex digits in upper case with the extension put back in lower case, at positions 16 to
  // 19. The last case below expects this file to go, so the digest part of a name is recognised in
  // either case.
  const std::string upper_name = [&] {
    std::string n = stored_name(stale);
    for (char& ch : n) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    n.replace(16, 4, ".tlp");
    return n;
  }();
  struct Case {
    const char* name;
    std::vector<PackRef> refs;
    bool stale_stays;
  };
  // The stale pack may go only when the list names a usable pack. An empty list does not do that,
  // nor does a digest of 10 characters, which is passed over without a request.
  const Case cases[] = {
      {"an empty list deletes nothing", {}, true},
      {"a 10-character digest neither downloads nor counts", {PackRef{"packs/short.tlp", "0123456789"}}, true},
      {"a listed, current pack lets the rest go", {PackRef{"packs/a.tlp", sha256_hex(a)}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(packs());
    https.clear_requests();
    data.write("packs/" + upper_name, stale);
    // Already on disk with the listed digest, so even the case that names it needs no request.
    data.write("packs/" + stored_name(a), a);
    Manifest m;
    m.packs = c.refs;
    serve(m);
    run();
    EXPECT_EQ(served("packs/short.tlp") + served("packs/a.tlp"), 0u);
    EXPECT_EQ(fs::exists(packs() / upper_name), c.stale_stays);
    EXPECT_TRUE(fs::exists(packs() / stored_name(a)));
  }
}

TEST_F(PackPhase, TwoDigestsWithOnePrefixShareAFile) {
  // Both name the same file; the second download replaces the first.
  const std::string prefix = sha256_hex(a).substr(0, 16);
  Manifest m;
  // The first 16 characters come from a's digest and the other 48 from b's. The result leads to
  // a's file name but matches neither body: the file on disk does not count as current, b is
  // requested, its bytes are refused and a's file stays.
  m.packs = {PackRef{"packs/a.tlp", sha256_hex(a)}, PackRef{"packs/b.tlp", prefix + sha256_hex(b).substr(16)}};
  serve(m);
  serve_file("packs/a.tlp", a);
  serve_file("packs/b.tlp", b);
  run();
  EXPECT_EQ(served("packs/a.tlp"), 1u);
  EXPECT_EQ(served("packs/b.tlp"), 1u);
  EXPECT_TRUE(log_has("pacote packs/b.tlp: hash errado, recusado"));  // b's bytes do not have that digest
  EXPECT_EQ(test::read_all(packs() / (prefix + ".tlp")), a);
}

TEST_F(PackPhase, PartFilesOfOtherLaunchers) {
  struct Case {
    const char* name;
    bool owner_runs;  // another launcher still holds the lock
    bool downloads;
  };
  const Case cases[] = {{"another running launcher is on it", true, false},
                        {"left by a launcher that is gone: taken over at once", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(packs());
    fs::remove(data / "launcher.log");
    https.clear_requests();
    // The lock guards the .part file, named like the stored pack but for the extension.
    fs::path part = packs() / (sha256_hex(a).substr(0, 16) + ".part");
    // Lives to the end of the loop's turn, so the lock is held during run() and dropped before the
    // next case clears the folder.
    std::optional<DownloadLock> other;
    if (c.owner_runs) {
      fs::create_directories(packs());
      other.emplace(lock_download(part).value());
    }
    // Written after the lock is taken, because taking it makes the .part afresh. Both cases have
    // the same ten-minute-old file, so the held lock alone decides the outcome and not the age.
    age(data.write("packs/" + part.filename().string(), "half"), 600s);
    Manifest m;
    m.packs = {PackRef{"packs/a.tlp", sha256_hex(a)}};
    serve(m);
    serve_file("packs/a.tlp", a);
    run();
    EXPECT_EQ(served("packs/a.tlp"), c.downloads ? 1u : 0u);
    EXPECT_EQ(fs::exists(packs() / stored_name(a)), c.downloads);
    EXPECT_EQ(fs::exists(part), !c.downloads);  // the other launcher's part stays
    EXPECT_EQ(log_has("pacote packs/a.tlp: outra instância está baixando"), !c.downloads);
  }
}

// A plain file sits at the folder's path, so the phase fails before it asks for a pack. The flag
// must still be cleared, or the state would go on saying that packs are being updated.
TEST_F(PackPhase, AFileErrorStopsThePhaseButClearsTheFlag) {
  data.write("packs", "a file where the folder should be");
  Manifest m;
  m.packs = {PackRef{"packs/a.tlp", sha256_hex(a)}};
  serve(m);
  serve_file("packs/a.tlp", a);
  run();
  EXPECT_EQ(served("packs/a.tlp"), 0u);
  EXPECT_EQ(log_count_starting("packs: "), 1u) << log();
  auto w = lock_work_state(work);
  EXPECT_FALSE(w->packs_updating);
}

TEST_F(PackPhase, ProgressIsReportedThenCheckingBetweenPhases) {
  test::TickingClock ticking;
  hooks.clock = &ticking;
  std::vector<UpdateStatus> seen;
  // Each repaint copies the status under the lock, so the vector holds the states in the order in
  // which a window would have shown them.
  repaint = Repaint([&](std::chrono::milliseconds) {
    auto w = lock_work_state(work);
    if (w->update_status) seen.push_back(*w->update_status);
  });
  Manifest m;
  m.packs = {PackRef{"packs/a.tlp", sha256_hex(a)}};
  serve(m);
  serve_file("packs/a.tlp", a);
  run();
  // Checked with ASSERT because the next line reads the last but one element.
  ASSERT_GE(seen.size(), 3u);
  // The final progress report must name the full size on both sides, done and total, before the
  // job ends as up to date.
  EXPECT_EQ(seen[seen.size() - 2], (UpdateStatus{UpdateStatus::Downloading{"os patches", a.size(), a.size()}}));
  EXPECT_EQ(seen.back(), UpdateStatus{UpdateStatus::UpToDate{}});
}

class BuilderAndPackage : public test::UpdateTest {
protected:
  fs::path builder() const { return default_builder_path(); }
  // The manifest lists no packs, so only the builder and the engine package are left to fetch. The
  // package is optional, which lets a test look at the builder alone.
  void offer(const std::string& builder_sha, std::optional<PackRef> bundle) {
    Manifest m;
    m.engine_builder = LauncherRelease{"2.0", "engine/builder.exe", builder_sha, "", ""};
    m.engine_bundle = std::move(bundle);
    serve(m);
  }
  // The tests expect these bytes to be stored once their digest matches, so they need not be a
  // real program or package.
  const std::string builder_bytes = "the engine builder";
  const std::string bundle_bytes = "an engine package";
};

TEST_F(BuilderAndPackage, DownloadsBothAndReplacesOlderPackages) {
  // The first two names follow the engine package's pattern, with and without a version, and must
  // go once the new package is stored. The third has only the extension in common and must stay.
  data.write("packs/tamberlune-engine-1.0.tle", "old package");
  data.write("packs/tamberlune-engine.tle", "older package");
  data.write("packs/other.tle", "not ours");
  serve_file("engine/builder.exe", builder_bytes);
  serve_file("engine/tamberlune-engine-2.0.tle", bundle_bytes);
  offer(sha256_hex(builder_bytes), PackRef{"engine/tamberlune-engine-2.0.tle", sha256_hex(bundle_bytes)});
  run();
  // Shows that the builder's default path lies inside the test's data folder, so the checks below
  // look at the fixture's own file.
  EXPECT_EQ(builder(), data / "engine-builder" / "tamberlune-engine-builder.exe");
  EXPECT_EQ(test::read_all(builder()), builder_bytes);
  EXPECT_EQ(test::read_all(data / "packs" / "tamberlune-engine-2.0.tle"), bundle_bytes);
  EXPECT_FALSE(fs::exists(data / "packs" / "tamberlune-engine-1.0.tle"));
  EXPECT_FALSE(fs::exists(data / "packs" / "tamberlune-engine.tle"));
  EXPECT_TRUE(fs::exists(data / "packs" / "other.tle"));
  EXPECT_TRUE(log_has("preparador da engine baixado"));
  EXPECT_TRUE(log_has("pacote da engine baixado: tamberlune-engine-2.0.tle"));

  // Current files are not fetched again.
  https.clear_requests();
  run();
  EXPECT_EQ(served("engine/builder.exe") + served("engine/tamberlune-engine-2.0.tle"), 0u);
}

TEST_F(BuilderAndPackage, RefusalsLeaveNothingBehind) {
  // Written once, before the loop: a refusal must leave the old files alone, so the second case
  // finds them as the first did.
  data.write("engine-builder/tamberlune-engine-builder.exe", "the old builder");
  data.write("packs/tamberlune-engine-1.0.tle", "old package");
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string builder_line, bundle_line;  // "*": contains the rest
  };
  const Case cases[] = {
      {"wrong digests",
       [&]() {
         serve_file("engine/builder.exe", builder_bytes);
         serve_file("engine/tamberlune-engine-2.0.tle", bundle_bytes);
         // Both digests have the full 64 characters, so the downloads go ahead and it is the
         // comparison with the received bytes that refuses them.
         offer(std::string(64, '1'), PackRef{"engine/tamberlune-engine-2.0.tle", std::string(64, '2')});
       },
       "preparador da engine: preparador da engine com hash errado: recusado",
       "pacote da engine: pacote da engine com hash errado"},
      {"bodies over the cap",
       [&]() {
         // Each body is one byte over its cap, and both messages quote 67108864, which is 64 x
         // 1024 x 1024. The size is reported here, not the digest, although the digests are wrong
         // as well.
         https.reply_large("/updates/launcher/stable/engine/builder.exe", kBuilderMaxBytes + 1, false);
         https.reply_large("/updates/launcher/stable/engine/tamberlune-engine-2.0.tle", kBundleMaxBytes + 1);
         offer(std::string(64, '1'), PackRef{"engine/tamberlune-engine-2.0.tle", std::string(64, '2')});
       },
       "*resposta maior que 67108864 bytes", "*resposta maior que 67108864 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(data / "launcher.log");
    c.setup();
    run();
    auto check = [&](const std::string& prefix, const std::string& want) {
      if (want.starts_with("*")) {
        EXPECT_EQ(log_count_starting(prefix), 1u) << log();
        EXPECT_NE(log().find(want.substr(1)), std::string::npos) << log();
      } else {
        EXPECT_TRUE(log_has(want)) << log();
      }
    };
    check("preparador da engine: ", c.builder_line);
    check("pacote da engine: ", c.bundle_line);
    EXPECT_EQ(test::read_all(builder()), "the old builder");
    // A failed download must clear its .part too, not just keep the final name free.
    EXPECT_FALSE(fs::exists(data / "engine-builder" / "tamberlune-engine-builder.part"));
    EXPECT_FALSE(fs::exists(data / "packs" / "tamberlune-engine-2.0.tle"));
    EXPECT_FALSE(fs::exists(data / "packs" / "tamberlune-engine-2.0.part"));
    EXPECT_TRUE(fs::exists(data / "packs" / "tamberlune-engine-1.0.tle"));
  }
}

TEST_F(BuilderAndPackage, TheBuilderNeedsAFullDigestAndTheLockIsHonoured) {
  serve_file("engine/builder.exe", builder_bytes);
  // Two characters short, 62 instead of 64: the builder is skipped without a request.
  offer(sha256_hex(builder_bytes).substr(2), std::nullopt);
  run();
  EXPECT_EQ(served("engine/builder.exe"), 0u);

  // lock_download() does not create a missing folder but reports NoLock, so the folder is made
  // first.
  fs::create_directories(data / "engine-builder");
  // Held until the test ends. The digest offered next is complete, so the lock is the only thing
  // left that can keep the second run from downloading.
  auto other = lock_download(data / "engine-builder/tamberlune-engine-builder.part");  // another launcher's
  ASSERT_TRUE(other);
  offer(sha256_hex(builder_bytes), std::nullopt);
  run();
  EXPECT_EQ(served("engine/builder.exe"), 0u);
  EXPECT_TRUE(log_has("preparador da engine: outra instância está baixando"));
}

TEST_F(BuilderAndPackage, TheUsersOwnPackageAddressHasNoDigest) {
  https.reply("/mine/pkg", 200, bundle_bytes, "application/octet-stream");
  data.write("packs/tamberlune-engine-1.0.tle", "kept: no digest to trust a replacement by");
  // The user's address takes precedence over the package in the manifest, which is not requested.
  // Its last part, pkg?v=2, does not end in .tle, so the file gets the fixed name while the log
  // line shows the part as it is.
  set_setting(settings, "engine_bundle_url", https.url("/mine/pkg") + "?v=2");
  offer(std::string(64, '1'), PackRef{"engine/tamberlune-engine-2.0.tle", std::string(64, '2')});
  run();
  EXPECT_EQ(test::read_all(data / "packs" / "tamberlune-engine.tle"), bundle_bytes);
  EXPECT_TRUE(fs::exists(data / "packs" / "tamberlune-engine-1.0.tle"));
  EXPECT_TRUE(log_has("pacote da engine baixado: pkg?v=2"));
  EXPECT_EQ(served("engine/tamberlune-engine-2.0.tle"), 0u);

  // Once it exists it is never fetched again while the setting stays.
  https.clear_requests();
  // The server now has other bytes, so either a request or a changed file would give a second
  // download away.
  https.reply("/mine/pkg", 200, "a newer package", "application/octet-stream");
  run();
  EXPECT_EQ(https.count("/mine/pkg"), 0u);
  EXPECT_EQ(test::read_all(data / "packs" / "tamberlune-engine.tle"), bundle_bytes);
}

// Two launchers at once: the one that finds a file's ".part" taken skips that
// file; the file is fetched once and stored whole.
TEST_F(PackPhase, TwoJobsAtOnceShareTheWorkThroughTheLock) {
  const std::string other_line = "pacote packs/a.tlp: outra instância está baixando";
  // Atomic because the server's handler runs on another thread than the checks.
  std::atomic<int> answered{0};
  // The handler and the second job wait for each other's traces. The second job starts when the
  // first request is seen, and the reply is held back until the log shows that the second job met
  // the lock. The hold ends after 200 x 50 ms, ten seconds, so a missing line makes the test fail
  // instead of hang.
  https.on_get("/updates/launcher/stable/packs/a.tlp", [&](const httplib::Request&, httplib::Response& res) {
    // Hold the first download until the other job has found the lock taken.
    for (int i = 0; i < 200 && !log_has(other_line); ++i) https.wait(50ms);
    ++answered;
    res.set_content(a, "application/octet-stream");
  });
  Manifest m;
  m.packs = {PackRef{"packs/a.tlp", sha256_hex(a)}};
  serve(m);
  // The second job has its own work state and clock, as another launcher would. Settings and the
  // other hooks are shared, and both jobs meet at the same .part file.
  WorkStateRef second = make_work_state();
  FakeClock second_clock;
  UpdateHooks second_hooks = hooks;
  second_hooks.clock = &second_clock;
  std::thread other([&] {
    // Starts once the first job's download is under way.
    for (int i = 0; i < 200 && served("packs/a.tlp") == 0; ++i) std::this_thread::sleep_for(20ms);
    update_job(second, {}, settings, true, second_hooks);
  });
  run();
  // The thread uses this function's locals by reference, so it must end before they go and before
  // the results are read.
  other.join();
  EXPECT_EQ(answered.load(), 1);
  EXPECT_EQ(served("packs/a.tlp"), 1u);
  EXPECT_TRUE(log_has(other_line));
  EXPECT_EQ(test::read_all(packs() / stored_name(a)), a);
  // The winner's .part is gone after the pack is stored, and the job that was refused has not left
  // one either.
  EXPECT_FALSE(fs::exists(packs() / (sha256_hex(a).substr(0, 16) + ".part")));
}

}  // namespace
}  // namespace tl
