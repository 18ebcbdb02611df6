#include "horas/hours_worker.h"

#include <fmt/format.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/files.h"
#include "core/folders.h"
#include "core/json.h"
#include "horas/hours_json.h"
#include "net/http.h"
#include "net/transport.h"

namespace tl {

namespace {

constexpr std::uint64_t kHoursCacheFileMax = 4u * 1024u * 1024u;  // horas.json: a few hundred rows at most

using nlohmann::json;

// What one request gave: no answer, or a status with its body ("" when it
// was too long or could not be read).
struct Reply {
  bool answered = false;
  long status = 0;
  std::string body;
};

Reply send(HttpRequest req) {
  HttpAgent agent = make_http_agent(kHoursTimeoutSeconds);
  agent.status_is_failure = false;
  BodyReader reader;
  reader.limit = kHoursReplyLimit;
  HttpResult r = server_request(agent, std::move(req), reader);
  if (r) return {true, r->status, std::move(r->body)};
  if (r.error().kind == HttpFailure::NoAnswer) return {};
  return {true, r.error().status, ""};
}

enum class Answer { Record, NoService, Unauthorized, Failed };

// One reply read with `parse`: a record; no hours service (404 or 405, or a
// 200 that is not JSON or not a record); 401; or a failure (no answer, any
// other status).
template <class T, class Parse>
Answer read_reply(const Reply& r, Parse parse, std::optional<T>& record) {
  if (!r.answered) return Answer::Failed;
  if (r.status == 404 || r.status == 405) return Answer::NoService;
  if (r.status == 401) return Answer::Unauthorized;
  if (r.status != 200) return Answer::Failed;
  json doc = parse_json(r.body);
  record = doc.is_discarded() ? std::nullopt : parse(&doc);
  return record ? Answer::Record : Answer::NoService;
}

struct RunResult {
  std::optional<MyHours> me;
  std::optional<RankingPage> top;
  bool no_service = false, not_linked = false, error = false;
};

RunResult run_requests(const HoursRequest& request) {
  RunResult out;

  // Own hours: only with a token; without the service the ranking is not asked.
  if (!request.token) {
    out.not_linked = true;
  } else {
    HttpRequest req;
    req.url = fmt::format("{}/api/horas/eu", request.base);
    add_authorization(req, "Bearer " + *request.token);
    switch (read_reply(send(std::move(req)), parse_my_hours, out.me)) {
      case Answer::Record: break;
      case Answer::NoService: out.no_service = true; return out;
      case Answer::Unauthorized: out.not_linked = true; break;
      case Answer::Failed: out.error = true; break;
    }
  }

  // The ranking page, without authorization; it is public, so a 401 changes nothing.
  HttpRequest req;
  req.url = fmt::format("{}/api/horas?page={}&per={}", request.base, request.page, kRankingPerPage);
  switch (read_reply(send(std::move(req)), parse_ranking_page, out.top)) {
    case Answer::Record:
    case Answer::Unauthorized: break;
    case Answer::NoService: out.no_service = true; break;
    case Answer::Failed: out.error = true; break;
  }
  return out;
}

// Writes horas.json through horas.json.tmp; a failure leaves the old file.
void write_cache(const HoursData& d) {
  const std::filesystem::path path = hours_cache_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::path tmp = path;
  tmp.replace_extension("json.tmp");
  (void)write_file_atomic(path, hours_cache_text(d.me, d.top), tmp);
}

}  // namespace

std::filesystem::path hours_cache_path() { return data_dir() / "horas.json"; }

void play_hours_worker(const HoursRequest& request, const HoursRef& hours, const Repaint& repaint) {
  RunResult run = run_requests(request);
  {
    std::lock_guard lock(hours->mutex);
    HoursData& d = hours->data;
    d.no_service = run.no_service;
    d.not_linked = run.not_linked;
    d.error = run.error;
    if (run.me) d.me = std::move(run.me);
    if (run.top && run.top->page == d.requested_page) d.top = std::move(run.top);
    // Held while writing: two runs never write the file at once, and the
    // file always holds what the state holds.
    if (!d.no_service && !d.error) write_cache(d);
  }
  repaint.request();
}

void load_hours_cache_into(HoursShared& hours) {
  HoursCache c;
  if (auto text = read_file(hours_cache_path(), kHoursCacheFileMax)) c = read_hours_cache_text(*text);
  std::lock_guard lock(hours.mutex);
  hours.data.me = std::move(c.me);
  hours.data.top = std::move(c.top);
}

}  // namespace tl
