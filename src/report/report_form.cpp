/*
 * Keeps the form responsive by leaving the slow work to workers. The window thread owns the form;
 * workers touch only the prep and send records, which they share by pointer and lock with a mutex,
 * so they can outlive the form. Opening starts a worker that publishes the document first and the
 * account second. Each frame collects what has arrived and derives the view from it. Sending hands
 * a copy of the document to another worker, whose outcome returns through the send record. A
 * repaint request follows each publication.
 */
#include "report/report_form.h"

#include <fmt/format.h>

#include <limits>

#include "comunidade/palette.h"
#include "comunidade/store.h"
#include "core/folders.h"
#include "core/text.h"
#include "core/unicode.h"
#include "net/server_api.h"
#include "platform/env.h"
#include "platform/thread.h"
#include "report/scrub.h"

namespace tl {

namespace {

constexpr const char* kSentFollowUp =
    "Se quiser contar mais sobre o problema, chama o suporte do Tamberlune no Discord e passa o número **#{}**.";

// The description as the report sends it: valid UTF-8, trimmed.
std::string trimmed_description(std::string_view description) {
  // The length check and the preview both use this result, so a description of only blanks counts
  // as zero characters and previews as empty.
  std::string valid = text_from_bytes(description);
  return std::string(unicode_trim(valid));
}

std::string json_text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing or non-numeric value gives 0, and a fraction is cut, so 2.9 gives 2.
std::int64_t json_number(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  // Tested before is_number_integer, which is also true for unsigned values; 2^63 would otherwise
  // come out negative instead of 0.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    return v > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? 0 : std::int64_t(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::int64_t(it->get<double>());
}

// The account of a reply of /api/comunidade/eu: its "id" when that is an
// integer in the signed range, and its "name" when that is a text.
std::optional<ReportAccount> account_of(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto id = reply.find("id");
  if (id == reply.end()) return std::nullopt;
  ReportAccount account;
  if (id->is_number_unsigned()) {
    auto v = id->get<std::uint64_t>();
    // Unlike json_number, an id out of range means no account at all, not account 0.
    if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    account.id = std::int64_t(v);
  } else if (id->is_number_integer()) {
    account.id = id->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  account.name = json_text(reply, "name");
  return account;
}

// Covers what can change in the preview once the document is there: the typed text and the
// account. A ready report's key holds two separators, so it never equals the initial empty
// preview_of and the first preview gets built.
std::string preview_key(const ReportForm& form) {
  if (!form.report) return {};
  const auto& a = form.report->account;
  return fmt::format("{}\x1f{}\x1f{}", form.description, a ? a->id : -1, a ? a->name : "");
}

}  // namespace

ReportForm open_report_form(const Settings& settings, const EngineFolders& folders, std::string error, Repaint repaint) {
  ReportForm form;
  if (auto text = env_get("TAMBERLUNE_REPORT_TEXT"); text && is_valid_utf8(*text))
    form.description = cut_to_chars(*text, kReportDescriptionMax);
  // The lambda captures the shared record and its own copies, never the form or the settings,
  // because both may be gone while it runs.
  spawn_worker([prep = form.prep, folders, error = std::move(error), base = server_base_url(settings),
                repaint]() mutable { prepare_report_job(std::move(prep), std::move(folders), std::move(error), base, repaint); });
  return form;
}

void prepare_report_job(std::shared_ptr<ReportFormPrep> prep, EngineFolders folders, std::string error,
                        std::string base, Repaint repaint) {
  std::optional<std::string> token = read_account_token(folders.storage);
  ReportData report = build_report(kReportManual, folders, error);
  {
    std::lock_guard lock(prep->mu);
    prep->report = std::move(report);
    prep->token = token;
    // With no token there is no lookup to wait for, so the same lock that publishes the document
    // also ends the lookup.
    if (!token) prep->lookup_done = true;
  }
  repaint.request();
  if (!token) return;

  std::optional<ReportAccount> account;
  // The request runs outside the lock, since each frame takes prep->mu and would stall behind the
  // network. A failed call or an unusable reply leaves the account empty, but the lookup still
  // counts as done.
  if (auto reply = community_get_me(base, *token)) account = account_of(*reply);
  {
    std::lock_guard lock(prep->mu);
    prep->account = std::move(account);
    prep->lookup_done = true;
  }
  repaint.request();
}

ReportFormView report_form_frame(ReportForm& form, double gui_seconds) {
  // The workers' results, moved in once.
  {
    std::lock_guard lock(form.prep->mu);
    if (!form.report && form.prep->report) {
      form.report = std::move(form.prep->report);
      form.account_token = form.prep->token;
      // Moving from an optional leaves it engaged, so it is emptied explicitly.
      form.prep->report.reset();
    }
    // The account is stored inside the report, so the report has to be taken first; if both are
    // ready, one frame takes both.
    if (form.report && !form.account_known && form.prep->lookup_done) {
      form.report->account = std::move(form.prep->account);
      form.account_known = true;
    }
  }
  ReportSendState send;
  {
    // One copy under the lock keeps every decision below on the same state, even if the worker
    // finishes meanwhile.
    std::lock_guard lock(form.send->mu);
    send = form.send->state;
  }
  // Must come before the preview is built, which reads the description from the report.
  if (form.report) form.report->description = form.description;

  ReportFormView v;
  using Phase = ReportSendState::Phase;
  if (send.phase == Phase::Accepted) {
    v.sent = true;
    v.sent_text = report_sent_text(send.id, send.text);
    return v;
  }

  // Counts characters, not bytes: "não" is 3 although it takes 4 bytes, so it stays under the
  // minimum of 5.
  const std::size_t typed = code_point_count(trimmed_description(form.description));
  const bool long_enough = typed >= kReportDescriptionMin;
  v.sending = send.phase == Phase::Sending;
  v.can_cancel = !v.sending;
  // A running account lookup does not hold the button back, and a refused report can be sent
  // again.
  v.can_send = form.report && long_enough && !v.sending;
  if (send.phase == Phase::Sending) {
    v.status = kReportSending;
  } else if (send.phase == Phase::Refused) {
    v.status = fmt::format(fmt::runtime(kReportRefusedLine), send.text);
    v.status_refused = true;
  } else if (!form.report) {
    v.status = kReportPreparing;
  } else if (!form.report->account && form.account_token && !form.account_known) {
    v.status = kReportLookingUp;
  } else if (!long_enough) {
    v.status = kReportWriteMore;
  }
  // Requiring Idle makes this fire once: starting the send leaves that phase, and a refusal does
  // not return to it. Unlike the button, it waits for an account.
  v.auto_send = send.phase == Phase::Idle && form.report && form.report->account && long_enough &&
                gui_seconds > kReportAutoSendAfter && env_is_set("TAMBERLUNE_REPORT_SEND");

  if (form.report) {
    std::string key = preview_key(form);
    if (key != form.preview_of) {
      std::vector<std::string> extra_words;
      // The token is removed from the description if the user pasted it there.
      if (form.account_token) extra_words.push_back(*form.account_token);
      form.preview = report_preview_text(*form.report, extra_words);
      form.preview_of = std::move(key);
    }
  }
  v.preview = form.preview;
  return v;
}

void start_report_send(ReportForm& form, const Settings& settings, Repaint repaint) {
  if (!form.report) return;
  {
    std::lock_guard lock(form.send->mu);
    // Check and change share one lock, so a second call during a send does nothing. After a
    // refusal, the fresh state also clears the old reason.
    if (form.send->state.phase == ReportSendState::Phase::Sending) return;
    form.send->state = ReportSendState{ReportSendState::Phase::Sending};
  }
  ReportData copy = *form.report;
  // The text field may have changed since the last frame copied the description into the report.
  copy.description = form.description;
  spawn_worker([send = form.send, copy = std::move(copy), status = status_url(settings), token = form.account_token,
                repaint]() mutable { send_manual_report_job(std::move(send), std::move(copy), status, token, repaint); });
}

void send_manual_report_job(std::shared_ptr<ReportFormSend> send, ReportData report, std::string status,
                            std::optional<std::string> token, Repaint repaint) {
  ReportOutcome outcome = send_report(report, status, token);
  ReportSendState state;
  if (auto* ok = std::get_if<ReportAccepted>(&outcome)) {
    append_launcher_log(fmt::format(fmt::runtime(kLogManualSent), ok->id));
    state = {ReportSendState::Phase::Accepted, ok->id, ok->message};
  } else {
    // std::get throws if the outcome holds anything but a refusal here.
    state = {ReportSendState::Phase::Refused, 0, std::get<ReportRefused>(outcome).text};
  }
  {
    std::lock_guard lock(send->mu);
    send->state = std::move(state);
  }
  repaint.request();
}

// An unknown name is returned as the caller's own view, so the result must not outlive the
// argument.
std::string_view report_log_label(std::string_view name) {
  struct Label {
    std::string_view name, label;
  };
  static constexpr Label kLabels[] = {
      {"launcher", "Log do launcher"},
      {"engine", "Log do jogo (engine)"},
      {"console", "Console da engine"},
      {"engine-erro", "Log do jogo na última vez que fechou com erro"},
      {"console-erro", "Console da engine na última vez que fechou com erro"},
      {"engine-anterior", "Log do jogo da abertura anterior"},
      {"console-anterior", "Console da engine da abertura anterior"},
      {"controles", "Controles que o jogo viu"},
      {"crash", "Crash da engine"},
      {"bh-errors", "Erros da engine (bh-errors.txt)"},
      {"launcher-crash", "Crash do launcher"},
      {"comunidade", "Linhas da Comunidade"},
  };
  for (const auto& l : kLabels)
    if (l.name == name) return l.label;
  // Catches numbered or otherwise suffixed names such as "crash-2"; plain "crash" has already
  // matched in the table.
  if (name.starts_with("crash-")) return "Relatório de crash da engine";
  return name;
}

std::string report_preview_text(const ReportData& r, const std::vector<std::string>& extra_words) {
  std::string out;
  auto line = [&](std::string_view text) {
    out += text;
    out += '\n';
  };
  std::string description = trimmed_description(r.description);
  line(fmt::format("Descrição: {}", description.empty() ? "(escreva acima)" : scrub_personal_data(description, extra_words)));
  line(r.account ? fmt::format("Conta: #{} ({})", r.account->id, r.account->name)
                 : "Conta: launcher não ligado à conta (vai sem conta)");
  line(fmt::format("Launcher {}  ·  Engine {}  ·  Jogo {}", r.launcher_version, r.engine_version, r.game_version));
  line(fmt::format("Sistema: {}", r.os));
  if (!r.error.empty()) line(fmt::format("Erro: {}", r.error));
  line("");
  line(fmt::format("Cores da Comunidade ligadas ({}; desligadas: {}):", r.cores.size(), r.cores_desligadas));
  for (const auto& c : r.cores) {
    // Absent fields print as empty text or 0, so an incomplete entry still gets its row.
    std::string row = fmt::format("  {}  #{}  \"{}\" v{}  ·  arquivo: {}  ·  jogo: {}", json_text(c, "key"),
                                  json_number(c, "id"), json_text(c, "name"), json_number(c, "version"),
                                  json_text(c, "file"), json_text(c, "game"));
    if (std::string errors = json_text(c, "errors"); !errors.empty()) row += "  ·  ERROS: " + errors;
    line(row);
  }
  if (r.cores.empty()) line("  nenhuma");
  for (const auto& log : r.logs) {
    line("");
    line(fmt::format("--- {} ({} linhas) ---", report_log_label(log.name), split_lines(log.text).size()));
    line(log.text);
  }
  return out;
}

std::string report_sent_text(std::int64_t id, std::string_view message) {
  std::string text = fmt::format("**Relatório #{} enviado.** Valeu!", id);
  // Only whether the server sent a message matters here; its wording is not shown.
  if (!message.empty()) text += " A gente vai olhar.";
  return text + "\n\n" + fmt::format(fmt::runtime(kSentFollowUp), id);
}

std::string report_privacy_url() { return maker_https_base() + "/privacidade"; }

}  // namespace tl
