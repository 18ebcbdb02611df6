/*
 * Checks how a server base address is derived from the status address, and how the community calls
 * turn a server's reply into JSON or a Portuguese error text. The fixture fixes the transport
 * choice to HTTPS so that no probe mixes with the recorded requests; one test switches it to HTTP
 * to show that calls with a token ignore it. Replies are registered under /api/comunidade/, the
 * path the calls append to the base they are given.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>

#include "net/server_api.h"
#include "net_fixture.h"

namespace tl {
namespace {

using test::NetTest;

TEST(ServerApi, BaseUrlFromStatusUrl) {
  struct Case {
    std::string_view in, out;
  };
  // The file name is removed only at the very end of the text, and repeatedly, so the doubled one
  // disappears whole. Trailing slashes go afterwards without a second look: "/status.json/" loses
  // its slash and keeps the name.
  const std::array<Case, 6> cases{{
      {"https://h:7443/status.json", "https://h:7443"},
      {"https://h/status.json/", "https://h/status.json"},  // only the final slash goes
      {"https://h/x///", "https://h/x"},
      {"https://h/a/status.json/status.json", "https://h/a"},
      {"https://h/status.json.bak", "https://h/status.json.bak"},
      {"", ""},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(base_url_from_status_url(c.in), c.out);
  }
  Settings s;
  // Without a status_url setting the maker's HTTPS base is used. A user's own address keeps its
  // scheme, port and leading path, here "/srv".
  EXPECT_EQ(server_base_url(s), maker_https_base());
  set_setting(s, "status_url", "http://127.0.0.1:8080/srv/status.json");
  EXPECT_EQ(server_base_url(s), "http://127.0.0.1:8080/srv");
}

class CommunityApi : public NetTest {
protected:
  CommunityApi() { set_transport_choice_for_tests(TransportChoice::Https); }
};

TEST_F(CommunityApi, ReadsTheReplyConvention) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string error;  // "" for success
  };
  // Only a JSON false in "ok" makes a parsed reply an error; the text "false", a missing "ok" or
  // an array does not, whatever the HTTP status. The message is used when it is a non-empty
  // string, otherwise a general text stands in. The status number appears only when the body is
  // not JSON.
  const std::array<Case, 9> cases{{
      {"message", 400, R"({"ok":false,"message":"Paleta não encontrada"})", "Paleta não encontrada"},
      {"empty message", 200, R"({"ok":false,"message":""})", "Erro no servidor."},
      {"number message", 200, R"({"ok":false,"message":5})", "Erro no servidor."},
      {"no message", 500, R"({"ok":false})", "Erro no servidor."},
      {"ok as text", 200, R"({"ok":"false","x":1})", ""},
      {"404 without ok", 404, R"({"items":[]})", ""},
      {"array", 200, "[1,2]", ""},
      {"html", 502, "<html>Bad gateway</html>", "Resposta inválida do servidor (502)."},
      {"empty", 200, "", "Resposta inválida do servidor (200)."},
  }};
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // The case's index serves as the item id, so each case has a path of its own.
    https.reply(fmt::format("/api/comunidade/{}", i), c.status, c.body);
    auto r = community_get_item(https.base(), std::int64_t(i));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      // The whole document is handed back, not a part of it.
      EXPECT_EQ(*r, nlohmann::json::parse(c.body));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST_F(CommunityApi, OversizeAndMissingAnswers) {
  https.reply_large("/api/comunidade/-1", 5u << 20, false);
  auto r = community_get_item(https.base(), -1);
  ASSERT_FALSE(r);
  // The body was refused for its size after the headers had arrived, so this counts as an invalid
  // reply and the text can still name status 200.
  EXPECT_EQ(r.error(), "Resposta inválida do servidor (200).");

  r = community_get_item(fmt::format("https://127.0.0.1:{}", test::closed_port()), 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Sem conexão com o servidor do Tamberlune.");

  // A token with a line break is refused before anything is sent.
  https.clear_requests();
  r = community_get_me(https.base(), "abc\r\nX-Other: 1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Sem conexão com o servidor do Tamberlune.");
  // Together with the clearing above, this shows that the token was refused locally. The user sees
  // the same text as for an unreachable server.
  EXPECT_TRUE(https.requests().empty());
}

TEST_F(CommunityApi, RequestsCarryTokenAndBody) {
  https.reply("/api/comunidade/eu", 200, R"({"ok":true,"nome":"Ana"})");
  for (const char* path : {"/api/comunidade/curtir/9", "/api/comunidade/apagar"})
    https.on_post(path, [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });

  auto me = community_get_me(https.base(), "tok123");
  ASSERT_TRUE(me) << me.error();
  EXPECT_EQ((*me)["nome"], "Ana");
  // The keys are out of order on purpose: nlohmann::json keeps object keys sorted, so "a" is sent
  // before "z" and "b" before "y". The accented letter goes out as UTF-8 and not as an escape.
  nlohmann::json body = {{"z", 1}, {"a", {{"y", true}, {"b", "é"}}}};
  ASSERT_TRUE(community_post(https.base(), "tok123", "curtir/9", body));
  // No body at all is different from an empty object: the request is sent with zero bytes and
  // without a content type.
  ASSERT_TRUE(community_post(https.base(), "tok123", "apagar", std::nullopt));

  auto seen = https.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok123");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer tok123");
  EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[1].body, R"({"a":{"b":"é","y":true},"z":1})");
  EXPECT_EQ(seen[2].body, "");
  EXPECT_FALSE(seen[2].has_header("Content-Type"));
}

TEST_F(CommunityApi, TokenStaysOnHttpsWhenTheChoiceIsHttp) {
  set_transport_choice_for_tests(TransportChoice::Http);
  https.reply("/api/comunidade/eu", 200, "{}");
  http.reply("/api/comunidade/eu", 200, "{}");
  http.reply("/api/comunidade/3", 200, "{}");
  // The base as status_url gives it: the maker's HTTPS base, or the HTTP one.
  ASSERT_TRUE(community_get_me(http.base(), "t"));
  ASSERT_TRUE(community_get_me(https.base(), "t"));
  ASSERT_TRUE(community_get_item(https.base(), 3));
  // Both calls with a token end on HTTPS, even the one that started from the HTTP base. The item
  // call has no token, so it follows the choice to HTTP.
  EXPECT_EQ(https.count("/api/comunidade/eu"), 2u);
  EXPECT_EQ(http.count("/api/comunidade/eu"), 0u);
  EXPECT_EQ(http.count("/api/comunidade/3"), 1u);

  // A user-set plain-HTTP server never gets the token.
  auto r = community_get_me("http://127.0.0.1:9", "t");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Sem conexão com o servidor do Tamberlune.");
}

}  // namespace
}  // namespace tl
