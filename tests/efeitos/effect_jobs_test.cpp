/*
 * Runs the community effect jobs against a local HTTPS server and checks both what they send and
 * what they leave in the shared state. The start_ functions work in the background: they store a
 * reply or message under the shared mutex and then ask for a repaint, which the tests count to
 * know when a job has ended. The functions ending in _job are called directly and their results
 * are checked as soon as they return. The cases cover searching, the user's own list, publishing,
 * downloading, liking, reporting and deleting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "comunidade/community.h"
#include "efeitos/effect_file.h"
#include "efeitos/effect_jobs.h"
#include "net/net_fixture.h"

namespace tl {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Gives a test the server, a fresh shared state and a repaint counter. The helpers that touch
// link.shared take its mutex themselves, so a test must not call them while it holds that lock:
// std::mutex is not recursive.
class EffectJobs : public test::NetTest {
protected:
  EffectJobs() {
    link.shared = std::make_shared<EffectsShared>();
    // The requested delay is ignored, since only the number of requests matters. The callback may
    // run on a job's thread, which is why the counter is atomic.
    link.repaint = Repaint([this](std::chrono::milliseconds) { ++repaints; });
    link.base = https.base();
  }

  // Answers POST /api/comunidade/{path} with the body.
  void answer_post(const std::string& path, int status, std::string body) {
    // Tests call this repeatedly for one path and expect the newest answer to be served. Status
    // and body are captured by value because the handler outlives this call.
    https.on_post("/api/comunidade/" + path, [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
  }
  // Waits (for real) until the jobs have asked for n repaints in all.
  bool wait_repaints(int n) {
    // Gives up after 2000 sleeps of 5 ms, about 10 seconds, so a job that never ends fails the
    // test instead of hanging it. The count is a running total: a second job in the same test is
    // awaited with 2, not 1.
    for (int i = 0; i < 2000 && repaints < n; ++i) std::this_thread::sleep_for(5ms);
    return repaints >= n;
  }
  std::optional<std::string> take_message() {
    std::lock_guard lock(link.shared->mutex);
    // Leaves the slot empty, so a text found later must come from a later job.
    return std::exchange(link.shared->message, std::nullopt);
  }
  bool reload_mine() {
    std::lock_guard lock(link.shared->mutex);
    return link.shared->reload_mine;
  }
  void clear_reload() {
    std::lock_guard lock(link.shared->mutex);
    link.shared->reload_mine = false;
  }

  // Declared before link, whose repaint callback increments it, so it is created first and
  // destroyed last.
  std::atomic<int> repaints{0};
  EffectsLink link;
};

TEST_F(EffectJobs, SearchAsksForEffectsOnly) {
  https.reply("/api/comunidade", 200, R"({"items":[{"id":3,"name":"Azul"}],"pages":2})");
  start_effects_search(link, "likes", "azul é", 2);
  ASSERT_TRUE(wait_repaints(1));
  auto seen = https.requests();
  ASSERT_EQ(seen.back().path, "/api/comunidade");
  // The query is percent-encoded as UTF-8: the blank becomes %20 and "é" its two bytes %C3%A9. The
  // kind is fixed to dashfx, which keeps other community items out of the list.
  EXPECT_EQ(seen.back().target, "/api/comunidade?kind=dashfx&sort=likes&q=azul%20%C3%A9&page=2&per=12");
  EXPECT_FALSE(seen.back().has_header("Authorization"));
  std::lock_guard lock(link.shared->mutex);
  ASSERT_TRUE(link.shared->explore_reply);
  // There are two layers to check: the outer one says whether a reply has arrived, the inner one
  // whether it is a list or an error. Only after both may the JSON be read.
  ASSERT_TRUE(*link.shared->explore_reply);
  EXPECT_EQ((**link.shared->explore_reply)["pages"], 2);
}

TEST_F(EffectJobs, ListErrorsAreStored) {
  // The status is 200, so it is the "ok":false in the body that has to turn this reply into an
  // error.
  https.reply("/api/comunidade", 200, R"({"ok":false,"message":"Fora do ar."})");
  start_effects_search(link, "new", "", 0);
  ASSERT_TRUE(wait_repaints(1));
  {
    std::lock_guard lock(link.shared->mutex);
    ASSERT_TRUE(link.shared->explore_reply);
    ASSERT_FALSE(*link.shared->explore_reply);
    EXPECT_EQ(link.shared->explore_reply->error(), "Fora do ar.");
  }
  // Nothing listens on this port, so the next request fails while connecting. There is no server
  // text to show then, and a fixed one is stored.
  test::use_local_bases(fmt::format("https://127.0.0.1:{}", test::closed_port()), http.base());
  link.base = fmt::format("https://127.0.0.1:{}", test::closed_port());
  start_my_effects_request(link, "tok");
  ASSERT_TRUE(wait_repaints(2));
  std::lock_guard lock(link.shared->mutex);
  ASSERT_TRUE(link.shared->mine_reply);
  ASSERT_FALSE(*link.shared->mine_reply);
  EXPECT_EQ(link.shared->mine_reply->error(), "Sem conexão com o servidor do Tamberlune.");
}

TEST_F(EffectJobs, AnOlderQueryAnsweringLateIsDropped) {
  // The first search answers after the second: its list must not replace the newer one.
  https.on_get("/api/comunidade", [this](const httplib::Request& req, httplib::Response& res) {
    // Holds back only the old query. It is still waiting when the new one, sent about 50 ms later,
    // has been answered.
    if (req.get_param_value("q") == "old") https.wait(400ms);
    res.set_content(fmt::format(R"({{"items":[],"q":"{}"}})", req.get_param_value("q")), "application/json");
  });
  start_effects_search(link, "downloads", "old", 0);
  std::this_thread::sleep_for(50ms);
  start_effects_search(link, "downloads", "new", 0);
  // Both searches ask for a repaint, the dropped one too. Waiting for two makes sure that the late
  // answer has already had its chance to overwrite the newer list.
  ASSERT_TRUE(wait_repaints(2));
  {
    std::lock_guard lock(link.shared->mutex);
    ASSERT_TRUE(link.shared->explore_reply && *link.shared->explore_reply);
    EXPECT_EQ((**link.shared->explore_reply)["q"], "new");
  }
  // The same for the user's list: a not-linked state set later stays.
  https.on_get("/api/comunidade/eu", [this](const httplib::Request&, httplib::Response& res) {
    https.wait(300ms);
    res.set_content(R"({"items":[]})", "application/json");
  });
  start_my_effects_request(link, "tok");
  // Without a token the hint is stored at once, while the request above is still held by the
  // server for 300 ms. Its list then arrives for a state that is no longer current and must not
  // replace the hint.
  start_my_effects_request(link, std::nullopt);
  ASSERT_TRUE(wait_repaints(3));
  std::lock_guard lock(link.shared->mutex);
  ASSERT_TRUE(link.shared->mine_reply);
  ASSERT_FALSE(*link.shared->mine_reply);
  EXPECT_EQ(link.shared->mine_reply->error(), kNotLinkedHint);
}

TEST_F(EffectJobs, MyEffectsNeedTheToken) {
  https.reply("/api/comunidade/eu", 200, R"({"items":[{"id":8}]})");
  start_my_effects_request(link, std::nullopt);
  {
    std::lock_guard lock(link.shared->mutex);
    ASSERT_TRUE(link.shared->mine_reply);
    ASSERT_FALSE(*link.shared->mine_reply);
    EXPECT_EQ(link.shared->mine_reply->error(), kNotLinkedHint);
    // The size is in bytes, not letters, so an edit to the hint's text has to be matched here.
    EXPECT_EQ(std::string_view(kNotLinkedHint).size(), 188u);
  }
  // The refusal comes back as the return value and not through the shared message, which is
  // checked to be empty below.
  EXPECT_EQ(start_effect_action(link, std::nullopt, "5/denunciar", json{{"reason", "outro motivo"}}, "x", false),
            kNotLinkedHint);
  // Leaves time for a wrongly started request to reach the server before the list of requests is
  // checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(https.requests().empty());
  EXPECT_FALSE(take_message());

  start_my_effects_request(link, "tok9");
  ASSERT_TRUE(wait_repaints(1));
  auto seen = https.requests();
  EXPECT_EQ(seen.back().target, "/api/comunidade/eu?kind=dashfx");
  EXPECT_EQ(seen.back().header("Authorization"), "Bearer tok9");
  std::lock_guard lock(link.shared->mutex);
  ASSERT_TRUE(link.shared->mine_reply && *link.shared->mine_reply);
  EXPECT_EQ((**link.shared->mine_reply)["items"][0]["id"], 8);
}

TEST_F(EffectJobs, Publish) {
  EffectSettings fx = default_effect_settings();
  fx.all = "legend";
  fx.alpha = 125;
  EffectPublish p{"tok", "Nuvem", "leve", {"neon", "fogo"}, fx, 0};
  // The scheme holds only what differs from the defaults, and an edit_id of 0 leaves out the id.
  // Setting it to 57 adds "id":57, which is how an edit is told from a new effect.
  EXPECT_EQ(effect_publish_body(p).dump(),
            R"({"description":"leve","kind":"dashfx","name":"Nuvem","scheme":{"all":"legend","alpha":125},"tags":["neon","fogo"]})");
  p.edit_id = 57;
  EXPECT_EQ(effect_publish_body(p)["id"], 57);

  struct Case {
    const char* what;
    int status;
    std::string reply;
    std::string message;
    bool reload;
  };
  const Case cases[] = {
      {"an empty text is no toast of its own", 200, R"({"ok":true,"message":""})", "Publicado!", true},
      {"the server's text", 200, R"({"message":"Em análise."})", "Em análise.", true},
      {"no text", 200, R"({"id":9})", "Publicado!", true},
      {"refused", 429, R"({"ok":false,"message":"Limite diário."})", "Limite diário.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag stays set until somebody clears it. Without this, the refused case would still see
    // the true left by the case before.
    clear_reload();
    answer_post("publicar", c.status, c.reply);
    publish_effect_job(link, p);
    EXPECT_EQ(take_message(), c.message);
    EXPECT_EQ(reload_mine(), c.reload);
  }
  auto seen = https.requests();
  EXPECT_EQ(seen.back().header("Authorization"), "Bearer tok");
  // Compares parsed values, so this check does not depend on the order of keys in the request.
  EXPECT_EQ(json::parse(seen.back().body), effect_publish_body(p));
}

TEST_F(EffectJobs, UseWritesTheEffectFile) {
  test::TempDir storage;
  EffectSettings red = default_effect_settings();
  red.all = "#ff0000";
  struct Case {
    const char* what;
    std::string reply;
    bool client_engine;
    EffectSettings saved;
    std::string message;
  };
  // The fx or palette value is JSON text inside a JSON string and is parsed a second time. An
  // object in its place is not accepted, although its content would be valid. The engine flag
  // changes only the message, not what is saved.
  const Case cases[] = {
      {"fx text, engine client", R"({"fx":"{\"all\":\"#FF0000\"}"})", true, red,
       "\"Brasa\" pronto: vale na próxima vez que a engine abrir."},
      {"palette text, normal client", R"({"palette":"{\"all\":\"#ff0000\"}"})", false, red,
       "\"Brasa\" guardado. Só vale jogando com a ENGINE (JOGAR > Cliente: ENGINE); no cliente NORMAL o efeito do "
       "jogo não muda."},
      {"fx as an object reads as {}", R"({"fx":{"all":"#ff0000"}})", true, default_effect_settings(),
       "\"Brasa\" pronto: vale na próxima vez que a engine abrir."},
      {"fx that is not JSON", R"({"fx":"{nope"})", true, default_effect_settings(),
       "\"Brasa\" pronto: vale na próxima vez que a engine abrir."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answer_post("41/baixar", 200, c.reply);
    // The cases share one folder on purpose: the third finds the red file of the second and must
    // replace it with the defaults, so a job that skipped the write would be noticed.
    use_published_effect_job(link, {"tok", storage.path(), 41, "Brasa", c.client_engine});
    EXPECT_EQ(take_message(), c.message);
    EXPECT_EQ(test::read_all(effect_file_path(storage.path())), effect_file_text(c.saved));
  }
  {
    SCOPED_TRACE("refused");
    answer_post("41/baixar", 404, R"({"ok":false,"message":"Efeito não existe."})");
    use_published_effect_job(link, {"tok", storage.path(), 41, "Brasa", true});
    EXPECT_EQ(take_message(), "Efeito não existe.");
  }
  {
    SCOPED_TRACE("the file cannot be written");
    test::TempDir blocked;
    blocked.write("comunidade", "a file where the folder goes");
    answer_post("41/baixar", 200, R"({"fx":"{}"})");
    use_published_effect_job(link, {"tok", blocked.path(), 41, "Brasa", true});
    auto msg = take_message();
    ASSERT_TRUE(msg);
    // Only the start is fixed, because the rest is the reason given by the failed save.
    EXPECT_TRUE(msg->starts_with("Não guardou: ")) << *msg;
  }
  // The download is a POST, but it carries no body.
  EXPECT_TRUE(https.requests().back().body.empty());
}

TEST_F(EffectJobs, Like) {
  struct Case {
    const char* what;
    std::string reply;
    std::int64_t likes;
  };
  // A count that is missing, a text or too large becomes 0. The last value is 2^64 - 1, which does
  // not fit std::int64_t; it is neither wrapped to -1 nor clamped to the maximum.
  const Case cases[] = {
      {"with likes", R"({"likes":12})", 12},
      {"without likes", R"({"ok":true})", 0},
      {"likes not an integer", R"({"likes":"12"})", 0},
      {"likes past the signed range", R"({"likes":18446744073709551615})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answer_post("7/curtir", 200, c.reply);
    like_effect_job(link, "tok", 7, true);
    // Released at the end of the loop body, before the next like_effect_job() needs the same
    // mutex.
    std::lock_guard lock(link.shared->mutex);
    EXPECT_EQ(link.shared->like_overrides.at(7), std::pair(true, c.likes));
  }
  EXPECT_EQ(https.requests().back().body, R"({"on":true})");
  answer_post("7/curtir", 403, R"({"ok":false,"message":"Sem permissão."})");
  like_effect_job(link, "tok", 7, false);
  // Has to come before the lock below, as take_message() locks the mutex itself.
  EXPECT_EQ(take_message(), "Sem permissão.");
  std::lock_guard lock(link.shared->mutex);
  // The refused call asked for false, yet the entry keeps the true and the 0 of the last accepted
  // case.
  EXPECT_EQ(link.shared->like_overrides.at(7), std::pair(true, std::int64_t{0}));  // unchanged
}

TEST_F(EffectJobs, ReportAndDelete) {
  struct Case {
    const char* what;
    std::string path;
    std::optional<json> body;
    const char* default_text;
    bool reload;
    int status;
    std::string reply;
    std::string message;
  };
  // The default text is shown when the server sends no message or an empty one. The reload flag
  // belongs to the action, not to its outcome.
  const Case cases[] = {
      {"report", "5/denunciar", json{{"reason", "outro motivo"}}, "Denúncia enviada. Obrigado!", false, 200, "{}",
       "Denúncia enviada. Obrigado!"},
      {"delete, empty text", "5/apagar", std::nullopt, "Efeito apagado.", true, 200, R"({"message":""})",
       "Efeito apagado."},
      {"delete, server's text", "5/apagar", std::nullopt, "Efeito apagado.", true, 200, R"({"message":"Foi."})", "Foi."},
      // A failed delete still reloads the list, which shows what is really there.
      {"delete refused", "5/apagar", std::nullopt, "Efeito apagado.", true, 500, R"({"ok":false,"message":"Erro."})",
       "Erro."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_reload();
    answer_post(c.path, c.status, c.reply);
    // Read before the job starts; read afterwards, it could already include the repaint that is
    // waited for.
    int before = repaints;
    // No value means that the job was started. A refusal would be returned here as text.
    EXPECT_EQ(start_effect_action(link, "tok", c.path, c.body, c.default_text, c.reload), std::nullopt);
    ASSERT_TRUE(wait_repaints(before + 1));
    EXPECT_EQ(take_message(), c.message);
    EXPECT_EQ(reload_mine(), c.reload);
    auto seen = https.requests().back();
    EXPECT_EQ(seen.path, "/api/comunidade/" + c.path);
    // An action without a body must send an empty request, not the text "null".
    EXPECT_EQ(seen.body, c.body ? c.body->dump() : "");
  }
}

}  // namespace
}  // namespace tl
