/*
 * Checks how the transport picks HTTPS or HTTP for the maker's server and keeps to that choice.
 * The first maker address to be routed triggers one probe of /status.json on the HTTPS side; the
 * result is shared by later calls and logged once. A request that gets no answer over HTTPS
 * switches the choice to HTTP and is retried there, but requests with a token or a report stay on
 * HTTPS whatever the choice. The tests follow this through the choice, the request counts of both
 * servers and the log lines.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "net/transport.h"
#include "net_fixture.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using test::LocalServer;
using test::NetTest;
using test::RawServer;

BodyReader upto(std::uint64_t limit) {
  BodyReader r;
  r.limit = limit;
  return r;
}

class Transport : public NetTest {};

TEST_F(Transport, ProbeChoosesHttpsOnAnyAnswerAndRoutesMakerAddresses) {
  // Even a 404 proves that HTTPS works, so the probe accepts it.
  https.reply("/status.json", 404, "no");
  const std::string hb = https.base(), pb = http.base();
  struct Case {
    std::string in, out;
  };
  // A maker address is moved to the chosen base whichever of the two it starts with. Matching the
  // leading text is not enough: with a base ending in ":8080", adding "0/x" gives port 80800,
  // which is another address and stays as it is. A bare base loses its slash, and a query without
  // a path gains one.
  const std::array<Case, 7> cases{{
      {"http://192.0.2.7/mirror/file.bin", "http://192.0.2.7/mirror/file.bin"},  // another host
      {hb, hb},                                                                   // bare base: no slash
      {hb + "/", hb},
      {hb + "///status.json", hb + "/status.json"},  // several slashes keep one
      {pb + "/updates/x.json", hb + "/updates/x.json"},
      {pb + "0/x", pb + "0/x"},                      // a longer port is another address
      {hb + "?q=1", hb + "/?q=1"},
  }};
  // Another host first: the probe must not run for it.
  EXPECT_EQ(route_server_url(cases[0].in), cases[0].out);
  EXPECT_EQ(transport_choice(), TransportChoice::Unknown);
  EXPECT_EQ(https.count("/status.json"), 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(route_server_url(c.in), c.out);
  }
  EXPECT_EQ(transport_choice(), TransportChoice::Https);
  // Many addresses were routed by now, yet the probe ran once.
  EXPECT_EQ(https.count("/status.json"), 1u);
  EXPECT_EQ(log_lines(), std::vector<std::string>{kLogProbeHttps});
  EXPECT_EQ(https.requests()[0].header("User-Agent"), "tamberlune-launcher/1.0.18");
}

TEST_F(Transport, ProbeChoosesHttpWhenHttpsIsClosedOrSilent) {
  RawServer silent(RawServer::Mode::Silent);
  RawServer garbage(RawServer::Mode::Bytes, "SSH-2.0-nope\r\n");
  const std::array<std::string, 3> https_bases{
      fmt::format("https://127.0.0.1:{}", test::closed_port()),
      fmt::format("https://127.0.0.1:{}", silent.port()),  // times out
      fmt::format("https://127.0.0.1:{}", garbage.port()),  // TLS fails
  };
  test::cap_timeouts(300ms);
  for (const auto& base : https_bases) {
    SCOPED_TRACE(base);
    // New bases also make the choice open again, so each round probes afresh instead of keeping
    // the Http left by the round before.
    test::use_local_bases(base, http.base());
    // Removes the earlier rounds' lines, so the log holds this round's alone.
    std::filesystem::remove(data / "launcher.log");
    EXPECT_EQ(route_server_url(base + "/updates/launcher/stable/manifest.json"),
              http.base() + "/updates/launcher/stable/manifest.json");
    EXPECT_EQ(transport_choice(), TransportChoice::Http);
    EXPECT_EQ(log_lines(), std::vector<std::string>{kLogProbeHttp});
  }
  // The silent server saw a single connection: a probe that times out is not repeated.
  EXPECT_EQ(silent.accepted(), 1u);
}

TEST_F(Transport, ConcurrentFirstCallersShareOneProbe) {
  // The delay keeps the probe running long enough for the other threads to arrive while the choice
  // is still open.
  https.reply_slow("/status.json", 300ms, 200, "{}");
  std::vector<std::string> routed(8);
  std::vector<std::thread> threads;
  // The vector has its full size beforehand and each thread writes its own element, so no lock is
  // needed. The index is captured by value because the loop goes on changing it.
  for (size_t i = 0; i < routed.size(); ++i)
    threads.emplace_back([&, i] { routed[i] = route_server_url(http.url("/status.json")); });
  for (auto& t : threads) t.join();
  for (const auto& r : routed) EXPECT_EQ(r, https.url("/status.json"));
  EXPECT_EQ(https.count("/status.json"), 1u);
  EXPECT_EQ(log_lines(), std::vector<std::string>{kLogProbeHttps});
}

TEST_F(Transport, FallbackRetriesOnceOverHttpAfterNoAnswer) {
  https.reply("/status.json", 200, "{}");
  // Settles the choice on HTTPS before the time-outs are shortened, and writes the first of the
  // two log lines counted below.
  ASSERT_EQ(route_server_url(https.base()), https.base());
  test::cap_timeouts(300ms);
  https.reply_slow("/packs/a.tlp", 2s, 200, "late");
  http.reply_slow("/packs/a.tlp", 2s, 200, "late");

  HttpResult r = get_with_http_fallback(https.url("/packs/a.tlp"), 60, upto(100));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::NoAnswer);
  EXPECT_EQ(transport_choice(), TransportChoice::Http);
  // One attempt on each side: the retry's own time-out does not start another round.
  EXPECT_EQ(https.count("/packs/a.tlp"), 1u);
  EXPECT_EQ(http.count("/packs/a.tlp"), 1u);
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("rede: HTTPS falhou (" + https.url("/packs/a.tlp"))) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("); usando HTTP (:80)")) << lines[1];

  // Now on HTTP: the next request goes there directly, without a second line.
  http.reply("/packs/a.tlp", 200, "body");
  // The caller still passes the HTTPS address; routing sends it to HTTP, so the HTTPS count stays
  // at 1.
  r = get_with_http_fallback(https.url("/packs/a.tlp"), 60, upto(100));
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(r->body, "body");
  EXPECT_EQ(https.count("/packs/a.tlp"), 1u);
  EXPECT_EQ(log_lines().size(), 2u);
}

TEST_F(Transport, NoFallbackForStatusFailuresOrOtherHosts) {
  // Needed for the probe, which the first request below sets off.
  https.reply("/status.json", 200, "{}");
  https.reply("/packs/a.tlp", 500, "boom");
  HttpResult r = get_with_http_fallback(https.url("/packs/a.tlp"), 60, upto(100));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::Status);
  EXPECT_EQ(r.error().status, 500);
  EXPECT_EQ(transport_choice(), TransportChoice::Https);
  // Status 500 is an answer, so HTTP is not tried.
  EXPECT_EQ(http.count("/packs/a.tlp"), 0u);

  // A mirror that does not answer is not the maker's server: no retry.
  r = get_with_http_fallback(fmt::format("https://127.0.0.1:{}/x", test::closed_port()), 60, upto(100));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::NoAnswer);
  EXPECT_EQ(transport_choice(), TransportChoice::Https);
  // The one line is the probe's; neither failure logged a fallback.
  EXPECT_EQ(log_lines().size(), 1u);
}

// With the choice Https or Http, and with the HTTPS side up or down, a request
// carrying the token (or a report) never reaches plain HTTP.
TEST_F(Transport, CredentialsNeverTravelOverHttp) {
  https.reply("/api/comunidade/eu", 200, "{}");
  https.on_get("/redirect", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", http.url("/api/comunidade/eu"));
  });
  http.reply("/api/comunidade/eu", 200, "{}");

  // Bypasses the community calls so that the token and the report flag can be set independently of
  // each other.
  auto send = [&](const std::string& url, bool with_token, bool report) {
    HttpRequest req;
    req.url = url;
    if (with_token) add_authorization(req, "Bearer secret-token");
    return server_request(make_http_agent(10), req, upto(1000), report);
  };

  for (TransportChoice choice : {TransportChoice::Unknown, TransportChoice::Https, TransportChoice::Http}) {
    SCOPED_TRACE(int(choice));
    set_transport_choice_for_tests(choice);
    for (const std::string& url : {http.url("/api/comunidade/eu"), https.url("/api/comunidade/eu")}) {
      for (bool report : {false, true}) {
        // Cleared each time, so the count of 1 belongs to this request alone and would expose an
        // extra probe or retry.
        https.clear_requests();
        // Exactly one of the two reasons applies each time, which shows that either is enough to
        // hold a request on HTTPS.
        HttpResult r = send(url, !report, report);
        ASSERT_TRUE(r) << r.error().description;
        ASSERT_EQ(https.requests().size(), 1u);
        EXPECT_EQ(https.requests()[0].path, "/api/comunidade/eu");
        EXPECT_EQ(https.requests()[0].has_header("Authorization"), !report);
      }
    }
    // A user-set plain-HTTP server, and a redirect to plain HTTP: not sent.
    HttpResult r = send(http.url("/elsewhere").replace(0, http.base().size(), "http://127.0.0.1:9"), true, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpFailure::NoAnswer);
    r = send(https.url("/redirect"), true, false);
    // The redirect's target is registered and would answer 200, so a failure here shows that it
    // was not followed.
    EXPECT_FALSE(r);
    // The transport's choice is left as it was: no probe ran for these.
    EXPECT_EQ(transport_choice(), choice);
  }

  // HTTPS down while the choice is Http: the request fails and is not retried.
  test::use_local_bases(fmt::format("https://127.0.0.1:{}", test::closed_port()), http.base());
  // Has to come after the change of bases, which resets the choice.
  set_transport_choice_for_tests(TransportChoice::Http);
  HttpResult r = send(http.url("/api/comunidade/eu"), true, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::NoAnswer);
  EXPECT_EQ(r.error().description.find("secret-token"), std::string::npos);

  // Checked once at the end, so it covers all the choices, the redirect and the failed request.
  EXPECT_TRUE(http.requests().empty());
}

// The counterpart of the test above: with neither token nor report, an HTTPS address is sent over
// HTTP when that is the choice.
TEST_F(Transport, UnauthenticatedRequestsFollowTheChoice) {
  set_transport_choice_for_tests(TransportChoice::Http);
  http.reply("/api/comunidade/7", 200, "{}");
  HttpRequest req;
  req.url = https.url("/api/comunidade/7");
  HttpResult r = server_request(make_http_agent(10), req, upto(100));
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(http.count("/api/comunidade/7"), 1u);
  EXPECT_EQ(https.count("/api/comunidade/7"), 0u);
}

}  // namespace
}  // namespace tl
