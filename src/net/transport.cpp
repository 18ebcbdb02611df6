#include "net/transport.h"

#include <fmt/format.h>

#include <mutex>

#include "core/folders.h"
#include "core/settings.h"

namespace tl {

namespace {

struct Bases {
  std::string https = std::string("https://") + kDefaultServerHost + ":7443";
  std::string http = std::string("http://") + kDefaultServerHost;
};

// Set only by the test seam, before any request runs.
Bases g_bases;

std::mutex g_mu;
TransportChoice g_choice = TransportChoice::Unknown;

constexpr unsigned kProbeSeconds = 6;

// The rest of url after one of the maker's bases, or nullopt for another
// address. A bare base matches only when nothing but a query or fragment
// follows it: "http://host" must not capture "http://host.example/" or
// "http://host:8080/".
std::optional<std::string_view> maker_rest(std::string_view url) {
  for (const std::string* base : {&g_bases.https, &g_bases.http}) {
    if (url.starts_with(*base) && url.size() > base->size() && url[base->size()] == '/')
      return url.substr(base->size() + 1);
  }
  for (const std::string* base : {&g_bases.https, &g_bases.http}) {
    if (!url.starts_with(*base)) continue;
    std::string_view rest = url.substr(base->size());
    if (rest.empty() || rest.front() == '?' || rest.front() == '#') return rest;
  }
  return std::nullopt;
}

std::string join(const std::string& base, std::string_view rest) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return base;
  return base + "/" + std::string(rest);
}

// Runs with g_mu held: the one request of the program made under a lock, so
// that concurrent first requests wait for its result.
void probe_locked() {
  HttpRequest req;
  req.url = g_bases.https + "/status.json";
  // Any answer will do; its body is not read.
  BodyReader reader;
  reader.sink = [](std::string_view, std::uint64_t) { return false; };
  HttpResult r = http_send(make_http_agent(kProbeSeconds), req, reader);
  if (r || r.error().kind != HttpFailure::NoAnswer) {
    g_choice = TransportChoice::Https;
    append_launcher_log(kLogProbeHttps);
  } else {
    g_choice = TransportChoice::Http;
    append_launcher_log(kLogProbeHttp);
  }
}

}  // namespace

std::string maker_https_base_url() { return g_bases.https; }

std::string route_server_url(std::string_view url) {
  auto rest = maker_rest(url);
  if (!rest) return std::string(url);
  TransportChoice choice;
  {
    std::lock_guard lock(g_mu);
    if (g_choice == TransportChoice::Unknown) probe_locked();
    choice = g_choice;
  }
  return join(choice == TransportChoice::Https ? g_bases.https : g_bases.http, *rest);
}

TransportChoice transport_choice() {
  std::lock_guard lock(g_mu);
  return g_choice;
}

HttpResult get_with_http_fallback(std::string_view url, unsigned seconds, const BodyReader& reader) {
  HttpRequest req;
  req.url = route_server_url(url);
  HttpResult r = http_send(make_http_agent(seconds), req, reader);
  if (r || r.error().kind != HttpFailure::NoAnswer || !req.url.starts_with(g_bases.https + "/")) return r;

  append_launcher_log(fmt::format(fmt::runtime(kLogFallback), r.error().description));
  {
    std::lock_guard lock(g_mu);
    g_choice = TransportChoice::Http;
  }
  req.url = route_server_url(url);
  return http_send(make_http_agent(seconds), req, reader);
}

HttpResult server_request(const HttpAgent& agent, HttpRequest req, const BodyReader& reader, bool https_only) {
  if (!https_only && !has_authorization(req)) {
    req.url = route_server_url(req.url);
    return http_send(agent, req, reader);
  }
  // Credentials and reports never travel in clear: the maker's server is
  // always asked over HTTPS, whatever the choice, and nothing else is sent.
  if (auto rest = maker_rest(req.url)) req.url = join(g_bases.https, *rest);
  if (!req.url.starts_with("https://"))
    return std::unexpected(HttpError{HttpFailure::NoAnswer, 0, false,
                                     fmt::format("{}: recusado, só por HTTPS", req.url)});
  SendOptions options;
  options.https_only = true;
  return http_send(agent, req, reader, options);
}

void set_transport_bases_for_tests(std::string https_base, std::string http_base) {
  g_bases.https = std::move(https_base);
  g_bases.http = std::move(http_base);
  set_transport_choice_for_tests(TransportChoice::Unknown);
}

void set_transport_choice_for_tests(TransportChoice choice) {
  std::lock_guard lock(g_mu);
  g_choice = choice;
}

}  // namespace tl
