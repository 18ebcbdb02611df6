/*
 * Drives the community workers against two local servers, one HTTPS and one plain HTTP, and checks
 * what they leave in the shared state, on disk, in the log and in the recorded requests. Functions
 * named start_* take the page and its environment and may hand the work to a thread, so tests poll
 * for their results; the *_worker functions are called directly and their results are read as soon
 * as they return. Both kinds meet in one CommunityShared object, whose fields are read and seeded
 * under its mutex. Tests drop that lock before calling a worker. A typical test sets up a canned
 * reply, runs one operation, then compares state and requests.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "comunidade/community.h"
#include "comunidade/store.h"
#include "net/net_fixture.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Twenty characters long; tests compare it with what follows "Bearer " in the Authorization
// header.
constexpr const char* kToken = "0123456789abcdef0123";

// Fills the palette with consecutive values, so a swapped or lost entry shows up in a comparison:
// 0x102030 gives 0x102030, 0x102031, 0x102032 and so on. The mask keeps each value within 24 bits,
// wrapping past 0xFFFFFF to 0.
PaletteColours colours_of(std::uint32_t first) {
  PaletteColours c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = (first + std::uint32_t(i)) & 0xFFFFFF;
  return c;
}

// Waits (up to 20 s) until pred holds under the shared lock.
template <class Pred>
bool eventually(CommunityShared& s, Pred pred) {
  // 2000 rounds of 10 ms make up the 20 s. The first check comes before any sleep, so a condition
  // that already holds costs no wait.
  for (int i = 0; i < 2000; ++i) {
    {
      // The inner block releases the lock before the sleep; otherwise a worker thread could hardly
      // get in to change what pred is waiting for. pred runs with the lock held and reads the
      // fields without locking.
      std::lock_guard lock(s.mu);
      if (pred(s)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Fixture that wires link, env and page together around one shared state, so a result is visible
// whichever of them an operation was started through. It starts with no account token and an empty
// storage folder.
class Community : public test::NetTest {
protected:
  Community() {
    // The transport choice belongs to the process, not to the fixture, and some tests switch it to
    // HTTP. Setting it here keeps one test's choice from leaking into the next.
    set_transport_choice_for_tests(TransportChoice::Https);
    // Ignores the requested delay and only counts the calls.
    link.repaint = Repaint([this](std::chrono::milliseconds) { ++repaints; });
    env.base = https.base();
    env.repaint = link.repaint;
    env.storage = storage.path();
    page.community = link.shared;
  }

  CommunityShared& s() { return *link.shared; }
  std::string message() {
    std::lock_guard lock(s().mu);
    return s().message.value_or("<none>");
  }
  // The requests that reached either server.
  std::vector<test::RecordedRequest> all_requests() const {
    auto out = https.requests();
    for (auto& r : http.requests()) out.push_back(r);
    return out;
  }

  CommunityLink link{std::make_shared<CommunityShared>(), {}};
  // Atomic because the repaint callback can run on a worker's thread while the test reads the
  // count without the lock.
  std::atomic<int> repaints{0};
  test::TempDir storage;
  CommunityEnv env;
  CommunityPageState page;
};

TEST_F(Community, ListQueries) {
  // Of the six entries only ids 1 and 2 qualify: the others have no id, a fractional id, a string
  // id, or are not an object.
  https.reply("/api/comunidade", 200,
              R"({"items":[{"id":1,"name":"A"},{"name":"no id"},{"id":3.5},{"id":"4"},7,{"id":2,"name":"B"}],"pages":3})");
  page.list_sort = 2;
  page.legend_filter = -4;
  // The outer blanks are dropped before use, while the inner ones stay and are escaped in the URL.
  page.search_text = "  céu & mar/2 ";
  page.list_page = 5;
  start_list_query(page, env);
  // The key is ready as soon as the call returns, before any reply. It joins sort name, legend,
  // trimmed text and page with "|"; list_sort 2 gives "likes".
  EXPECT_EQ(page.list_query_key, "likes|-4|céu & mar/2|5");
  ASSERT_TRUE(eventually(s(), [](CommunityShared& c) { return c.list.has_value(); }));
  // Polled separately, since the list may become visible a moment before the repaint is requested.
  EXPECT_TRUE(eventually(s(), [&](CommunityShared&) { return repaints > 0; }));

  auto reqs = https.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // The text is escaped byte by byte in UTF-8: "é" becomes %C3%A9, a blank %20, "&" %26 and "/"
  // %2F, so the search cannot split the query into further parameters.
  EXPECT_EQ(reqs[0].target, "/api/comunidade?sort=likes&legend=-4&q=c%C3%A9u%20%26%20mar%2F2&page=5&per=12");
  EXPECT_FALSE(reqs[0].has_header("Authorization"));
  {
    std::lock_guard lock(s().mu);
    ASSERT_TRUE(*s().list);
    // Two dereferences: the first opens the optional (a reply has arrived), the second the result
    // (it was not an error).
    EXPECT_EQ((**s().list)["pages"], 3);
    // Only objects with an integer id are kept by id; the reply stays whole.
    ASSERT_EQ(s().items.size(), 2u);
    EXPECT_EQ(s().items[1]["name"], "A");
    EXPECT_EQ(s().items[2]["name"], "B");
  }

  // A later failure replaces the reply with its text; the items stay.
  https.reply("/api/comunidade", 500, R"({"ok":false,"message":"Fora do ar"})");
  // Called directly, so the new result is in place on return and no polling is needed.
  query_community_list_worker(link, https.base(), {"", "new", 0, 0});
  std::lock_guard lock(s().mu);
  ASSERT_FALSE(*s().list);
  EXPECT_EQ(s().list->error(), "Fora do ar");
  EXPECT_EQ(s().items.size(), 2u);
}

TEST_F(Community, AccountRequests) {
  // Without a token: the hint, and no request at all.
  start_account_request(page, env);
  {
    // No polling here: the hint is stored before start_account_request returns.
    std::lock_guard lock(s().mu);
    ASSERT_TRUE(s().account && !*s().account);
    EXPECT_EQ(s().account->error(), kNotLinkedHint);
  }
  // Pins the length in bytes, not characters; an accented letter in UTF-8 counts as two.
  EXPECT_EQ(std::string_view(kNotLinkedHint).size(), 188u);
  EXPECT_TRUE(all_requests().empty());

  // Only item 1 is approved. Item 2 is pending and item 3 has no status, so neither may enter the
  // shared items.
  https.reply("/api/comunidade/eu", 200,
              R"({"items":[{"id":1,"status":"approved"},{"id":2,"status":"pending"},{"id":3}],"liked":[9]})");
  page.account_token = kToken;
  start_account_request(page, env);
  // Waiting for account alone would succeed at once, because the hint from the first call is still
  // stored there as an error. The second condition waits for a real reply.
  ASSERT_TRUE(eventually(s(), [](CommunityShared& c) { return c.account && *c.account; }));
  auto reqs = https.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].header("Authorization"), fmt::format("Bearer {}", kToken));
  std::lock_guard lock(s().mu);
  EXPECT_EQ(s().items.size(), 1u);
  EXPECT_TRUE(s().items.contains(1));
  EXPECT_EQ((**s().account)["items"].size(), 3u);  // the pending ones stay in the account reply
}

TEST_F(Community, TheTokenNeverTravelsInClear) {
  // Even with the process switched to plain HTTP, the account request goes to HTTPS only.
  set_transport_choice_for_tests(TransportChoice::Http);
  https.reply("/api/comunidade/eu", 200, R"({"items":[]})");
  // The plain server could answer too, so a request taking the wrong route would succeed and be
  // seen in its records.
  http.reply("/api/comunidade/eu", 200, R"({"items":[]})");
  fetch_my_items_worker(link, https.base(), kToken);
  EXPECT_EQ(https.count("/api/comunidade/eu"), 1u);
  EXPECT_TRUE(http.requests().empty());

  // And an HTTPS failure gives no connection, never a retry over HTTP.
  fetch_my_items_worker(link, fmt::format("https://127.0.0.1:{}", test::closed_port()), kToken);
  std::lock_guard lock(s().mu);
  EXPECT_EQ(s().account->error(), "Sem conexão com o servidor do Tamberlune.");
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(Community, ItemLookupsAndTheirFailures) {
  https.reply("/api/comunidade/5", 200, R"({"item":{"id":5,"name":"Cinco"}})");
  // A successful reply that lacks "item": no message results, and the entry for id 6 reads as
  // null.
  https.reply("/api/comunidade/6", 200, R"({"other":1})");
  https.reply("/api/comunidade/7", 404, R"({"ok":false,"message":"Cor não encontrada."})");
  refresh_item_worker(link, https.base(), 5);
  fetch_item_worker(link, https.base(), 6);
  {
    std::lock_guard lock(s().mu);
    EXPECT_EQ(s().items[5]["name"], "Cinco");
    EXPECT_TRUE(s().items[6].is_null());
    EXPECT_FALSE(s().message);
  }

  // fetch_item_worker fails without a toast, refresh_item_worker with one;
  // both leave the failure where the detail view can offer a retry.
  fetch_item_worker(link, https.base(), 7);
  {
    std::lock_guard lock(s().mu);
    EXPECT_FALSE(s().message);
    EXPECT_EQ(s().item_errors[7], "Cor não encontrada.");
    // Uses contains because indexing a map would insert the missing key and spoil later checks.
    EXPECT_FALSE(s().items.contains(7));
  }
  refresh_item_worker(link, https.base(), 7);
  EXPECT_EQ(message(), "Cor não encontrada.");
  https.reply("/api/comunidade/7", 200, R"({"item":{"id":7}})");
  // The retry succeeds, which both stores the item and clears the failure recorded for id 7.
  refresh_item_worker(link, https.base(), 7);
  std::lock_guard lock(s().mu);
  EXPECT_FALSE(s().item_errors.contains(7));
  EXPECT_EQ(s().items[7]["id"], 7);
}

TEST_F(Community, LegendsInfo) {
  // A failed info request stays quiet: no info, no message. The later success shows that the
  // failure does not block another try.
  https.reply("/api/comunidade/info", 500, "oops");
  fetch_community_info_worker(link, https.base());
  {
    std::lock_guard lock(s().mu);
    EXPECT_FALSE(s().info);
    EXPECT_FALSE(s().message);
  }
  https.reply("/api/comunidade/info", 200, R"({"legends":[{"id":3,"name":"Bödvar"}]})");
  fetch_community_info_worker(link, https.base());
  std::lock_guard lock(s().mu);
  ASSERT_TRUE(s().info);
  EXPECT_EQ((*s().info)["legends"][0]["name"], "Bödvar");
}

TEST_F(Community, Likes) {
  // One like or unlike, with the account reply cached beforehand and the liked list expected
  // afterwards.
  struct Case {
    const char* what;
    bool on;
    std::optional<std::string> account;  // JSON, or none for an error text
    std::string liked;                   // "liked" afterwards; "" when account is an error
    std::string message;
  };
  // Liking 5 with [5,7] gives [7,5]: the old entry is removed and the id appended, so it never
  // appears twice. Unliking with [5,7,"x",5] gives [7]: both fives go, and so does the entry that
  // is not a number. A missing list is created, and an account error is left as it is.
  const std::array<Case, 4> cases{{
      {"like", true, R"({"liked":[5,7]})", "[7,5]", "Curtida!"},
      {"unlike", false, R"({"liked":[5,7,"x",5]})", "[7]", "Curtida tirada."},
      {"no liked member yet", true, R"({"items":[]})", "[5]", "Curtida!"},
      {"account failed", true, std::nullopt, "", "Curtida!"},
  }};
  https.on_post("/api/comunidade/5/curtir", [](const httplib::Request& req, httplib::Response& res) {
    auto body = json::parse(req.body);
    // The answers 11 and 10 are far from the cached 3, so the test can tell the server's count
    // from a local plus or minus one.
    res.set_content(json{{"likes", body["on"].get<bool>() ? 11 : 10}}.dump(), "application/json");
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(s().mu);
      s().items[5] = json{{"id", 5}, {"likes", 3}};
      if (c.account) s().account = json::parse(*c.account);
      else s().account = Result<json>(std::unexpected(std::string("Sem conexão com o servidor do Tamberlune.")));
    }
    like_item_worker(link, https.base(), kToken, 5, c.on);
    std::lock_guard lock(s().mu);
    EXPECT_EQ(s().items[5]["likes"], c.on ? 11 : 10);
    EXPECT_EQ(s().message, c.message);
    if (c.account) { EXPECT_EQ((**s().account)["liked"], json::parse(c.liked)); }
    else EXPECT_FALSE(*s().account);
  }
  auto reqs = https.requests();
  ASSERT_FALSE(reqs.empty());
  // The first recorded request belongs to the "like" case, hence "on" is true.
  EXPECT_EQ(json::parse(reqs[0].body), json::parse(R"({"on":true})"));
  EXPECT_EQ(reqs[0].header("content-type"), "application/json");

  // A refusal only sets the message.
  https.on_post("/api/comunidade/5/curtir", [](const httplib::Request&, httplib::Response& res) {
    res.status = 403;
    res.set_content(R"({"ok":false,"message":"Entre na conta."})", "application/json");
  });
  {
    std::lock_guard lock(s().mu);
    // The last case left 11 here. Going back to 3 makes a change by the refused request visible.
    s().items[5]["likes"] = 3;
  }
  like_item_worker(link, https.base(), kToken, 5, true);
  std::lock_guard lock(s().mu);
  EXPECT_EQ(s().message, "Entre na conta.");
  EXPECT_EQ(s().items[5]["likes"], 3);
}

TEST_F(Community, Reports) {
  // Without a token: the hint, no thread, no request.
  start_item_report(page, env, 9, "OUTRO MOTIVO");
  EXPECT_EQ(message(), kNotLinkedHint);
  EXPECT_TRUE(all_requests().empty());

  struct Case {
    const char* what;
    int status;
    std::string reply;
    std::string message;
  };
  // The server's text wins when it is present and not empty; otherwise a success shows the default
  // thanks.
  const std::array<Case, 4> cases{{
      {"default thanks", 200, R"({"ok":true})", "Denúncia enviada. Obrigado!"},
      {"server's text", 200, R"({"message":"Recebida."})", "Recebida."},
      {"an empty text is no toast of its own", 200, R"({"message":""})", "Denúncia enviada. Obrigado!"},
      {"refusal", 429, R"({"ok":false,"message":"Calma aí."})", "Calma aí."},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The server's threads get copies: the cases go before the server does.
    https.on_post("/api/comunidade/9/denunciar",
                  [status = c.status, reply = c.reply](const httplib::Request&, httplib::Response& res) {
                    res.status = status;
                    res.set_content(reply, "application/json");
                  });
    report_item_worker(link, https.base(), kToken, 9, "NOME OFENSIVO");
    EXPECT_EQ(message(), c.message);
  }
  EXPECT_EQ(json::parse(https.requests().back().body), json::parse(R"({"reason":"NOME OFENSIVO"})"));
}

TEST_F(Community, DeletingRemovesFromTheCachedAccountEvenWhenRefused) {
  // Holds id 4 twice and the id 8 both as number and as string. Deleting 4 must remove both copies
  // and leave the two others alone, the string one included.
  const std::string account = R"({"items":[{"id":4},{"id":8},{"id":"8"},{"id":4}],"liked":[]})";
  struct Case {
    const char* what;
    int status;
    std::string reply;
    std::string message;
  };
  const std::array<Case, 2> cases{{
      {"refused", 403, R"({"ok":false,"message":"Não é tua."})", "Não é tua."},
      {"done", 200, R"({"ok":true})", "Cor apagada."},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    https.on_post("/api/comunidade/4/apagar",
                  [status = c.status, reply = c.reply](const httplib::Request&, httplib::Response& res) {
                    res.status = status;
                    res.set_content(reply, "application/json");
                  });
    {
      std::lock_guard lock(s().mu);
      // Seeded anew for each case, since the previous pass has already taken the items with id 4
      // out.
      s().account = json::parse(account);
    }
    delete_published_worker(link, https.base(), kToken, 4);
    // The item is named by the path alone, so the POST carries no body.
    EXPECT_TRUE(https.requests().back().body.empty());
    std::lock_guard lock(s().mu);
    EXPECT_EQ(s().message, c.message);
    EXPECT_EQ((**s().account)["items"], json::parse(R"([{"id":8},{"id":"8"}])"));
  }
}

// Downloads: a palette server item and its file.
class Downloads : public Community {
protected:
  // The name inside the palette file differs from the item's name on purpose: a stored palette
  // called "Aurora" proves that the item's name was used, not the file's.
  Downloads() {
    json item = {{"id", 42}, {"name", "Aurora"}, {"version", 3}, {"author", "Ana"}, {"legend", 0}};
    item_text = item.dump();
    palette_text = write_palette_json("outro nome", colours_of(0x102030));
    https.reply("/api/comunidade/42/paleta.json", 200, palette_text);
  }
  json item() const { return json::parse(item_text); }
  // Skips blank lines at the end, such as one left by a final newline, and gives an empty string
  // when nothing was logged.
  std::string log_tail() {
    auto lines = log_lines();
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines.empty() ? "" : lines.back();
  }
  std::string item_text, palette_text;
};

TEST_F(Downloads, WithoutATokenStoresLinksAndTellsWhere) {
  struct Case {
    const char* what;
    bool engine, game_running;
    std::string message;
  };
  const std::array<Case, 3> cases{{
      {"normal client", false, false,
       "\"Aurora\" baixada e ligada. Só aparece jogando com a ENGINE (JOGAR > Cliente: ENGINE); no cliente NORMAL as "
       "cores da Comunidade não aparecem."},
      {"engine, game open", true, true,
       "\"Aurora\" baixada e ligada. Feche e abra o jogo pra ela aparecer na seleção de legend."},
      {"engine", true, false, "\"Aurora\" baixada e ligada: está no fim da lista de cores da seleção de legend."},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard lock(s().mu);
      // The worker is called directly, so the test raises the busy flag itself in order to see it
      // lowered.
      s().download_busy = true;
    }
    download_palette_worker(link, {item(), https.base(), std::nullopt, storage.path(), c.engine, c.game_running});
    std::lock_guard lock(s().mu);
    EXPECT_EQ(s().message, c.message);
    EXPECT_FALSE(s().download_busy);
    EXPECT_TRUE(s().rescan_local);
    EXPECT_EQ(s().items[42]["name"], "Aurora");
  }
  // Downloaded again and again: one file, the server's name and metadata.
  auto list = list_local_palettes(storage.path());
  // Three downloads of item 42 leave one palette, because the local id is derived from the item's
  // id ("mod-42") and the later downloads overwrite it.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "mod-42");
  EXPECT_EQ(list[0].name, "Aurora");
  EXPECT_EQ(list[0].source, "baixada");
  EXPECT_EQ(list[0].version, 3);
  EXPECT_EQ(list[0].author, "Ana");
  EXPECT_EQ(list[0].colours, colours_of(0x102030));
  EXPECT_EQ(linked_palette_ids(storage.path()), std::vector<std::string>{"mod-42"});
  EXPECT_EQ(log_tail(), "comunidade: mod-42 baixada (v3) e ligada");
  EXPECT_FALSE(https.requests().back().has_header("Authorization"));

  // An own palette that already records item 42 does not count: only a downloaded one is overwritten.
  PaletteToSave own;
  own.id = "minha-1";
  own.mod = 42;
  ASSERT_TRUE(save_palette_file(storage.path(), own));
  download_palette_worker(link, {item(), https.base(), std::nullopt, storage.path(), true, false});
  // The own palette "minha-1" and the downloaded "mod-42" exist side by side.
  EXPECT_EQ(list_local_palettes(storage.path()).size(), 2u);
}

TEST_F(Downloads, WithATokenUsesTheServersItem) {
  // The palette travels as a string holding the file's text, next to an item that differs from the
  // one the caller passes in.
  const std::string reply =
      json{{"item", {{"id", 42}, {"name", "Nova"}, {"version", 4}, {"legend", 12}}}, {"palette", palette_text}}.dump();
  https.on_post("/api/comunidade/42/baixar", [reply](const httplib::Request&, httplib::Response& res) {
    res.set_content(reply, "application/json");
  });
  download_palette_worker(link, {item(), https.base(), std::string(kToken), storage.path(), true, false});
  EXPECT_EQ(message(), "\"Nova\" baixada e ligada: está no fim da lista de cores da seleção de legend.");
  auto list = list_local_palettes(storage.path());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Nova");
  EXPECT_EQ(list[0].version, 4);
  EXPECT_EQ(list[0].legend, 12);
  // The server's item replaces the caller's as a whole. It has no author, so "Ana" from the older
  // item must not survive.
  EXPECT_EQ(list[0].author, "");
  EXPECT_EQ(https.requests().back().header("Authorization"), fmt::format("Bearer {}", kToken));
  std::lock_guard lock(s().mu);
  EXPECT_EQ(s().items[42]["name"], "Nova");
}

TEST_F(Downloads, Failures) {
  // One failing download; arrange sets up the server just before the case runs.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::optional<std::string> token;
    json item;
    std::string message;  // a prefix of the message
  };
  const auto no_palette = [&] {
    https.on_post("/api/comunidade/42/baixar", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"item":{"id":42}})", "application/json");
    });
  };
  // 65537 is one byte over 64 KiB (65536). For the item without id, a valid palette is served
  // under id 0, so the failure comes from the missing id and not from a missing file.
  const std::array<Case, 5> cases{{
      {"reply without palette", no_palette, std::string(kToken), item(), "Não deu para baixar: Resposta sem paleta."},
      {"not a palette", [&] { https.reply("/api/comunidade/42/paleta.json", 200, "{}"); }, std::nullopt, item(),
       "Não deu para baixar: Formato desconhecido: use uma paleta do Velmora's Colormaker (.json ou .xml)."},
      {"longer than 64 KiB", [&] { https.reply_large("/api/comunidade/42/paleta.json", 65537, false); }, std::nullopt,
       item(), "Não deu para baixar: "},
      {"an error status", [&] { https.reply("/api/comunidade/42/paleta.json", 404, "nada"); }, std::nullopt, item(),
       "Não deu para baixar: "},
      {"item without id", [&] { https.reply("/api/comunidade/0/paleta.json", 200, palette_text); }, std::nullopt,
       json{{"name", "sem id"}}, "Não deu para baixar: Cor sem id."},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    {
      std::lock_guard lock(s().mu);
      s().download_busy = true;
      // Cleared for each case, so the check below proves that this very failure asked for the
      // rescan.
      s().rescan_local = false;
    }
    download_palette_worker(link, {c.item, https.base(), c.token, storage.path(), true, false});
    EXPECT_TRUE(message().starts_with(c.message)) << message();
    std::lock_guard lock(s().mu);
    EXPECT_FALSE(s().download_busy);
    EXPECT_TRUE(s().rescan_local);
  }
  // None of the five failures may leave a palette behind.
  EXPECT_TRUE(list_local_palettes(storage.path()).empty());
  // The last case has no id, which the log shows as mod-0.
  EXPECT_EQ(log_tail(), "comunidade: download mod-0 falhou: Cor sem id.");
}

TEST_F(Downloads, StoredButNotLinked) {
  // Links p0 to p19, which uses up the limit of 20. The download is then the 21st: it is stored,
  // but linking it is refused.
  for (int i = 0; i < 20; ++i) {
    PaletteToSave p;
    p.id = fmt::format("p{}", i);
    ASSERT_TRUE(save_palette_file(storage.path(), p));
    ASSERT_TRUE(set_palette_linked(storage.path(), *p.id, true));
  }
  download_palette_worker(link, {item(), https.base(), std::nullopt, storage.path(), true, false});
  EXPECT_EQ(message(), "Baixada, mas não ligada: Limite de 20 cores ligadas. Desligue alguma antes.");
  EXPECT_EQ(log_tail(), "comunidade: mod-42 baixada (v3), não ligou: Limite de 20 cores ligadas. Desligue alguma antes.");
  // The refused link does not undo the download.
  EXPECT_TRUE(fs::exists(storage / "comunidade/cores/mod-42.json"));
}

TEST_F(Downloads, FallsBackToHttpWithoutAToken) {
  // The HTTPS side does not answer: the tokenless GET switches the process to HTTP.
  test::use_local_bases(fmt::format("https://127.0.0.1:{}", test::closed_port()), http.base());
  // Starting from HTTPS makes the Http found at the end the result of this download.
  set_transport_choice_for_tests(TransportChoice::Https);
  http.reply("/api/comunidade/42/paleta.json", 200, palette_text);
  download_palette_worker(link, {item(), maker_https_base_url(), std::nullopt, storage.path(), true, false});
  EXPECT_TRUE(message().starts_with("\"Aurora\" baixada e ligada")) << message();
  EXPECT_EQ(transport_choice(), TransportChoice::Http);
  auto lines = log_lines();
  // Only the start of the line is compared, as the text in the brackets depends on the connection
  // error.
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) { return l.starts_with("rede: HTTPS falhou ("); }));
}

TEST_F(Downloads, OneAtATime) {
  // The delay of 300 ms keeps the first download running while the second start is attempted.
  https.reply_slow("/api/comunidade/42/paleta.json", std::chrono::milliseconds(300), 200, palette_text);
  start_palette_download(page, env, item(), false);
  start_palette_download(page, env, item(), false);  // while the first runs: nothing, not even a message
  EXPECT_EQ(message(), "<none>");
  // Waits for the first download to end, so that the request count below is final.
  ASSERT_TRUE(eventually(s(), [](CommunityShared& c) { return !c.download_busy; }));
  EXPECT_EQ(https.count("/api/comunidade/42/paleta.json"), 1u);
}

TEST_F(Community, Publishing) {
  PaletteToSave own;
  own.id = "minha-5";
  own.name = "Minha";
  ASSERT_TRUE(save_palette_file(storage.path(), own));
  // The body is posted exactly as given. The local id, name, colours and legend beside it serve to
  // update the palette on disk once the server accepts.
  PalettePublish job{https.base(), kToken, storage.path(), std::string("minha-5"), "Publicada", colours_of(7), 9,
                     json{{"name", "Publicada"}, {"tags", {"neon"}}}};
  https.on_post("/api/comunidade/publicar", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"id":77})", "application/json");
  });
  {
    std::lock_guard lock(s().mu);
    s().publish_busy = true;
  }
  publish_palette_worker(link, job);
  {
    std::lock_guard lock(s().mu);
    EXPECT_FALSE(s().publish_busy);
    EXPECT_EQ(s().message, "Enviada!");
    EXPECT_TRUE(s().rescan_local);
    EXPECT_TRUE(s().show_my_colours);
  }
  EXPECT_EQ(json::parse(https.requests().back().body), job.body);
  // Publishing rewrites the existing palette instead of adding one: the id and the source "criada"
  // stay, mod takes the server's id 77, and name and legend come from the job.
  auto list = list_local_palettes(storage.path());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "minha-5");
  EXPECT_EQ(list[0].mod, 77);
  EXPECT_EQ(list[0].legend, 9);
  EXPECT_EQ(list[0].name, "Publicada");
  EXPECT_EQ(list[0].source, "criada");

  https.on_post("/api/comunidade/publicar", [](const httplib::Request&, httplib::Response& res) {
    res.status = 400;
    res.set_content(R"({"ok":false,"message":"Nome já usado."})", "application/json");
  });
  {
    std::lock_guard lock(s().mu);
    s().publish_busy = true;
    // The success above left this true, so it is reset to show that a refusal does not switch the
    // view to the user's own colours.
    s().show_my_colours = false;
  }
  publish_palette_worker(link, job);
  std::lock_guard lock(s().mu);
  EXPECT_EQ(s().message, "Nome já usado.");
  EXPECT_FALSE(s().publish_busy);
  EXPECT_FALSE(s().show_my_colours);
}

TEST_F(Community, ImportingAChosenFile) {
  auto file = storage.write("fora/Tema.json", write_palette_json("Tema Azul", colours_of(3)));
  // Runs to completion on the calling thread, so the message can be read right away.
  import_chosen_palette(link, storage.path(), file);
  EXPECT_EQ(message(), "\"Tema Azul\" importada. Ligue em MINHAS CORES ou publique em PUBLICAR.");
  // The chosen file also lies below the storage folder, yet only the imported copy is listed.
  ASSERT_EQ(list_local_palettes(storage.path()).size(), 1u);
  import_chosen_palette(link, storage.path(), storage.write("fora/x.json", "[]"));
  EXPECT_EQ(message(),
            "Não importou: Formato desconhecido: use uma paleta do Velmora's Colormaker (.json ou .xml).");
  std::lock_guard lock(s().mu);
  EXPECT_TRUE(s().rescan_local);
  // Two imports, one of them failing, and at least two repaints: the failure must reach the screen
  // too.
  EXPECT_GE(repaints.load(), 2);
}

}  // namespace
}  // namespace tl
