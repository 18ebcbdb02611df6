/*
 * Runs the hours worker against local HTTPS and HTTP servers and checks what it leaves behind: the
 * shared state, the requests the servers saw, the repaint count and the cache file. The worker
 * asks for the player's own hours with the token first, then for the public ranking, and puts the
 * results into the state that the mutex guards. The state starts out with old records, so a value
 * that did not change shows that a failed request kept it. The cache is written only after a run
 * that ends without the no-service and error flags.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "horas/hours_json.h"
#include "horas/hours_worker.h"
#include "net/net_fixture.h"
#include "platform/thread.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kToken = "0123456789abcdef0123";
// Differs from kNewMe in each field, so a comparison shows at once which record the state holds.
const MyHours kOldMe{7, "Velho", 10, 2, 5};
const RankingPage kOldTop{{{"Antigo", 1, 99, 9}}, 2, 5, false};
constexpr const char* kMeReply = R"({"ok":true,"name":"Ana","minutes":95,"match_minutes":30,"rank":3,"of":41})";
// Must stay in step with kMeReply, field by field: rank, name, minutes, match minutes, "of".
const MyHours kNewMe{3, "Ana", 95, 30, 41};
constexpr const char* kTopReply =
    R"({"ok":true,"entries":[{"rank":1,"name":"Bia","minutes":300,"match_minutes":100}],"page":2,"total":41,"more":true})";
const RankingPage kNewTop{{{"Bia", 1, 300, 100}}, 2, 41, true};

class HoursWorker : public test::NetTest {
protected:
  // The transport choice is process-wide, so it is set again for each test; some tests switch it
  // to HTTP.
  HoursWorker() {
    set_transport_choice_for_tests(TransportChoice::Https);
    reset_state();
  }

  // Puts back the old records, requested page 2 and three cleared flags. The page matches the
  // default of run(), so a ranking reply counts as current unless a test turns the page.
  void reset_state() {
    std::lock_guard lock(hours->mutex);
    hours->data = HoursData{kOldMe, kOldTop, 2, false, false, false};
  }
  // Returns a copy taken under the lock, so the checks hold no mutex while another worker may
  // still be writing.
  HoursData state() {
    std::lock_guard lock(hours->mutex);
    return hours->data;
  }
  // Runs the worker on the calling thread, so the state and the cache are final on return. An
  // empty base means the local HTTPS server.
  void run(std::optional<std::string> token, std::uint64_t page = 2, std::string base = "") {
    play_hours_worker({base.empty() ? https.base() : base, std::move(token), page}, hours, repaint);
  }
  fs::path cache() const { return data / "horas.json"; }

  HoursRef hours = std::make_shared<HoursShared>();
  // Atomic because a worker on another thread also calls the repaint callback.
  std::atomic<int> repaints{0};
  Repaint repaint{[this](std::chrono::milliseconds) { ++repaints; }};
};

// The values index own_names in the matrix test, so both must keep the same order; the same goes
// for Top and top_names.
enum class Own { Ok, Unauthorized, Missing, ServerError, NoAnswer };
enum class Top { Ok, Missing, Unauthorized };

// Goes through each pairing of an own-hours outcome with a ranking outcome. A 404 on either side
// sets no_service, a 401 on the own hours sets not_linked, and a 500 or no answer there sets
// error. A 401 on the ranking sets no flag and just keeps the old page.
TEST_F(HoursWorker, StatusMatrixGivesTheFlagsAndWritesTheCacheOnlyAfterACleanRun) {
  struct Case {
    Own own;
    Top top;
    bool no_service, not_linked, error;
    bool new_me, new_top, ranking_asked;
  };
  const Case cases[] = {
      {Own::Ok, Top::Ok, false, false, false, true, true, true},
      {Own::Ok, Top::Missing, true, false, false, true, false, true},
      {Own::Ok, Top::Unauthorized, false, false, false, true, false, true},
      {Own::Unauthorized, Top::Ok, false, true, false, false, true, true},
      {Own::Unauthorized, Top::Missing, true, true, false, false, false, true},
      {Own::Unauthorized, Top::Unauthorized, false, true, false, false, false, true},
      // No hours service: the ranking is not asked for.
      {Own::Missing, Top::Ok, true, false, false, false, false, false},
      {Own::Missing, Top::Missing, true, false, false, false, false, false},
      {Own::Missing, Top::Unauthorized, true, false, false, false, false, false},
      {Own::ServerError, Top::Ok, false, false, true, false, true, true},
      {Own::ServerError, Top::Missing, true, false, true, false, false, true},
      {Own::ServerError, Top::Unauthorized, false, false, true, false, false, true},
      {Own::NoAnswer, Top::Ok, false, false, true, false, true, true},
      {Own::NoAnswer, Top::Missing, true, false, true, false, false, true},
      {Own::NoAnswer, Top::Unauthorized, false, false, true, false, false, true},
  };
  const char* own_names[] = {"own 200", "own 401", "own 404", "own 500", "own no answer"};
  const char* top_names[] = {"ranking 200", "ranking 404", "ranking 401"};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} x {}", own_names[int(c.own)], top_names[int(c.top)]));
    reset_state();
    // The file of an earlier row would otherwise make the existence check below pass or fail for
    // the wrong run.
    fs::remove(cache());
    https.clear_requests();
    http.clear_requests();
    std::string base = https.base();
    test::LocalServer* ranking_server = &https;
    if (c.own == Own::NoAnswer) {
      // Nothing listens on the HTTPS side; the ranking goes over HTTP.
      test::use_local_bases(fmt::format("https://127.0.0.1:{}", test::closed_port()), http.base());
      set_transport_choice_for_tests(TransportChoice::Http);
      base = http.base();
      ranking_server = &http;
    } else {
      // Undoes the bases of a no-answer row, so the rows do not depend on their order.
      test::use_local_servers(https, http);
      set_transport_choice_for_tests(TransportChoice::Https);
    }
    switch (c.own) {
      case Own::Ok: https.reply("/api/horas/eu", 200, kMeReply); break;
      case Own::Unauthorized: https.reply("/api/horas/eu", 401, R"({"ok":false})"); break;
      case Own::Missing: https.reply("/api/horas/eu", 404, "not found", "text/plain"); break;
      case Own::ServerError: https.reply("/api/horas/eu", 500, R"({"ok":false})"); break;
      case Own::NoAnswer: break;
    }
    switch (c.top) {
      case Top::Ok: ranking_server->reply("/api/horas", 200, kTopReply); break;
      case Top::Missing: ranking_server->reply("/api/horas", 404, "not found", "text/plain"); break;
      case Top::Unauthorized: ranking_server->reply("/api/horas", 401, R"({"ok":false})"); break;
    }
    // The count runs on through all rows, so the check is on the difference: one repaint per run,
    // whatever the outcome.
    int before = repaints;
    run(kToken, 2, base);
    EXPECT_EQ(repaints, before + 1);

    HoursData d = state();
    EXPECT_EQ(d.no_service, c.no_service);
    EXPECT_EQ(d.not_linked, c.not_linked);
    EXPECT_EQ(d.error, c.error);
    EXPECT_EQ(d.me, c.new_me ? kNewMe : kOldMe);
    EXPECT_EQ(d.top, c.new_top ? kNewTop : kOldTop);
    EXPECT_EQ(ranking_server->count("/api/horas"), c.ranking_asked ? 1u : 0u);
    if (c.ranking_asked) {
      auto reqs = ranking_server->requests();
      auto it = std::find_if(reqs.begin(), reqs.end(), [](auto& r) { return r.path == "/api/horas"; });
      // The page number is the one handed to run(), and the ranking request carries no token even
      // though this run has one.
      EXPECT_EQ(it->target, "/api/horas?page=2&per=20");
      EXPECT_FALSE(it->has_header("Authorization"));
    }
    if (c.own != Own::NoAnswer) {
      // Has to stop the test on failure, since front() needs at least one request. The own hours
      // are asked for first, so the front request is that one.
      ASSERT_EQ(https.count("/api/horas/eu"), 1u);
      EXPECT_EQ(https.requests().front().header("Authorization"), std::string("Bearer ") + kToken);
    }
    // not_linked does not count against a clean run. With a 401 on the own hours and a good
    // ranking, the file is still written and holds kOldMe beside kNewTop.
    const bool clean = !c.no_service && !c.error;
    EXPECT_EQ(fs::exists(cache()), clean);
    if (clean) {
      EXPECT_EQ(test::read_all(cache()), hours_cache_text(d.me, d.top));
    }
    // Holds for each row, whether the cache was written or not: no temporary file stays behind.
    EXPECT_FALSE(fs::exists(data / "horas.json.tmp"));
  }
}

TEST_F(HoursWorker, UnusableOwnRepliesMeanNoServiceAndTheRankingIsNotAsked) {
  // All of these come with status 200, yet none gives a record, so the worker treats them like a
  // 404.
  const char* replies[] = {"<html>", R"({"ok":true})", R"({"ok":true,"minutes":-4})", R"({"ok":false,"minutes":4})",
                           R"({"ok":"true","minutes":4})", ""};
  // The ranking could answer, so a count of zero shows that the worker chose not to ask.
  https.reply("/api/horas", 200, kTopReply);
  for (const char* body : replies) {
    SCOPED_TRACE(body);
    reset_state();
    https.clear_requests();
    https.reply("/api/horas/eu", 200, body);
    run(kToken);
    HoursData d = state();
    EXPECT_TRUE(d.no_service);
    EXPECT_EQ(d.me, kOldMe);
    EXPECT_EQ(https.count("/api/horas"), 0u);
    EXPECT_FALSE(fs::exists(cache()));
  }
  // The same for the ranking: a 200 that is not a page, or a 405.
  https.reply("/api/horas/eu", 200, kMeReply);
  // The own hours now succeed, so the ranking is asked for and its reply alone sets no_service. A
  // 405 counts the same as a 404 here.
  const std::pair<int, const char*> tops[] = {{200, "nope"}, {200, R"({"ok":true,"entries":{}})"}, {405, ""}};
  for (auto [status, body] : tops) {
    SCOPED_TRACE(body);
    reset_state();
    https.reply("/api/horas", status, body);
    run(kToken);
    EXPECT_TRUE(state().no_service);
    EXPECT_EQ(state().top, kOldTop);
  }
}

// Having no token sets not_linked without any request for the own hours. The run is still clean,
// so the old own record is written to the cache beside the new ranking.
TEST_F(HoursWorker, WithoutATokenOnlyTheRankingIsAskedAndTheCacheIsWritten) {
  https.reply("/api/horas/eu", 200, kMeReply);
  https.reply("/api/horas", 200, kTopReply);
  run(std::nullopt);
  HoursData d = state();
  EXPECT_TRUE(d.not_linked);
  EXPECT_FALSE(d.no_service);
  EXPECT_FALSE(d.error);
  EXPECT_EQ(d.me, kOldMe);
  EXPECT_EQ(d.top, kNewTop);
  EXPECT_EQ(https.count("/api/horas/eu"), 0u);
  EXPECT_EQ(test::read_all(cache()), hours_cache_text(kOldMe, kNewTop));
}

TEST_F(HoursWorker, TheTokenTravelsOnlyOverHttps) {
  // The process chose plain HTTP: the ranking goes there, the own hours
  // with the token still go to the HTTPS side.
  set_transport_choice_for_tests(TransportChoice::Http);
  https.reply("/api/horas/eu", 200, kMeReply);
  http.reply("/api/horas", 200, kTopReply);
  run(kToken, 2, http.base());
  EXPECT_EQ(state().me, kNewMe);
  EXPECT_EQ(state().top, kNewTop);
  EXPECT_EQ(https.count("/api/horas/eu"), 1u);
  EXPECT_EQ(http.count("/api/horas/eu"), 0u);
  // Covers each request the plain server saw, not just the ranking, so the token cannot slip
  // through on another path.
  for (const auto& r : http.requests()) EXPECT_FALSE(r.has_header("Authorization")) << r.target;

  // A server base of plain HTTP that is not the maker's (a status_url set by
  // hand): the token is not sent at all, the run counts as failed, the
  // ranking is still asked.
  test::LocalServer other;
  // The own hours would be answered here, so the zero count below comes from the worker holding
  // the request back.
  other.reply("/api/horas/eu", 200, kMeReply);
  other.reply("/api/horas", 200, kTopReply);
  reset_state();
  run(kToken, 2, other.base());
  EXPECT_EQ(other.count("/api/horas/eu"), 0u);
  EXPECT_EQ(other.count("/api/horas"), 1u);
  EXPECT_TRUE(state().error);
  EXPECT_EQ(state().me, kOldMe);
}

TEST_F(HoursWorker, ALateReplyForAnEarlierPageIsDropped) {
  // Page 3 answers slowly; page 4 is asked for meanwhile and answers first.
  https.reply("/api/horas/eu", 200, kMeReply);
  // Only page 3 is delayed. The page number also goes into the row name, so page 4 yields a row
  // "P4" and the two replies can be told apart. The doubled braces are how fmt writes a literal
  // brace.
  https.on_get("/api/horas", [this](const httplib::Request& req, httplib::Response& res) {
    std::string page = req.get_param_value("page");
    if (page == "3") https.wait(600ms);
    res.set_content(fmt::format(R"({{"ok":true,"entries":[{{"rank":1,"name":"P{}","minutes":60}}],"page":{}}})", page,
                                page),
                    "application/json");
  });
  // Turns the page the way the worker sees it: a reply is kept only if its page is still the
  // requested one when it arrives.
  auto request_page = [&](std::uint64_t page) {
    std::lock_guard lock(hours->mutex);
    hours->data.requested_page = page;
  };
  request_page(3);
  // The thread holds its own handles, so it may outlive a failed test.
  auto slow_done = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(spawn_worker([base = https.base(), shared = hours, rp = repaint, slow_done] {
    play_hours_worker({base, std::string(kToken), 3}, shared, rp);
    *slow_done = true;
  }));
  // Wait until the page-3 request reached the server, then turn the page.
  for (int i = 0; i < 500 && https.count("/api/horas") == 0; ++i) std::this_thread::sleep_for(10ms);
  // Must come after the page-3 request has reached the server and before its reply, or there would
  // be no late reply to drop.
  request_page(4);
  run(kToken, 4);
  ASSERT_TRUE(state().top);
  EXPECT_EQ(state().top->page, 4u);
  // Waits at most about 10 seconds, so a stuck worker fails the test instead of hanging it.
  for (int i = 0; i < 1000 && !*slow_done; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(*slow_done);
  // A fresh copy, taken after the late run has ended: page 3 must not have replaced page 4.
  HoursData d = state();
  ASSERT_TRUE(d.top);
  EXPECT_EQ(d.top->page, 4u);
  EXPECT_EQ(d.top->entries.at(0).name, "P4");
  // The late run was clean: it rewrote the cache from what the state holds.
  EXPECT_EQ(read_hours_cache_text(test::read_all(cache())).top, d.top);
}

TEST_F(HoursWorker, CacheFolderIsMadeAndAFailedWriteKeepsTheOldFile) {
  https.reply("/api/horas", 200, kTopReply);
  // Neither folder exists yet, so the worker has to create both levels before it can write the
  // file.
  env.set("TAMBERLUNE_DATA", (data / "novo" / "pasta").string());
  run(std::nullopt);
  EXPECT_EQ(read_hours_cache_text(test::read_all(data / "novo" / "pasta" / "horas.json")).top, kNewTop);

  env.set("TAMBERLUNE_DATA", data.path().string());
  data.write("horas.json", "velho");
  // A folder that is not empty sits at the temporary path, so it can be neither opened as a file
  // nor removed by a plain delete.
  fs::create_directories(data / "horas.json.tmp" / "x");  // the temp file cannot be written
  run(std::nullopt);
  // A failed cache write does not hold back the new ranking, and the old file keeps its content
  // because the write goes to the temporary path first.
  EXPECT_EQ(state().top, kNewTop);
  EXPECT_EQ(test::read_all(cache()), "velho");
}

TEST_F(HoursWorker, LoadingTheCacheFillsBothRecordsOrNeither) {
  data.write("horas.json", hours_cache_text(kNewMe, kNewTop));
  load_hours_cache_into(*hours);
  EXPECT_EQ(state().me, kNewMe);
  EXPECT_EQ(state().top, kNewTop);
  data.write("horas.json", "{broken");
  // The state still holds the records from the first load, so finding none afterwards shows that a
  // broken file clears them.
  load_hours_cache_into(*hours);
  EXPECT_FALSE(state().me);
  EXPECT_FALSE(state().top);
  fs::remove(cache());
  // Fills the state again, so the check below shows that a missing file also clears what was
  // there.
  reset_state();
  load_hours_cache_into(*hours);
  EXPECT_FALSE(state().me);
}

}  // namespace
}  // namespace tl
