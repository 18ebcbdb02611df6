#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "core/unicode.h"
#include "engine/folders.h"
#include "net/net_fixture.h"
#include "report/report_data.h"
#include "report/sender.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ReportSender : public test::NetTest {
protected:
  ReportSender() {
    env.unset("USER").unset("USERNAME").unset("LOGNAME");
    set_transport_choice_for_tests(TransportChoice::Https);
  }

  std::string status() const { return https.url("/status.json"); }

  void answer(const std::string& path, int status_code, std::string body) {
    https.on_post(path, [status_code, body](const httplib::Request&, httplib::Response& res) {
      res.status = status_code;
      res.set_content(body, "application/json");
    });
  }

  static ReportData manual_report() {
    ReportData r;
    r.kind = "manual";
    r.launcher_version = "1.0.18";
    r.engine_version = "nenhuma";
    r.game_version = "?";
    r.os = "Windows 10 (build 19045, x86_64)";
    r.logs = {{"launcher", "linha 1\nlinha 2"}};
    return r;
  }
};

TEST_F(ReportSender, EveryOutcomeOfAnAnswer) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    ReportOutcome outcome;
  };
  const std::string big = R"({"ok":true,"id":1,"message":")" + std::string(70000, 'x') + R"("})";
  const std::array<Case, 13> cases{{
      {"accepted", 200, R"({"ok":true,"id":42,"message":""})", ReportAccepted{42, ""}},
      {"accepted with a message", 201, R"({"ok":true,"id":7,"message":"obrigado"})", ReportAccepted{7, "obrigado"}},
      {"accepted whatever the status", 500, R"({"ok":true,"id":3})", ReportAccepted{3, ""}},
      {"id missing", 200, R"({"ok":true})", ReportAccepted{0, ""}},
      {"id as text", 200, R"({"ok":true,"id":"42"})", ReportAccepted{0, ""}},
      {"id past the signed range", 200, R"({"ok":true,"id":9223372036854775808})", ReportAccepted{0, ""}},
      {"negative id", 200, R"({"ok":true,"id":-5,"message":7})", ReportAccepted{-5, ""}},
      {"refused with a message", 200, R"({"ok":false,"message":"Limite de relatórios."})",
       ReportRefused{"Limite de relatórios."}},
      {"too large", 413, "", ReportRefused{"Relatório grande demais."}},
      {"too large beats a message", 413, R"({"ok":false,"message":"x"})", ReportRefused{"Relatório grande demais."}},
      {"empty body", 500, "", ReportRefused{"O servidor recusou (500)."}},
      {"ok as text", 200, R"({"ok":"true","id":1})", ReportRefused{"O servidor recusou (200)."}},
      // A body past 64 KiB, or not UTF-8, counts as absent.
      {"body past the limit", 200, big, ReportRefused{"O servidor recusou (200)."}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer("/api/report", c.status, c.body);
    EXPECT_EQ(send_report(manual_report(), status(), std::nullopt), c.outcome);
  }
  answer("/api/report", 200, "{\"ok\":true,\"message\":\"\xff\"}");
  EXPECT_EQ(send_report(manual_report(), status(), std::nullopt), ReportOutcome(ReportRefused{"O servidor recusou (200)."}));
}

TEST_F(ReportSender, AcceptedReportDeletesTheCrashFile) {
  data.write("launcher-crash.txt", "1 launcher 1.0.18 travou: x\n");
  answer("/api/report", 400, R"({"ok":false,"message":"não"})");
  (void)send_report(manual_report(), status(), std::nullopt);
  EXPECT_TRUE(fs::exists(data / "launcher-crash.txt")) << "kept until a report is accepted";
  answer("/api/report", 200, R"({"ok":true,"id":1})");
  (void)send_report(manual_report(), status(), std::nullopt);
  EXPECT_FALSE(fs::exists(data / "launcher-crash.txt"));
}

TEST_F(ReportSender, NoAnswerIsNoConnection) {
  const ReportOutcome none = ReportRefused{"Sem conexão com o servidor do Tamberlune."};
  EXPECT_EQ(send_report(manual_report(), fmt::format("https://127.0.0.1:{}/status.json", test::closed_port()),
                        std::nullopt),
            none);

  // The whole request is bounded: a server that answers too late is no answer.
  test::cap_timeouts(300ms);
  https.on_post("/api/report", [&](const httplib::Request&, httplib::Response& res) {
    https.wait(5s);
    res.set_content(R"({"ok":true,"id":1})", "application/json");
  });
  EXPECT_EQ(send_report(manual_report(), status(), std::nullopt), none);
}

TEST_F(ReportSender, OnlyOverHttps) {
  answer("/api/report", 200, R"({"ok":true,"id":5})");
  http.on_post("/api/report", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true,"id":6})", "application/json");
  });
  // A plain-HTTP server set by the user is refused before anything is sent.
  EXPECT_EQ(send_report(manual_report(), fmt::format("http://localhost:{}/status.json", http.port()), "0123456789abcdef"),
            ReportOutcome(ReportRefused{"Sem conexão com o servidor do Tamberlune."}));
  // The maker's plain-HTTP base, even with the process on HTTP: sent over HTTPS.
  set_transport_choice_for_tests(TransportChoice::Http);
  EXPECT_EQ(send_report(manual_report(), http.url("/status.json"), "0123456789abcdef"),
            ReportOutcome(ReportAccepted{5, ""}));
  EXPECT_TRUE(http.requests().empty());
  EXPECT_EQ(https.count("/api/report"), 1u);
}

TEST_F(ReportSender, RequestOfEachKind) {
  answer("/api/report", 200, R"({"ok":true,"id":1})");
  answer("/api/telemetry", 200, R"({"ok":true,"id":2})");
  const std::string token = "0123456789abcdef0123";

  // Manual without error, account or palettes: the smallest manual body.
  ReportData manual = manual_report();
  // A token pasted into the description goes too.
  manual.description = "  o jogo fecha sozinho, veja C:\\Users\\Maria\\log.txt " + token + " \n";
  EXPECT_EQ(send_report(manual, status(), token), ReportOutcome(ReportAccepted{1, ""}));
  ASSERT_EQ(https.count("/api/report"), 1u);
  auto req = https.requests().back();
  EXPECT_EQ(req.header("Authorization"), "Bearer " + token);
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.header("User-Agent"), "tamberlune-launcher/1.0.18");
  EXPECT_EQ(req.body,
            R"j({"context":{},"cores":[],"cores_desligadas":0,)j"
            R"j("description":"o jogo fecha sozinho, veja ~\\log.txt [removido]",)j"
            R"j("engine_version":"nenhuma","game_version":"?","kind":"manual","launcher_version":"1.0.18",)j"
            R"j("logs":{"launcher":"linha 1\nlinha 2"},"os":"Windows 10 (build 19045, x86_64)"})j");

  // Manual with everything; no token, no header.
  manual.description = " \t\n";
  manual.error = "Falhou: x";
  manual.account = ReportAccount{77, "ana"};
  manual.cores = {nlohmann::json{{"key", "mod-3"}, {"on", true}}};
  manual.cores_desligadas = 2;
  (void)send_report(manual, status(), std::nullopt);
  req = https.requests().back();
  EXPECT_FALSE(req.has_header("Authorization"));
  auto body = nlohmann::json::parse(req.body);
  EXPECT_FALSE(body.contains("description")) << "a blank description is left out";
  EXPECT_EQ(body["error"], "Falhou: x");
  EXPECT_EQ(body["context"], (nlohmann::json{{"account", 77}}));
  EXPECT_EQ(body["cores"], nlohmann::json::parse(R"([{"key":"mod-3","on":true}])"));
  EXPECT_EQ(body["cores_desligadas"], 2);
  EXPECT_FALSE(body.contains("install_id"));

  // Automatic: the install id, no palettes or context, never the token.
  ReportData autom = manual_report();
  autom.kind = "auto";
  autom.install_id = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(send_report(autom, status(), token), ReportOutcome(ReportAccepted{2, ""}));
  ASSERT_EQ(https.count("/api/telemetry"), 1u);
  req = https.requests().back();
  EXPECT_FALSE(req.has_header("Authorization"));
  body = nlohmann::json::parse(req.body);
  EXPECT_EQ(body["install_id"], autom.install_id);
  EXPECT_EQ(body["kind"], "auto");
  for (const char* key : {"cores", "cores_desligadas", "context", "description", "error"}) EXPECT_FALSE(body.contains(key)) << key;
}

// Personal data in the forms real logs hold it (JSON lines, URLs, headers,
// network and account identifiers), planted in the files a report reads, in
// the error and in the description: the server receives none of it.
TEST_F(ReportSender, NoPlantedDataInAnyFormReachesTheServer) {
  answer("/api/report", 200, R"({"ok":true,"id":1})");
  answer("/api/telemetry", 200, R"({"ok":true,"id":2})");
  env.set("USERNAME", "Joana Silva").set("USERPROFILE", R"(C:\Users\Joana Silva)");
  const std::string token = "AABBCCDD00112233445566778899EEFF";
  data.write("engine/storage/comunidade/token.txt", token + "\n");
  data.write("launcher.log",
             "1741430000 {\"event\":\"start\",\"dir\":\"C:\\\\Users\\\\Joana Silva\\\\AppData\\\\Local\\\\tamberlune\"}\n"
             "1741430001 rede: GET /api?token=aabbccdd00112233445566778899eeff&p=C%3A%5CUsers%5CJoana%20Silva%5Cx\n"
             "1741430002 conta {\"token\": \"9f8e7d6c5b4a3210\", \"email\":\"joão.silva@exemplo.com.br\"}\n"
             "1741430003 Authorization: Basic am9hbmE6c2VuaGExMjM=\n"
             "1741430004 rede: fe80::1c2b:3aff:fe4d:5e6f%12 e 2001:db8::7, placa 00:1A:2B:3C:4D:5E\n"
             "1741430005 steam 76561198012345678 STEAM_0:1:12345678 [U:1:24691357]\n"
             "1741430006 registro HKEY_USERS\\S-1-5-21-1004336348-1177238915-682003330-1001\\Software\n"
             "1741430007 JOANA SILVA entrou; perfil em \\\\SERVIDOR\\Users$\\jsilva\\perfil\n"
             "1741430008 Cookie: sid=abc123def; tema=escuro\n"
             "1741430009 antigo C:\\Documents and Settings\\jsilva\\Desktop\n"
             "1741430010 pasta: C:\\Users\\Joana Silva\n");
  data.write("engine/logs/boot.txt", "engine em file:///C:/Users/Joana%20Silva/jogo, \"password\": \"hunter22\"\n");
  const std::vector<std::string> planted{
      "joana", "silva", "jsilva", "joão", "exemplo.com", "aabbccdd00112233", "9f8e7d6c5b4a3210", "am9hbmE6c2VuaGExMjM",
      "fe80", "1c2b", "2001:db8", "00:1a:2b", "76561198012345678", "12345678", "24691357", "1004336348", "servidor",
      "abc123def", "escuro", "hunter22", "documents and settings", "users$",
  };
  EngineFolders folders;
  folders.storage = data / "engine" / "storage";
  for (const char* kind : {"manual", "auto"}) {
    SCOPED_TRACE(kind);
    ReportData r = build_report(kind, folders, R"(falhou em "C:\Users\Joana Silva\jogo" (joana%40exemplo.com))");
    const bool manual = std::string_view(kind) == "manual";
    if (manual) r.description = "uso o pc da Joana Silva, senha: hunter22, token AABBCCDD00112233445566778899EEFF";
    (void)send_report(r, status(), manual ? std::optional<std::string>(token) : std::nullopt);
    auto body = nlohmann::json::parse(https.requests().back().body);
    ASSERT_TRUE(body["logs"].contains("launcher"));
    body.erase("install_id");  // random hexadecimal digits could spell a planted one
    // Both as sent (JSON-escaped) and as the server reads the strings.
    std::string seen = body.dump();
    for (const auto& [name, text] : body["logs"].items()) seen += "\n" + text.get<std::string>();
    for (const char* key : {"error", "description"})
      if (body.contains(key)) seen += "\n" + body[key].get<std::string>();
    seen = unicode_lower(seen);
    for (const auto& secret : planted) {
      SCOPED_TRACE(secret);
      EXPECT_EQ(seen.find(secret), std::string::npos) << seen;
    }
  }
}

}  // namespace
}  // namespace tl
