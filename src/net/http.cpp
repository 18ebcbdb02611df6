/*
 * Sends one HTTP request through a curl easy handle made for that call and turns the outcome into
 * a response or a typed error. http_send checks the headers, sets the options and runs the
 * transfer. Meanwhile curl calls on_header, which tracks the announced length, and on_body, which
 * applies the status and size rules before a block goes to the sink or into the response. Both
 * work on a Transfer that lives on http_send's stack. Its flags are read before curl's own result
 * code, because curl reports a refused block merely as a write error.
 */
#include "net/http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "core/fatal.h"
#include "core/settings.h"
#include "core/version.h"

namespace tl {

namespace {

// The player's words for what went wrong on the way: curl's own texts are
// English, and a player reads these in a toast.
std::string network_error_text(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "não achei o servidor (sem internet?)";
    case CURLE_COULDNT_CONNECT: return "o servidor recusou a conexão";
    case CURLE_OPERATION_TIMEDOUT: return "o servidor demorou demais para responder";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return "a conexão segura com o servidor falhou";
    case CURLE_GOT_NOTHING: return "o servidor fechou a conexão sem responder";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return "a conexão caiu no meio";
    case CURLE_WRITE_ERROR: return "não deu pra guardar o que chegou";
    case CURLE_TOO_MANY_REDIRECTS: return "o servidor redirecionou vezes demais";
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return "endereço inválido";
    default: return fmt::format("falha de rede (código {} do curl)", int(rc));
  }
}

// http_send reads this without a lock, so it has to be set before other threads start sending.
HttpTestOverrides g_overrides;

void global_init_once() {
  static std::once_flag once;
  // Several threads may send their first request at the same moment; call_once makes the others
  // wait until curl's process-wide set-up is complete.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fatal("curl_global_init failed");
  });
}

// Folds only A to Z, so the result does not depend on the locale; texts of different lengths are
// unequal.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return low(x) == low(y);
  });
}

// RFC 9110 token characters.
bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// A value with a line break or NUL would smuggle a second header (or request).
bool valid_header_value(std::string_view value) {
  for (unsigned char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The state that one transfer shares with curl's callbacks. The pointers are borrowed from
// http_send and must stay valid until curl_easy_perform returns. Of the flags, checked_head keeps
// accept_head to one run, and the other three tell why on_body ended the transfer.
struct Transfer {
  const HttpAgent* agent = nullptr;
  const BodyReader* reader = nullptr;
  CURL* curl = nullptr;
  HttpResponse response;
  std::uint64_t received = 0;
  bool checked_head = false;
  bool status_failed = false;
  bool too_large = false;
  bool stopped = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  read_header_line(line, t->response.content_length);
  // Any count other than the full length would make curl abort the transfer.
  return line.size();
}

// Decides once, when the head is complete, whether the body may be read at all.
bool accept_head(Transfer* t) {
  t->checked_head = true;
  long code = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  t->response.status = code;
  if (t->agent->status_is_failure && code >= 400 && code <= 599) {
    t->status_failed = true;
    return false;
  }
  // A missing length is 0 and passes here, so the running count in on_body still has to enforce
  // the cap. A length equal to the limit is accepted.
  if (t->response.content_length > t->reader->limit) {
    t->too_large = true;
    return false;
  }
  return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!t->checked_head && !accept_head(t)) return 0;
  // received never exceeds the limit, so this subtraction cannot wrap, while adding n to received
  // could. With a limit of 100 and 90 bytes received, a block of 10 passes and one of 11 is
  // refused whole: none of it reaches the sink or the body.
  if (n > t->reader->limit - t->received) {
    t->too_large = true;
    return 0;
  }
  t->received += n;
  if (t->reader->sink) {
    if (!t->reader->sink(std::string_view(data, n), t->response.content_length)) {
      t->stopped = true;
      return 0;
    }
  } else {
    t->response.body.append(data, n);
  }
  return n;
}

// Owns the easy handle and its header list for one send. curl stores only the pointer to the list,
// so both must live until the transfer is over. A copy would free them twice.
struct CurlHandle {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
  }
  void add(const std::string& line) {
    // The result is null on failure, so it is checked before it replaces the head of the list.
    curl_slist* next = curl_slist_append(headers, line.c_str());
    if (!next) fatal("curl_slist_append: out of memory");
    headers = next;
  }
};

HttpError error(HttpFailure kind, long status, std::string description) {
  return HttpError{kind, status, false, std::move(description)};
}

}  // namespace

HttpAgent make_http_agent(unsigned seconds) {
  HttpAgent a;
  a.timeout = std::chrono::seconds(seconds);
  apply_user_agent(a);
  return a;
}

void apply_user_agent(HttpAgent& agent) { agent.user_agent = kUserAgent; }

std::string percent_encode(std::string_view text) {
  std::string out;
  // The unsigned type keeps bytes above 0x7F from turning negative, so each gives exactly two hex
  // digits: "é" in UTF-8 becomes "%C3%A9" and a space "%20".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out += char(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

void add_json_content_type(HttpRequest& req) { req.headers.emplace_back("content-type", "application/json"); }

// Appends without looking for an earlier one: a second call leaves two Authorization headers in
// the request.
void add_authorization(HttpRequest& req, std::string_view value) {
  req.headers.emplace_back("Authorization", std::string(value));
}

bool has_authorization(const HttpRequest& req) {
  return std::ranges::any_of(req.headers, [](const auto& h) { return ascii_iequal(h.first, "authorization"); });
}

std::uint64_t parse_content_length(std::string_view value) {
  for (unsigned char c : value)
    if (!(c == '\t' || (c >= 0x20 && c < 0x7F))) return 0;
  return parse_plain_unsigned(trim_ows(value)).value_or(0);
}

void read_header_line(std::string_view line, std::uint64_t& content_length) {
  // A new status line (a redirect or an interim answer came before): start over.
  if (line.starts_with("HTTP/")) {
    content_length = 0;
    return;
  }
  size_t colon = line.find(':');
  // The line still ends in CR LF, which parse_content_length rejects, so the value is trimmed
  // first: "Content-Length: 42" with its line end gives 42.
  if (colon != std::string_view::npos && ascii_iequal(line.substr(0, colon), "content-length"))
    content_length = parse_content_length(trim_ows(line.substr(colon + 1)));
}

void set_http_test_overrides(const HttpTestOverrides& o) { g_overrides = o; }

HttpResult http_send(const HttpAgent& agent, const HttpRequest& req, const BodyReader& reader,
                     const SendOptions& options) {
  global_init_once();

  for (const auto& [name, value] : req.headers) {
    if (!valid_header_name(name) || !valid_header_value(value))
      return std::unexpected(error(HttpFailure::NoAnswer, 0, fmt::format("{}: cabeçalho recusado ({})", req.url, name)));
  }

  CurlHandle c;
  if (!c.h) return std::unexpected(error(HttpFailure::NoAnswer, 0, fmt::format("{}: curl_easy_init falhou", req.url)));
  Transfer t;
  t.agent = &agent;
  t.reader = &reader;
  t.curl = c.h;

  auto timeout = agent.timeout;
  // The cap can only shorten the agent's limit, never extend it.
  if (g_overrides.timeout_cap.count() > 0) timeout = std::min(timeout, g_overrides.timeout_cap);
  // 0 would mean "no limit" to curl.
  long timeout_ms = std::max<long>(1, long(timeout.count()));
  const char* protocols = options.https_only ? "https" : "http,https";

  curl_easy_setopt(c.h, CURLOPT_URL, req.url.c_str());
  // Without this, curl may use signals to time out a name lookup, which is unsuitable for a
  // process with several threads.
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c.h, CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
  curl_easy_setopt(c.h, CURLOPT_USERAGENT, agent.user_agent.c_str());
  curl_easy_setopt(c.h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c.h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c.h, CURLOPT_BUFFERSIZE, 64L * 1024L);
  if (!g_overrides.ca_file.empty()) curl_easy_setopt(c.h, CURLOPT_CAINFO, g_overrides.ca_file.c_str());

  if (req.method == "GET") {
    curl_easy_setopt(c.h, CURLOPT_HTTPGET, 1L);
  } else {
    // For other verbs curl only swaps the word on the request line. A PUT with a body is set up as
    // a POST below and goes out as "PUT"; a DELETE without one is built like a GET.
    if (req.method != "POST") curl_easy_setopt(c.h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    if (req.body || req.method == "POST") {
      const std::string empty;
      const std::string& body = req.body ? *req.body : empty;
      // The size must be set before the copy: curl then copies exactly that many bytes, where it
      // would otherwise stop at the first NUL. Copying is needed because empty ends with this
      // block, before the transfer runs.
      curl_easy_setopt(c.h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
      curl_easy_setopt(c.h, CURLOPT_COPYPOSTFIELDS, body.c_str());
    }
  }
  bool has_type = false;
  for (const auto& [name, value] : req.headers) {
    has_type = has_type || ascii_iequal(name, "content-type");
    // "Name;" is curl's way to send a header with an empty value.
    c.add(value.empty() ? name + ";" : name + ": " + value);
  }
  // curl would otherwise add a form content type and "Expect: 100-continue".
  if (!has_type) c.add("Content-Type:");
  // A name with a colon and no value removes curl's own header, unlike the semicolon form above,
  // which sends an empty one.
  c.add("Expect:");
  curl_easy_setopt(c.h, CURLOPT_HTTPHEADER, c.headers);

  CURLcode rc = curl_easy_perform(c.h);
  long code = 0;
  curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &code);
  t.response.status = code;
  // Worked out for CURLE_OK too; no branch that handles a successful transfer uses the text.
  std::string why = network_error_text(rc);

  // Two ways lead here. A 404 with a body is refused by accept_head, so rc is a write error and
  // status_failed is set. A 404 with an empty body never reaches on_body, so rc is CURLE_OK and
  // the code has to be tested again.
  if (t.status_failed || (rc == CURLE_OK && agent.status_is_failure && code >= 400 && code <= 599))
    return std::unexpected(error(HttpFailure::Status, code, fmt::format("{}: status HTTP {}", req.url, code)));
  if (t.too_large)
    return std::unexpected(error(HttpFailure::Body, code,
                                 fmt::format("{}: resposta maior que {} bytes", req.url, reader.limit)));
  if (t.stopped) {
    HttpError e = error(HttpFailure::Body, code, fmt::format("{}: leitura interrompida", req.url));
    e.stopped = true;
    return std::unexpected(std::move(e));
  }
  if (rc != CURLE_OK) {
    // A code of 0 means that no status line arrived. A time-out in the middle of a 200 answer's
    // body is therefore a Body failure with status 200, not NoAnswer.
    if (code == 0) return std::unexpected(error(HttpFailure::NoAnswer, 0, fmt::format("{}: {}", req.url, why)));
    return std::unexpected(
        error(HttpFailure::Body, code, fmt::format("{}: leitura da resposta falhou: {}", req.url, why)));
  }
  return std::move(t.response);
}

}  // namespace tl
