/*
 * Builds a problem report as JSON, posts it and turns whatever comes back into a ReportOutcome.
 * send_report drives the flow: it picks the path by report kind, has report_body build the
 * document with the token as a word to scrub, and gives the reply's status and body to
 * report_reply_outcome. Those two do no network work and keep no state. Transport failures end in
 * the same refused form as a server's refusal, so callers have one variant to inspect.
 */
#include "report/sender.h"

#include <fmt/format.h>

#include <limits>
#include <system_error>

#include "core/folders.h"
#include "core/json.h"
#include "core/text.h"
#include "core/unicode.h"
#include "net/server_api.h"
#include "net/transport.h"
#include "report/scrub.h"

namespace tl {

namespace {

// "id" of an accepted reply: 0 when missing, not an integer or past int64.
std::int64_t reply_id(const nlohmann::json& reply) {
  auto it = reply.find("id");
  if (it == reply.end()) return 0;
  // The unsigned test comes first because is_number_integer is true for unsigned values too, and
  // reading 2^63 as int64 would wrap to a negative id instead of giving 0.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    return v > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? 0 : std::int64_t(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 0;
}

}  // namespace

nlohmann::json report_body(const ReportData& data, const std::vector<std::string>& extra_words) {
  const bool manual = data.kind == kReportManual;
  nlohmann::json body = nlohmann::json::object();
  body["kind"] = data.kind;
  body["launcher_version"] = data.launcher_version;
  body["engine_version"] = data.engine_version;
  body["game_version"] = data.game_version;
  body["os"] = data.os;
  nlohmann::json logs = nlohmann::json::object();
  // Logs are keyed by name, so a second log with the same name replaces the first.
  for (const auto& log : data.logs) logs[log.name] = log.text;
  body["logs"] = std::move(logs);
  std::string description = text_from_bytes(data.description);
  // trimmed is a view into description, which must stay alive and unchanged until the scrubbed
  // copy is made. A description of blanks alone leaves the key out.
  std::string_view trimmed = unicode_trim(description);
  if (!trimmed.empty()) body["description"] = scrub_personal_data(trimmed, extra_words);
  if (!data.error.empty()) body["error"] = data.error;
  if (!manual) {
    body["install_id"] = data.install_id;
  } else {
    body["cores"] = nlohmann::json(data.cores);
    body["cores_desligadas"] = data.cores_desligadas;
    nlohmann::json context = nlohmann::json::object();
    if (data.account) context["account"] = data.account->id;
    body["context"] = std::move(context);
  }
  return body;
}

ReportOutcome report_reply_outcome(long status, std::string_view body) {
  nlohmann::json reply;
  if (is_valid_utf8(body)) reply = parse_json(body);
  std::string message;
  bool ok = false;
  if (reply.is_object()) {
    if (auto it = reply.find("message"); it != reply.end() && it->is_string()) message = it->get<std::string>();
    auto it = reply.find("ok");
    // Only a boolean true accepts: "ok": 1 or "ok": "true" counts as a refusal. The status plays
    // no part in acceptance.
    ok = it != reply.end() && it->is_boolean() && it->get<bool>();
  }
  if (ok) return ReportAccepted{reply_id(reply), std::move(message)};
  // The fixed text for 413 wins over a message in the reply. With 503 and no message the user
  // reads "O servidor recusou (503).".
  if (status == 413) return ReportRefused{kReportTooLarge};
  if (!message.empty()) return ReportRefused{std::move(message)};
  return ReportRefused{fmt::format(fmt::runtime(kReportRefusedStatus), status)};
}

ReportOutcome send_report(const ReportData& data, std::string_view status_url, const std::optional<std::string>& token) {
  const bool manual = data.kind == kReportManual;
  HttpRequest req;
  req.method = "POST";
  req.url = fmt::format("{}/{}", base_url_from_status_url(status_url), manual ? "api/report" : "api/telemetry");
  add_json_content_type(req);
  if (manual && token) add_authorization(req, "Bearer " + *token);
  std::vector<std::string> extra_words;
  // The token is scrubbed from automatic reports as well, though only manual ones carry it in the
  // header.
  if (token) extra_words.push_back(*token);
  // The replace handler puts U+FFFD where a log or other text holds invalid UTF-8; the default
  // handler would throw and the report would be lost.
  req.body = report_body(data, extra_words).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

  HttpAgent agent = make_http_agent(kReportSeconds);
  agent.status_is_failure = false;  // a refusal's body says why
  BodyReader reader;
  reader.limit = kReportReplyLimit;
  // Reports never travel in clear, whatever the process's transport choice.
  HttpResult answer = server_request(agent, std::move(req), reader, /*https_only=*/true);
  if (!answer && answer.error().kind == HttpFailure::NoAnswer) return ReportRefused{kNoConnection};

  // A body that can't be read whole within the limit counts as absent.
  const long status = answer ? answer->status : answer.error().status;
  ReportOutcome outcome = report_reply_outcome(status, answer ? std::string_view(answer->body) : std::string_view());
  if (std::holds_alternative<ReportAccepted>(outcome)) {
    // The error_code overload keeps a failed delete from throwing: the report has already been
    // accepted, so the outcome stands. After a refusal the file stays on disk.
    std::error_code ec;
    std::filesystem::remove(launcher_crash_path(), ec);
  }
  return outcome;
}

}  // namespace tl
