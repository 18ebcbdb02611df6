/*
 * Drives the report form frame by frame and checks what it shows and allows. The frame tests fill
 * the form's two shared slots by hand, prep for the report and account and send for the state of
 * the sending, so no thread runs and each frame has one outcome. The ReportFormRoad tests open the
 * form with its workers, which read the data folder and talk to a local HTTPS server, and repeat
 * frames until a result shows. In both, report_form_frame moves the results into the form and
 * returns the view.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "net/net_fixture.h"
#include "report/report_form.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using Phase = ReportSendState::Phase;

ReportData sample_report() {
  ReportData r;
  r.kind = "manual";
  r.launcher_version = "1.0.18";
  r.engine_version = "1.4.2";
  r.game_version = "9.02";
  r.os = "Windows 11 23H2 (build 22631, x86_64)";
  return r;
}

// A form whose workers have delivered what the case says, without threads.
ReportForm prepared_form(std::optional<std::string> token, bool lookup_done,
                         std::optional<ReportAccount> account = std::nullopt) {
  // The form is not shared with a worker yet, so its slot is filled without taking prep->mu.
  ReportForm form;
  form.prep->report = sample_report();
  form.prep->token = std::move(token);
  form.prep->lookup_done = lookup_done;
  form.prep->account = std::move(account);
  return form;
}

void set_phase(ReportForm& form, Phase phase, std::string text = {}, std::int64_t id = 0) {
  std::lock_guard lock(form.send->mu);
  form.send->state = ReportSendState{phase, id, std::move(text)};
}

TEST(ReportFormText, PreviewOfEverything) {
  ReportData r = sample_report();
  r.description = "  minhas cores sumiram, veja C:\\Users\\Ana\\x  ";
  r.account = ReportAccount{77, "ana"};
  r.error = "Não deu pra abrir o jogo: código 3";
  // The second entry has no id, name or version, and the preview fills in #0, "" and v0. ERROS is
  // printed only where errors is not empty, so the first entry ends after the game text.
  r.cores = {nlohmann::json{{"key", "mod-3"}, {"id", 3}, {"name", "Azul"}, {"version", 2}, {"file", "ok"},
                            {"game", "registrada como cor 7"}, {"errors", ""}},
             nlohmann::json{{"key", "minha-1"}, {"file", "arquivo não existe"}, {"game", "jogo ainda não abriu com ela"},
                            {"errors", "comunidade: minha-1 not found"}}};
  r.cores_desligadas = 4;
  // One log for each way to title a section: a known name, the crash- prefix, and an unknown name
  // shown as it is. An empty text counts 0 lines and still gets its heading.
  r.logs = {{"launcher", "a\nb"}, {"crash-dump 1.txt", "c"}, {"outro", ""}};
  EXPECT_EQ(report_preview_text(r),
            "Descrição: minhas cores sumiram, veja ~\\x\n"
            "Conta: #77 (ana)\n"
            "Launcher 1.0.18  ·  Engine 1.4.2  ·  Jogo 9.02\n"
            "Sistema: Windows 11 23H2 (build 22631, x86_64)\n"
            "Erro: Não deu pra abrir o jogo: código 3\n"
            "\n"
            "Cores da Comunidade ligadas (2; desligadas: 4):\n"
            "  mod-3  #3  \"Azul\" v2  ·  arquivo: ok  ·  jogo: registrada como cor 7\n"
            "  minha-1  #0  \"\" v0  ·  arquivo: arquivo não existe  ·  jogo: jogo ainda não abriu com ela"
            "  ·  ERROS: comunidade: minha-1 not found\n"
            "\n"
            "--- Log do launcher (2 linhas) ---\n"
            "a\nb\n"
            "\n"
            "--- Relatório de crash da engine (1 linhas) ---\n"
            "c\n"
            "\n"
            "--- outro (0 linhas) ---\n"
            "\n");

  // Without an error the whole line is left out, not shown empty, and a description of white space
  // counts as none.
  ReportData bare = sample_report();
  bare.description = " \t\n ";
  EXPECT_EQ(report_preview_text(bare),
            "Descrição: (escreva acima)\n"
            "Conta: launcher não ligado à conta (vai sem conta)\n"
            "Launcher 1.0.18  ·  Engine 1.4.2  ·  Jogo 9.02\n"
            "Sistema: Windows 11 23H2 (build 22631, x86_64)\n"
            "\n"
            "Cores da Comunidade ligadas (0; desligadas: 0):\n"
            "  nenhuma\n");
}

TEST(ReportFormText, LabelsAndSentView) {
  struct Case {
    const char *name, *label;
  };
  // The prefix includes its dash: "crash" has a label of its own, "crash-" alone already matches,
  // and "crashes" falls through to its own name.
  const std::array<Case, 15> cases{{
      {"launcher", "Log do launcher"},
      {"engine", "Log do jogo (engine)"},
      {"console", "Console da engine"},
      {"engine-erro", "Log do jogo na última vez que fechou com erro"},
      {"console-erro", "Console da engine na última vez que fechou com erro"},
      {"engine-anterior", "Log do jogo da abertura anterior"},
      {"console-anterior", "Console da engine da abertura anterior"},
      {"controles", "Controles que o jogo viu"},
      {"crash", "Crash da engine"},
      {"crash-", "Relatório de crash da engine"},
      {"crash-hl-2025.txt", "Relatório de crash da engine"},
      {"bh-errors", "Erros da engine (bh-errors.txt)"},
      {"launcher-crash", "Crash do launcher"},
      {"comunidade", "Linhas da Comunidade"},
      {"crashes", "crashes"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(report_log_label(c.name), c.label);
  }
  const std::string follow_up =
      "\n\nSe quiser contar mais sobre o problema, chama o suporte do Tamberlune no Discord e passa o número **#12**.";
  EXPECT_EQ(report_sent_text(12, ""), "**Relatório #12 enviado.** Valeu!" + follow_up);
  EXPECT_EQ(report_sent_text(12, "ok"), "**Relatório #12 enviado.** Valeu! A gente vai olhar." + follow_up);
  EXPECT_TRUE(report_privacy_url().starts_with("https://"));
  EXPECT_TRUE(report_privacy_url().ends_with(":7443/privacidade"));
}

TEST(ReportFormFrame, StatusAndButtons) {
  test::EnvGuard env;
  // The first variable would turn on automatic sending, and a login name could be scrubbed from
  // the texts compared below.
  env.unset("TAMBERLUNE_REPORT_SEND").unset("USER").unset("USERNAME").unset("LOGNAME");
  struct Case {
    const char* name;
    bool prepared;
    std::optional<std::string> token;
    bool lookup_done;
    std::string description;
    Phase phase;
    const char* status;
    bool can_send, can_cancel;
  };
  const std::string tok = "0123456789abcdef";
  // Five characters are needed once the ends are trimmed, counted as characters, not bytes: "abçd"
  // is five bytes but still too short. A running lookup does not hold back sending, while a
  // running send blocks both buttons. After a refusal the reason is shown in place of the hint
  // about a short text, yet the text must still be long enough to send.
  const std::array<Case, 10> cases{{
      {"preparing", false, std::nullopt, false, "o jogo fecha", Phase::Idle, "Juntando os logs…", false, true},
      {"looking up", true, tok, false, "o jogo fecha", Phase::Idle, "Procurando tua conta…", true, true},
      {"no token, short", true, std::nullopt, true, "ab", Phase::Idle, "Escreva o que aconteceu pra poder enviar.",
       false, true},
      {"lookup failed, four characters", true, tok, true, "  abçd \n", Phase::Idle,
       "Escreva o que aconteceu pra poder enviar.", false, true},
      {"five characters", true, tok, true, "abçde", Phase::Idle, "", true, true},
      {"only white space", true, std::nullopt, true, " \t\n ", Phase::Idle,
       "Escreva o que aconteceu pra poder enviar.", false, true},
      {"sending", true, std::nullopt, true, "o jogo fecha", Phase::Sending, "Enviando…", false, false},
      {"refused", true, std::nullopt, true, "o jogo fecha", Phase::Refused, "Não foi: Relatório grande demais.", true,
       true},
      {"refused, then short", true, std::nullopt, true, "abc", Phase::Refused, "Não foi: Relatório grande demais.",
       false, true},
      {"sending, short", true, std::nullopt, true, "abc", Phase::Sending, "Enviando…", false, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportForm form = c.prepared ? prepared_form(c.token, c.lookup_done) : ReportForm{};
    form.description = c.description;
    set_phase(form, c.phase, "Relatório grande demais.");
    ReportFormView v = report_form_frame(form, 10.0);
    EXPECT_FALSE(v.sent);
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.status_refused, c.phase == Phase::Refused);
    EXPECT_EQ(v.can_send, c.can_send);
    EXPECT_EQ(v.can_cancel, c.can_cancel);
    EXPECT_EQ(v.sending, c.phase == Phase::Sending);
    EXPECT_FALSE(v.auto_send);
    EXPECT_EQ(v.preview.empty(), !c.prepared);
  }

  ReportForm form = prepared_form(std::nullopt, true);
  set_phase(form, Phase::Accepted, "", 12);
  ReportFormView v = report_form_frame(form, 1.0);
  EXPECT_TRUE(v.sent);
  EXPECT_EQ(v.sent_text, report_sent_text(12, ""));
}

TEST(ReportFormFrame, TheResultsMoveInOnceAndThePreviewFollows) {
  test::EnvGuard env;
  env.unset("TAMBERLUNE_REPORT_SEND").unset("USER").unset("USERNAME").unset("LOGNAME");
  ReportForm form = prepared_form("0123456789abcdef", false);
  form.description = "primeiro";
  // The first frame takes the report and the token while the lookup is still open; the account
  // follows on a later frame.
  ReportFormView v = report_form_frame(form, 0);
  ASSERT_TRUE(form.report);
  EXPECT_EQ(form.account_token, "0123456789abcdef");
  EXPECT_EQ(form.report->description, "primeiro");
  EXPECT_NE(v.preview.find("Descrição: primeiro\nConta: launcher não ligado"), std::string::npos);

  {
    // Plays the lookup worker's part: the account and lookup_done change under one lock, so a
    // frame cannot see one without the other.
    std::lock_guard lock(form.prep->mu);
    form.prep->account = ReportAccount{5, "bia"};
    form.prep->lookup_done = true;
  }
  form.description = "segundo";
  v = report_form_frame(form, 0);
  EXPECT_EQ(form.report->account, (ReportAccount{5, "bia"}));
  EXPECT_NE(v.preview.find("Descrição: segundo\nConta: #5 (bia)"), std::string::npos);
  // Taken: a later change of the slot no longer reaches the report.
  {
    std::lock_guard lock(form.prep->mu);
    form.prep->account = ReportAccount{6, "x"};
  }
  report_form_frame(form, 0);
  EXPECT_EQ(form.report->account->id, 5);
}

TEST(ReportFormFrame, AutomationSendsAfterThreeSeconds) {
  test::EnvGuard env;
  env.set("TAMBERLUNE_REPORT_SEND", "1");
  struct Case {
    const char* name;
    double seconds;
    bool account;
    const char* description;
    Phase phase;
    bool auto_send;
  };
  // Automatic sending needs everything at once: about three seconds gone (2.9 is too early), a
  // found account, a text long enough to send and a phase still Idle. The last keeps a refused
  // report from being sent again frame after frame.
  const std::array<Case, 5> cases{{
      {"due", 3.1, true, "relato de teste", Phase::Idle, true},
      {"too early", 2.9, true, "relato de teste", Phase::Idle, false},
      {"no account", 5, false, "relato de teste", Phase::Idle, false},
      {"too short", 5, true, "abc", Phase::Idle, false},
      {"already refused", 5, true, "relato de teste", Phase::Refused, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportForm form = prepared_form("0123456789abcdef", true,
                                    c.account ? std::optional(ReportAccount{1, "a"}) : std::nullopt);
    form.description = c.description;
    set_phase(form, c.phase);
    EXPECT_EQ(report_form_frame(form, c.seconds).auto_send, c.auto_send);
  }
}

// Runs the form with its workers against the local HTTPS server. The status address in the
// settings points at that server, and the account and report requests arrive there too. The
// transport is fixed to HTTPS to match, and the launcher log gets a line so that there is
// something to attach.
class ReportFormRoad : public test::NetTest {
protected:
  ReportFormRoad() {
    env.unset("USER").unset("USERNAME").unset("LOGNAME").unset("TAMBERLUNE_REPORT_TEXT");
    env.set("TAMBERLUNE_CONF", (data / "launcher.conf").string());
    set_transport_choice_for_tests(TransportChoice::Https);
    set_setting(settings, "status_url", https.url("/status.json"));
    folders.storage = data / "engine" / "storage";
    data.write("launcher.log", "1741430000 iniciado\n");
  }

  // Frames until the condition holds (the workers run meanwhile).
  ReportFormView frames_until(ReportForm& form, const std::function<bool(const ReportFormView&)>& done) {
    ReportFormView v;
    // 800 rounds of 10 ms give the workers at least eight seconds. On a timeout the test is marked
    // as failed but goes on with the last view.
    for (int i = 0; i < 800; ++i) {
      v = report_form_frame(form, 0);
      if (done(v)) return v;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the form never got there; status: " << v.status;
    return v;
  }

  Settings settings;
  EngineFolders folders;
  // Shared with the workers, which may ask for a frame after the test ends.
  std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);
  Repaint repaint{[n = repaints](std::chrono::milliseconds) { ++*n; }};
};

TEST_F(ReportFormRoad, LooksUpTheAccountAndSends) {
  // 24 characters, above the 16 that a token needs to be looked up. The line feed added in the
  // file must not reach the header checked below.
  const std::string token = "00112233445566778899aabb";
  data.write("engine/storage/comunidade/token.txt", token + "\n");
  env.set("TAMBERLUNE_REPORT_TEXT", "as cores não aparecem");
  https.reply("/api/comunidade/eu", 200, R"({"id":77,"name":"ana","x":1})");
  std::atomic<int> answers{0};
  https.on_post("/api/report", [&](const httplib::Request&, httplib::Response& res) {
    // The handler runs on a server thread, hence the atomic counter. The first post gets a 500
    // with an empty body; later ones are accepted as number 12.
    res.status = ++answers == 1 ? 500 : 200;
    res.set_content(answers == 1 ? "" : R"({"ok":true,"id":12,"message":"recebido"})", "application/json");
  });

  ReportForm form = open_report_form(settings, folders, "Erro: falhou", repaint);
  EXPECT_EQ(form.description, "as cores não aparecem");
  // account_known also turns true when no account was found, as WithoutAnAccount shows, so the
  // account itself is checked next.
  ReportFormView v = frames_until(form, [&](const ReportFormView&) { return form.account_known; });
  EXPECT_EQ(form.report->account, (ReportAccount{77, "ana"}));
  EXPECT_EQ(form.report->error, "Erro: falhou");
  EXPECT_EQ(v.status, "");
  EXPECT_TRUE(v.can_send);
  EXPECT_EQ(https.requests().front().header("Authorization"), "Bearer " + token);

  // Refused first: the reason shows and ENVIAR stays.
  start_report_send(form, settings, repaint);
  // The worker may already have its answer by this frame, so either state is right.
  v = report_form_frame(form, 0);
  EXPECT_TRUE(v.sending || v.status_refused);
  v = frames_until(form, [](const ReportFormView& f) { return f.status_refused; });
  // The empty body brings no message to show, so the status code is given.
  EXPECT_EQ(v.status, "Não foi: O servidor recusou (500).");
  EXPECT_TRUE(v.can_send);

  start_report_send(form, settings, repaint);
  v = frames_until(form, [](const ReportFormView& f) { return f.sent; });
  EXPECT_EQ(v.sent_text, report_sent_text(12, "recebido"));
  auto req = https.requests().back();
  EXPECT_EQ(req.path, "/api/report");
  EXPECT_EQ(req.header("Authorization"), "Bearer " + token);
  auto body = nlohmann::json::parse(req.body);
  // The account goes out as its number only, without the name that the preview shows.
  EXPECT_EQ(body["context"], (nlohmann::json{{"account", 77}}));
  EXPECT_EQ(body["description"], "as cores não aparecem");
  EXPECT_EQ(body["error"], "Erro: falhou");
  EXPECT_NE(log().find("relatório #12 enviado pelo REPORTAR PROBLEMA\n"), std::string::npos);
  // The four are the collected report, the account, the refusal and the acceptance.
  EXPECT_GE(repaints->load(), 4) << "each worker result asks for a frame";
}

TEST_F(ReportFormRoad, PrefillIsHeldToTheFieldsLimit) {
  std::string long_text;
  for (int i = 0; i < 2100; ++i) long_text += "ç";
  env.set("TAMBERLUNE_REPORT_TEXT", long_text);
  ReportForm form = open_report_form(settings, folders, "", repaint);
  // Each "ç" is two bytes, so the limit counts characters and the cut falls between them, not
  // inside one.
  EXPECT_EQ(form.description, long_text.substr(0, 2 * kReportDescriptionMax));
  env.unset("TAMBERLUNE_REPORT_TEXT");
  ReportForm empty = open_report_form(settings, folders, "", repaint);
  EXPECT_EQ(empty.description, "");
  // Lets the workers of both forms finish before the fixture takes the folder and the server away.
  for (ReportForm* f : {&form, &empty}) frames_until(*f, [&](const ReportFormView&) { return f->account_known; });
}

TEST_F(ReportFormRoad, WithoutAnAccount) {
  struct Case {
    const char* name;
    const char* token_file;  // nullptr: none
    int status;
    const char* reply;
  };
  // A token of 15 characters is too short to ask with; 16 is enough. 9223372036854775808 is 2^63,
  // one more than a signed 64-bit id can hold, and reads as no account instead of a wrapped
  // negative number.
  const std::array<Case, 4> cases{{
      {"no token", nullptr, 200, "{}"},
      {"short token", "0123456789abcde", 200, R"({"id":1})"},
      {"lookup refused", "0123456789abcdef", 401, R"({"ok":false,"message":"sessão expirada"})"},
      {"id past the signed range", "0123456789abcdef", 200, R"({"id":9223372036854775808,"name":"x"})"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this and the removal below, a case would inherit the requests and the token file of
    // the one before.
    https.clear_requests();
    std::filesystem::remove(data / "engine" / "storage" / "comunidade" / "token.txt");
    if (c.token_file) data.write("engine/storage/comunidade/token.txt", c.token_file);
    https.reply("/api/comunidade/eu", c.status, c.reply);
    ReportForm form = open_report_form(settings, folders, "", repaint);
    form.description = "o jogo fecha";
    bool looked_up = false;
    ReportFormView v = frames_until(form, [&](const ReportFormView& f) {
      // Remembers the status from any frame, as it may pass quickly. For the 16-character tokens
      // nothing is asserted about it, since the lookup can end before a frame shows it.
      looked_up = looked_up || f.status == "Procurando tua conta…";
      return form.account_known;
    });
    EXPECT_FALSE(form.report->account);
    EXPECT_EQ(v.status, "");
    if (!c.token_file || std::string_view(c.token_file).size() < 16) {
      EXPECT_FALSE(looked_up) << "nothing to look up";
      EXPECT_EQ(https.count("/api/comunidade/eu"), 0u);
    }
    EXPECT_NE(v.preview.find("Conta: launcher não ligado à conta (vai sem conta)"), std::string::npos);
  }
}

}  // namespace
}  // namespace tl
