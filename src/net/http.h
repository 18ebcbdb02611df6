#pragma once
// The HTTP client (libcurl): agents with an overall time limit, requests with
// checked headers, and bodies read under a byte cap that is enforced while the
// bytes arrive, not only from an announced Content-Length.
//
// Requests to the maker's server do not call http_send directly: they go
// through transport.h (routing, the HTTP fall-back, the HTTPS-only rule).
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tl {

struct HttpAgent {
  std::chrono::milliseconds timeout{0};  // connection, request, answer and body together
  std::string user_agent;
  bool status_is_failure = true;  // answers with status 400 to 599 become HttpFailure::Status
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;  // sent as is; POST without one sends an empty body
};

// Where the body goes while it is read.
struct BodyReader {
  std::uint64_t limit = 0;  // more bytes than this fail the read
  // When set, receives each block (at most 64 KiB) with the announced length
  // (0 when none) instead of collecting the body; returning false stops the
  // read (HttpFailure::Body with stopped set).
  std::function<bool(std::string_view block, std::uint64_t content_length)> sink;
};

struct HttpResponse {
  long status = 0;
  std::uint64_t content_length = 0;  // the announced length; 0 when missing or unusable
  std::string body;                  // empty when a sink took the body
};

enum class HttpFailure {
  NoAnswer,  // nothing came back: refused, time-out, TLS, name lookup, refused header
  Status,    // the agent fails on 400 to 599 and the answer had such a status
  Body,      // the answer came but its body could not be read whole within the limit
};

struct HttpError {
  HttpFailure kind = HttpFailure::NoAnswer;
  long status = 0;       // the answer's status for Status and Body, else 0
  bool stopped = false;  // Body: the sink stopped the read
  std::string description;  // the client's text; names the address, never a header value
};

using HttpResult = std::expected<HttpResponse, HttpError>;

// An agent with that overall limit, the launcher's user agent, failing on 400-599.
HttpAgent make_http_agent(unsigned seconds);
// Sets the agent's user agent to kUserAgent.
void apply_user_agent(HttpAgent& agent);
// A query value: unreserved characters as they are, every other byte as %XX.
std::string percent_encode(std::string_view text);
// Adds "content-type: application/json".
void add_json_content_type(HttpRequest& req);
// Adds "Authorization: {value}"; callers pass "Bearer " + token.
void add_authorization(HttpRequest& req, std::string_view value);
// True when the request carries an Authorization header (any letter case).
bool has_authorization(const HttpRequest& req);

// Options of one send that are not the agent's.
struct SendOptions {
  bool https_only = false;  // refuse any other scheme, also on redirects
};

// Sends one request and reads its answer; any thread. Only http and https are
// spoken; a refused header fails with NoAnswer before anything is sent.
HttpResult http_send(const HttpAgent& agent, const HttpRequest& req, const BodyReader& reader,
                     const SendOptions& options = {});

// The Content-Length rule: optional "+" then decimal digits, visible ASCII
// only; anything else gives 0.
std::uint64_t parse_content_length(std::string_view value);

// One header line as the transfer hands it over (line end included): a status
// line starts the length afresh, a Content-Length line sets it.
void read_header_line(std::string_view line, std::uint64_t& content_length);

// Test seam (tests only): a CA file to trust and a cap on every agent's time limit.
struct HttpTestOverrides {
  std::string ca_file;
  std::chrono::milliseconds timeout_cap{0};  // 0: no cap
};
void set_http_test_overrides(const HttpTestOverrides& o);

}  // namespace tl
