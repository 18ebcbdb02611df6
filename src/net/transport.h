#pragma once
// The transport to the maker's server. The server answers over HTTPS on port
// 7443 and over plain HTTP on port 80; some networks block 7443, so the
// process decides once which one it uses (TransportChoice) and every request
// to the maker's server is routed through that decision.
//
// Which call to use:
// - get_with_http_fallback: GETs of signed or digest-checked documents (the
//   status document, the manifest and its signature, packs and every
//   download). A failure without an answer over HTTPS switches the process to
//   HTTP and retries once.
// - server_request: every other request to the maker's server, in particular
//   all requests of the community, effects, hours and report pages. It is the
//   one request helper those pages use; no page builds its own.
//   Security rule: a request that carries an "Authorization" header, or that
//   is sent with https_only (problem reports), goes only over HTTPS. With the
//   choice Http it still goes to the HTTPS base; an address that is not
//   https:// is refused before anything is sent; it never falls back. Its
//   failure is HttpFailure::NoAnswer, which callers turn into their own
//   "no connection" text.
#include <string>
#include <string_view>

#include "net/http.h"

namespace tl {

enum class TransportChoice { Unknown, Https, Http };

// Log lines of the transport.
inline constexpr const char* kLogProbeHttps = "rede: usando HTTPS (:7443)";
inline constexpr const char* kLogProbeHttp = "rede: HTTPS (:7443) não conecta; usando HTTP (:80)";
inline constexpr const char* kLogFallback = "rede: HTTPS falhou ({}); usando HTTP (:80)";

// The maker's HTTPS base, without a trailing slash: "https://" host ":7443".
std::string maker_https_base_url();

// The address to use for url: addresses of the maker's server are rewritten to
// the chosen base (the first call probes, under the transport lock, up to 6 s);
// any other address comes back unchanged without taking the lock. Any thread.
std::string route_server_url(std::string_view url);

// The current choice (read under the transport lock).
TransportChoice transport_choice();

// GET url through route_server_url with a fresh agent of `seconds`, reading the
// body with `reader`; over HTTPS, a failure without an answer logs kLogFallback,
// switches to Http and sends once more (that result is final). Any thread.
HttpResult get_with_http_fallback(std::string_view url, unsigned seconds, const BodyReader& reader);

// Sends req to the maker's server (or any address) without fall-back, by the
// security rule above: Authorization-bearing or https_only requests go only
// over HTTPS, others through route_server_url. Any thread.
HttpResult server_request(const HttpAgent& agent, HttpRequest req, const BodyReader& reader,
                          bool https_only = false);

// Test seam (tests only): replaces the maker's bases (host and ports) and puts
// the choice back to Unknown, or sets the choice. Call while no request runs.
void set_transport_bases_for_tests(std::string https_base, std::string http_base);
void set_transport_choice_for_tests(TransportChoice choice);

}  // namespace tl
