/*
 * Runs the skin pipeline end to end against a local HTTPS server: a signed index is fetched,
 * checked and cached, then skins are downloaded, compared with their index row, deciphered,
 * decoded and recoloured. Requests return at once and workers fill a shared SkinsState under its
 * mutex, so the tests ask, wait by polling, and ask again. That state outlives a single test,
 * which is why the fixture drains the workers and clears it before and after each one. Clearing it
 * alone, with the cache folder left in place, acts as a restart of the launcher. Time for the
 * index retry comes from a fake clock.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "core/files.h"
#include "net/net_fixture.h"
#include "patchlib/digest.h"
#include "patchlib/hex.h"
#include "skin_fixture.h"
#include "skins/skins.h"
#include "skins/textures.h"
#include "support/signer.h"

namespace tl {
namespace {

// The window starts the workers once its frame is drawn; the tests at once.
std::shared_ptr<const SkinsIndex> index_now(const std::optional<std::string>& build, const Settings& settings,
                                            Clock& clock) {
  // The result is taken before the work starts, so the call that triggers a load returns null and
  // a later call returns the index.
  auto index = skins_index(build, settings, clock);
  start_requested_skin_work();
  return index;
}
std::shared_ptr<const DecodedSkin> request_now(const SkinsIndex& index, std::int64_t id) {
  auto skin = get_or_request_skin(index, id);
  start_requested_skin_work();
  return skin;
}


namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kLabel = "label-for-the-tests-x23";
constexpr const char* kBuild = "10.01.12345";

// A skin whose plane 0 says which id it is, so a wrong file shows.
test::SkinPlanes planes_of(std::int64_t id) {
  // Pixel 0 has no layer and keeps the id in its red byte, distinct for ids below 256. Pixel 1 is
  // (1,1,1) with slot 5 at full weight, so after recolouring it equals palette entry 4 exactly.
  test::SkinPlanes p(2, 1);
  p.set(0, 0, {std::uint8_t(id), 2, 3, 255});
  p.set(0, 1, {1, 1, 1, 255});
  p.set(1, 1, {5, 0, 0, 0});
  p.set(2, 1, {255, 0, 0, 0});
  return p;
}

class Skins : public test::NetTest {
protected:
  Skins() {
    set_transport_choice_for_tests(TransportChoice::Https);
    // The skins address is derived from this one: /updates/launcher/stable/manifest.json leads to
    // /updates/skins/. A manifest outside such a path gives no skins address, and then no index is
    // loaded.
    set_setting(settings, "manifest_url", https.url("/updates/launcher/stable/manifest.json"));
    set_setting(settings, kSkinsKeyLabelSetting, kLabel);
    reset_state();
  }
  // Runs before the members and the NetTest base are destroyed, so the workers have ended while
  // the server still exists.
  ~Skins() override { reset_state(); }

  // Until no index worker (and, with skins, no skin worker) runs.
  static void wait_idle(bool skins = true) {
    // Polls for up to 3000 * 5 ms = 15 s. The lock is dropped before each sleep, since the workers
    // need the same mutex to report that they are done. Passing skins = false lets a caller wait
    // for an index while a skin download is deliberately held up.
    SkinsState& s = skins_state();
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard lock(s.mu);
        if (!s.index_loading && !(skins && s.worker_running)) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "a skins worker is still running";
  }
  static void reset_state() {
    // Must come before the lock below: wait_idle takes the same mutex, and a worker still running
    // could put results back after the clearing.
    wait_idle();
    SkinsState& s = skins_state();
    std::lock_guard lock(s.mu);
    s.recent.clear();
    s.queue.clear();
    s.index.reset();
    s.index_failure.reset();
    s.decoded.clear();
    s.in_progress.clear();
    s.failed.clear();
  }

  std::string skins_path(std::string_view build, std::string_view rest) const {
    return fmt::format("/updates/skins/{}/{}", build, rest);
  }
  // The enciphered file of a skin for a build.
  std::string skin_file(std::string_view build, std::int64_t id, const std::string& png) const {
    // The build is part of the key and the id is the nonce, so the same image gives different
    // bytes for another build or another id.
    return test::reference_chacha20(skin_file_key(kLabel, build), std::uint64_t(id), png);
  }
  // Serves the skin's file and returns its index row.
  json serve_skin(std::string_view build, std::int64_t id, std::int64_t legend = 1) {
    std::string file = skin_file(build, id, planes_of(id).png());
    https.reply(skins_path(build, fmt::format("s/{}.bin", id)), 200, file, "application/octet-stream");
    // Size and digest describe the enciphered bytes as served, not the PNG inside them.
    return json{{"id", id}, {"legend", legend}, {"legendName", "L"}, {"size", file.size()}, {"sha256", sha256_hex(file)}};
  }
  std::string index_text(std::string_view build, const json& rows, std::string_view game = "") const {
    return json{{"format", "plane1"}, {"game", game.empty() ? build : game}, {"skins", rows}}.dump();
  }
  void serve_index(std::string_view build, const std::string& text, std::optional<std::string> sig = std::nullopt) {
    https.reply(skins_path(build, "index.json"), 200, text);
    // Without a given signature the text gets a valid one, so a test can break the content and
    // still reach the checks that follow the signature. A given one is served as it is.
    https.reply(skins_path(build, "index.json.sig"), 200, sig.value_or(hex_encode(test::test_sign(text)) + "\n"),
                "text/plain");
  }
  // skins_index until the load has ended: the index, or none when it failed.
  std::shared_ptr<const SkinsIndex> load(std::string_view build) {
    // The second call below does not start another load after a failure: the failure is
    // remembered, and the fake clock has not moved in between.
    auto first = index_now(std::string(build), settings, clock);
    if (first) return first;
    wait_idle(/*skins=*/false);
    return index_now(std::string(build), settings, clock);
  }
  std::shared_ptr<const DecodedSkin> wait_skin(const SkinsIndex& index, std::int64_t id) {
    for (int i = 0; i < 3000; ++i) {
      // Asks again on each turn instead of just waiting, because a worker for an earlier build can
      // end with the request still queued, and it takes a new request to start the next worker.
      // Gives null once the skin is marked failed, or after about 15 s.
      if (auto skin = request_now(index, id)) return skin;
      {
        SkinsState& s = skins_state();
        std::lock_guard lock(s.mu);
        if (s.failed.contains(id)) return nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nullptr;
  }
  bool failed(std::int64_t id) {
    SkinsState& s = skins_state();
    std::lock_guard lock(s.mu);
    return s.failed.contains(id);
  }
  // The rest of the first log line that starts with prefix, against want:
  // the whole of it, or its end ("…x") or its start ("x…").
  // The skin worker writes its line just after it marks the skin failed.
  void expect_logged(const std::string& prefix, const std::string& want) {
    std::vector<std::string> lines;
    auto has = [&](const std::string& l) { return l.starts_with(prefix); };
    // The empty list makes the first turn read the log at once; later turns wait 5 ms each, about
    // 5 s in all.
    for (int i = 0; i < 1000 && std::ranges::none_of(lines, has); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lines = log_lines();
    }
    auto it = std::ranges::find_if(lines, has);
    ASSERT_NE(it, lines.end()) << prefix;
    const std::string got = it->substr(prefix.size());
    if (want.starts_with("…")) {
      // "…" takes three bytes in UTF-8, hence the 3 here and in the branch below.
      EXPECT_TRUE(got.ends_with(want.substr(3))) << got;
    } else if (want.ends_with("…")) {
      EXPECT_TRUE(got.starts_with(want.substr(0, want.size() - 3))) << got;
    } else {
      EXPECT_EQ(got, want);
    }
  }

  Settings settings;
  FakeClock clock;
};

TEST_F(Skins, FetchedCheckedCachedDecipheredAndRecoloured) {
  // Loading an index removes the folders of other builds but leaves plain files in the skins
  // folder alone.
  data.write("skins/09.09.99999/index.json", "old build");
  data.write("skins/notes.txt", "a plain file stays");
  const json rows = json::array({serve_skin(kBuild, 5), serve_skin(kBuild, 6, 2)});
  const std::string text = index_text(kBuild, rows);
  serve_index(kBuild, text);

  auto index = load(kBuild);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->build, kBuild);
  EXPECT_EQ(index->base, https.url("/updates/skins/"));
  ASSERT_EQ(index->rows.size(), 2u);
  const fs::path folder = data / "skins" / kBuild;
  EXPECT_EQ(index->folder, folder);
  EXPECT_EQ(test::read_all(folder / "index.json"), text);
  EXPECT_TRUE(verify_skins_index_signature(text, test::read_all(folder / "index.json.sig")));
  EXPECT_FALSE(fs::exists(data / "skins/09.09.99999"));
  EXPECT_TRUE(fs::exists(data / "skins/notes.txt"));
  // Compares pointers, so an equal but newly loaded index would fail here.
  EXPECT_EQ(load(kBuild), index);  // held: no second load

  auto skin = wait_skin(*index, 5);
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->pixels, planes_of(5).rgba);
  EXPECT_EQ(test::read_all(folder / "s/5.bin"), skin_file(kBuild, 5, planes_of(5).png()));

  PaletteColours pal{};
  pal[4] = 0x336699;
  // Pixel 0 keeps its base, with the id 5 as red. Pixel 1 becomes the palette colour, for example
  // red 1 + (0x33 - 1) = 0x33.
  EXPECT_EQ(recolour_skin(*skin, pal), (std::vector<std::uint8_t>{5, 2, 3, 255, 0x33, 0x66, 0x99, 255}));

  // The texture cache builds at most the frame's budget, then serves from memory.
  RecolouredTextures textures;
  int made = 0, repaints = 0;
  std::string made_name;
  TextureMaker make = [&](const std::string& name, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& px) {
    ++made;
    made_name = name;
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 1u);
    EXPECT_EQ(px[4], 0x33);
    return TextureHandle(std::make_shared<int>(made));
  };
  Repaint repaint([&](std::chrono::milliseconds) { ++repaints; });
  // With no budget left nothing is built, but a repaint is requested so that a later frame tries
  // again.
  EXPECT_FALSE(recoloured_preview_texture(textures, make, repaint, *index, 5, pal, 1.0));  // budget 0
  EXPECT_EQ(repaints, 1);
  textures.skin_request_budget = kSkinRequestsPerFrame;
  auto tex = recoloured_preview_texture(textures, make, repaint, *index, 5, pal, 1.0);
  ASSERT_TRUE(tex);
  EXPECT_EQ(made_name, "skin-5");
  EXPECT_EQ(textures.skin_request_budget, 1u);
  textures.skin_request_budget = 0;
  // A texture already built needs no budget: the same handle comes back, make is not called again,
  // and the entry's last_use moves to 2.0.
  EXPECT_EQ(recoloured_preview_texture(textures, make, repaint, *index, 5, pal, 2.0), tex);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(textures.entries.begin()->second.last_use, 2.0);
}

TEST_F(Skins, TheCacheServesOffline) {
  const json rows = json::array({serve_skin(kBuild, 5)});
  serve_index(kBuild, index_text(kBuild, rows));
  auto index = load(kBuild);
  ASSERT_TRUE(index);
  ASSERT_TRUE(wait_skin(*index, 5));
  // Forgets the first run's requests, so the empty list at the end speaks for the offline run
  // alone.
  https.clear_requests();

  // A new run of the launcher, with the server gone.
  reset_state();
  // Nothing listens on this port, but the path keeps its usual form, so a skins address is still
  // derived and the fetch itself fails. The index and the skin must then come from the cache
  // folder.
  set_setting(settings, "manifest_url",
              fmt::format("https://127.0.0.1:{}/updates/launcher/stable/manifest.json", test::closed_port()));
  auto offline = load(kBuild);
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->rows.size(), 1u);
  auto skin = wait_skin(*offline, 5);
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->pixels, planes_of(5).rgba);
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(Skins, RefusedIndexes) {
  const json rows = json::array({serve_skin(kBuild, 5)});
  const std::string good = index_text(kBuild, rows);
  // A genuine signature from the test signer, but over one more byte, so it is well formed and
  // fails just on the content.
  const std::string other_sig = hex_encode(test::test_sign(good + " "));
  const std::string bad_sig_text = "assinatura do índice não confere";
  struct Case {
    const char* what;
    bool cache_good_first;  // a valid index was loaded (and cached) before
    std::function<void()> serve;
    std::string error;  // logged as "skins: index {build}: {error}"; a prefix ends with "…"
  };
  const std::array<Case, 7> cases{{
      {"signature of other bytes", false, [&] { serve_index(kBuild, good, other_sig); }, bad_sig_text},
      {"a bad fresh signature beats a good cache", true, [&] { serve_index(kBuild, good, other_sig); }, bad_sig_text},
      {"cached copy tampered, server gone", true,
       [&] {
         // The cached .sig still belongs to the untouched text. The 503 makes the load fall back
         // to the cache, where the signature is checked again and no longer fits.
         data.write(fmt::format("skins/{}/index.json", kBuild), good + " ");
         https.reply(skins_path(kBuild, "index.json"), 503, "");
       },
       bad_sig_text},
      {"another build's index", false, [&] { serve_index(kBuild, index_text(kBuild, rows, "10.01.00000")); },
       "índice de outro formato ou de outro build"},
      {"another format", false,
       [&] { serve_index(kBuild, json{{"format", "plane2"}, {"game", kBuild}, {"skins", rows}}.dump()); },
       "índice de outro formato ou de outro build"},
      {"not JSON", false, [&] { serve_index(kBuild, "{\"format\":"); }, "índice: …"},
      {"an index above 4 MiB", false,
       [&] {
         serve_index(kBuild, good);
         // Replaces the good reply just set with one of 4194305 bytes, one above the limit; the
         // signature reply stays valid.
         https.reply_large(skins_path(kBuild, "index.json"), (4u << 20) + 1, false);
       },
       "…resposta maior que 4194304 bytes"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A failure left by the case before would otherwise block this load, as the clock stands
    // still. The cache folder goes too, so that each case starts with no index on disk unless it
    // asks for one.
    reset_state();
    fs::remove_all(data / "skins");
    if (c.cache_good_first) {
      serve_index(kBuild, good);
      ASSERT_TRUE(load(kBuild));
      // Drops the index held in memory but keeps the files, so the load below has to go back to
      // the server or the cache.
      reset_state();
    }
    c.serve();
    EXPECT_FALSE(load(kBuild));
    expect_logged(fmt::format("skins: index {}: ", kBuild), c.error);
    // Every case logs under the same prefix and expect_logged takes the first match, so an old
    // line would be compared with the next case's error.
    fs::remove(data / "launcher.log");
  }
}

TEST_F(Skins, AFailedIndexIsRetriedAfterTwoMinutes) {
  // Correctly signed but naming another build, so the load gets as far as the game check and fails
  // there.
  serve_index(kBuild, index_text(kBuild, json::array(), "other"));
  EXPECT_FALSE(load(kBuild));
  EXPECT_EQ(https.count(skins_path(kBuild, "index.json")), 1u);
  clock.advance(std::chrono::seconds(119));
  EXPECT_FALSE(index_now(std::string(kBuild), settings, clock));
  // Had a load been started after 119 s, it would be finished by now and show up in the count.
  wait_idle();
  EXPECT_EQ(https.count(skins_path(kBuild, "index.json")), 1u);
  serve_index(kBuild, index_text(kBuild, json::array()));
  // 119 + 2 = 121 s since the failure, just past the 120 s wait.
  clock.advance(std::chrono::seconds(2));
  EXPECT_TRUE(load(kBuild));
  EXPECT_EQ(https.count(skins_path(kBuild, "index.json")), 2u);
}

TEST_F(Skins, NoBuildNoIndex) {
  // The build becomes a folder name and part of the request path, so "../x" must be turned down
  // before either is formed, like an absent, empty or "?" build.
  for (std::optional<std::string> build : {std::optional<std::string>(), std::optional<std::string>(""),
                                           std::optional<std::string>("?"), std::optional<std::string>("../x")}) {
    SCOPED_TRACE(build.value_or("<none>"));
    EXPECT_FALSE(index_now(build, settings, clock));
    std::lock_guard lock(skins_state().mu);
    EXPECT_FALSE(skins_state().index_loading);
  }
  Settings no_updates;
  set_setting(no_updates, "manifest_url", https.url("/manifest.json"));
  EXPECT_FALSE(skins_base_url(no_updates));
  EXPECT_FALSE(index_now(std::string(kBuild), no_updates, clock));
  EXPECT_TRUE(https.requests().empty());
  EXPECT_EQ(skins_key_label(Settings{}), kDefaultSkinsKeyLabel);
  EXPECT_EQ(std::string_view(kDefaultSkinsKeyLabel).size(), 23u);
}

TEST_F(Skins, RefusedSkins) {
  // Row 7's file is altered on the server; row 8 announces fewer bytes than
  // come; 9 is 10 x 31 pixels; 10 is not in the index; 11 is missing.
  json r7 = serve_skin(kBuild, 7);
  https.reply(skins_path(kBuild, "s/7.bin"), 200, "tampered");
  json r8 = serve_skin(kBuild, 8);
  // The limit for a skin is its announced size plus 1024 bytes, as the expected message shows, so
  // size + 1025 is the smallest reply that breaks it.
  https.reply_large(skins_path(kBuild, "s/8.bin"), r8["size"].get<std::uint64_t>() + 1025, false);
  auto odd = encode_png_rgba(10, 31, std::vector<std::uint8_t>(10 * 31 * 4, 1));
  const std::string odd_file = skin_file(kBuild, 9, std::string(odd->begin(), odd->end()));
  https.reply(skins_path(kBuild, "s/9.bin"), 200, odd_file);
  // The row matches the odd file's size and digest, so the file passes the index check and fails
  // only when its 31 rows are split into planes.
  json r9 = {{"id", 9}, {"legend", 1}, {"size", odd_file.size()}, {"sha256", sha256_hex(odd_file)}};
  // The digest is never compared: the server has no reply set for this file, so the 404 ends the
  // request first.
  json r11 = {{"id", 11}, {"legend", 1}, {"size", 10}, {"sha256", std::string(64, 'a')}};
  serve_index(kBuild, index_text(kBuild, json::array({r7, r8, r9, r11})));
  auto index = load(kBuild);
  ASSERT_TRUE(index);

  struct Case {
    std::int64_t id;
    std::string error;  // "…x": ends with x
  };
  const std::array<Case, 5> cases{{
      {7, "arquivo não confere com o índice"},
      {8, fmt::format("…resposta maior que {} bytes", r8["size"].get<std::uint64_t>() + 1024)},
      {9, "plano inválido"},
      {10, "não está no índice"},
      {11, "…status HTTP 404"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_FALSE(wait_skin(*index, c.id));
    EXPECT_TRUE(failed(c.id));
    expect_logged(fmt::format("skins: {}: ", c.id), c.error);
  }
  // A failed skin is not asked for again in this build.
  const auto before = https.count(skins_path(kBuild, "s/7.bin"));
  // The file's request count must not move, even after time for a worker to run. The altered bytes
  // must not have reached the cache folder either.
  EXPECT_FALSE(request_now(*index, 7));
  wait_idle();
  EXPECT_EQ(https.count(skins_path(kBuild, "s/7.bin")), before);
  EXPECT_FALSE(fs::exists(index->folder / "s/7.bin"));
}

TEST_F(Skins, AnAlteredCacheFileIsFetchedAgain) {
  const json rows = json::array({serve_skin(kBuild, 5)});
  serve_index(kBuild, index_text(kBuild, rows));
  auto index = load(kBuild);
  ASSERT_TRUE(index);
  // Written before the first request, so the worker finds a cached file that does not match its
  // row. The single request counted below shows that it turned to the server and then replaced the
  // file.
  ASSERT_TRUE(write_file_atomic(index->folder / "s/5.bin", "damaged"));
  auto skin = wait_skin(*index, 5);
  ASSERT_TRUE(skin);
  EXPECT_EQ(https.count(skins_path(kBuild, "s/5.bin")), 1u);
  EXPECT_EQ(test::read_all(index->folder / "s/5.bin"), skin_file(kBuild, 5, planes_of(5).png()));
}

TEST_F(Skins, NewestRequestFirst) {
  json rows = json::array();
  for (int id = 1; id <= 3; ++id) rows.push_back(serve_skin(kBuild, id));
  serve_index(kBuild, index_text(kBuild, rows));
  auto index = load(kBuild);
  ASSERT_TRUE(index);
  // Drops the index requests, leaving just skin files in the order checked below.
  https.clear_requests();
  {
    std::lock_guard lock(skins_state().mu);
    // The queue is filled by hand and the worker then runs on this thread, so all three ids are
    // waiting before it takes its first. It takes them from the back. The lock must be released
    // before the call, because the worker locks the same mutex, and worker_running is set here
    // because the worker clears it on leaving.
    skins_state().queue = {1, 2, 3};  // requested in that order
    skins_state().worker_running = true;
  }
  skin_download_worker(*index);
  std::vector<std::string> order;
  for (const auto& r : https.requests()) order.push_back(r.path);
  EXPECT_EQ(order, (std::vector<std::string>{skins_path(kBuild, "s/3.bin"), skins_path(kBuild, "s/2.bin"),
                                             skins_path(kBuild, "s/1.bin")}));
  std::lock_guard lock(skins_state().mu);
  EXPECT_FALSE(skins_state().worker_running);
  // Newly decoded ids go to the back: 3 came first and stands at the front, where the least
  // recently used one is found.
  EXPECT_EQ(skins_state().recent, (std::vector<std::int64_t>{3, 2, 1}));
}

TEST_F(Skins, HoldsFortyDecodedSkins) {
  json rows = json::array();
  for (int id = 1; id <= 41; ++id) rows.push_back(serve_skin(kBuild, id));
  serve_index(kBuild, index_text(kBuild, rows));
  auto index = load(kBuild);
  ASSERT_TRUE(index);
  // Waiting for each skin in turn fixes the order of use at 1 to 41, so the 41st pushes out skin
  // 1.
  for (int id = 1; id <= 41; ++id) ASSERT_TRUE(wait_skin(*index, id)) << id;
  {
    std::lock_guard lock(skins_state().mu);
    EXPECT_EQ(skins_state().decoded.size(), 40u);
    EXPECT_FALSE(skins_state().decoded.contains(1));
  }
  // Fetched again on its next request, from the intact cache file.
  auto again = wait_skin(*index, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixels, planes_of(1).rgba);
  // Still the one request from the first round: the second decoding read the file on disk.
  EXPECT_EQ(https.count(skins_path(kBuild, "s/1.bin")), 1u);
  std::lock_guard lock(skins_state().mu);
  EXPECT_FALSE(skins_state().decoded.contains(2));  // the next least recently used went
}

TEST_F(Skins, ABuildChangeEndsTheOldWorker) {
  constexpr const char* kNewBuild = "10.02.00001";
  // Skin 5 is in both builds' indexes: an old worker would fetch it from the old build.
  const json old_rows = json::array({serve_skin(kBuild, 1), serve_skin(kBuild, 5)});
  const std::string old_file = skin_file(kBuild, 1, planes_of(1).png());
  // Shared with the server's thread, which may outlive this scope's locals.
  auto release = std::make_shared<std::atomic<bool>>(false);
  // Takes the place of the reply that serve_skin set for this path, and holds the download open
  // until release is set or about 10 s have passed.
  https.on_get(skins_path(kBuild, "s/1.bin"), [this, release, old_file](const httplib::Request&,
                                                                         httplib::Response& res) {
    // Bounded, so that a failed test still lets the server stop.
    for (int i = 0; i < 2000 && !*release; ++i) https.wait(std::chrono::milliseconds(5));
    res.set_content(old_file, "application/octet-stream");
  });
  serve_index(kBuild, index_text(kBuild, old_rows));
  serve_index(kNewBuild, index_text(kNewBuild, json::array({serve_skin(kNewBuild, 5)})));
  auto old_index = load(kBuild);
  ASSERT_TRUE(old_index);
  EXPECT_FALSE(request_now(*old_index, 1));  // the worker starts and waits on the file
  // Going on before the request reaches the server could change the build while the worker has not
  // yet begun its download, and the overlap under test would not occur.
  for (int i = 0; i < 2000 && https.count(skins_path(kBuild, "s/1.bin")) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));

  // The game is updated meanwhile: the new build's index loads and its
  // skin is asked for while the old worker still runs.
  auto new_index = load(kNewBuild);
  ASSERT_TRUE(new_index);
  // The id is queued, but no second worker starts while worker_running is set.
  EXPECT_FALSE(request_now(*new_index, 5));
  {
    std::lock_guard lock(skins_state().mu);
    EXPECT_TRUE(skins_state().worker_running);  // still the old one
  }

  // The old worker drops its result and ends, leaving the new build's request
  // to a worker started with the new index by the next request.
  *release = true;
  wait_idle();
  // Neither build's file was fetched: the old worker left id 5 in the queue instead of taking it
  // with its own index, whose rows also list that id.
  EXPECT_EQ(https.count(skins_path(kBuild, "s/5.bin")), 0u);
  EXPECT_EQ(https.count(skins_path(kNewBuild, "s/5.bin")), 0u);
  {
    std::lock_guard lock(skins_state().mu);
    EXPECT_FALSE(skins_state().decoded.contains(1));
    EXPECT_EQ(skins_state().queue, std::vector<std::int64_t>{5});
  }
  // The repeated request starts a worker with the new index, which takes the waiting id and
  // fetches it once.
  auto skin = wait_skin(*new_index, 5);
  ASSERT_TRUE(skin);
  EXPECT_EQ(skin->pixels, planes_of(5).rgba);
  EXPECT_EQ(https.count(skins_path(kNewBuild, "s/5.bin")), 1u);
  // The new index removed this folder, and the late result of the old worker must not bring it
  // back.
  EXPECT_FALSE(fs::exists(data / "skins" / kBuild));
}

}  // namespace
}  // namespace tl
