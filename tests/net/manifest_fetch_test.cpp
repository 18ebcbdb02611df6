/*
 * Checks fetch_manifest, which requests a manifest and then its signature at the same address plus
 * ".sig", and returns the parsed manifest or an error text. Each test signs a body with a test
 * key, registers both documents on a local server, and looks at the result, the stored pack count
 * and the requests the server saw. The pack count is shared state that changes on success and must
 * survive a failure. The last tests cover the move from HTTPS to HTTP and the beta channel's
 * separate path.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>

#include "core/settings.h"
#include "net/manifest_fetch.h"
#include "net_fixture.h"
#include "patchlib/hex.h"
#include "support/manifest_writer.h"
#include "support/signer.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using test::NetTest;

constexpr const char* kPath = "/updates/launcher/stable/manifest.json";

// The signature covers the exact bytes of this text, so a test has to sign and serve the same
// string. Its two packs are the count that a successful fetch stores.
std::string good_manifest() {
  Manifest m;
  m.launcher = LauncherRelease{"1.0.19", "launcher.exe", std::string(64, 'a'), "", ""};
  m.packs = {PackRef{"packs/a.tlp", std::string(64, 'b')}, PackRef{"packs/b.tlp", std::string(64, 'c')}};
  return test::manifest_json(m);
}

class ManifestFetch : public NetTest {
protected:
  // Runs after the NetTest constructor has set up the local servers. With the choice already made
  // no probe is sent, so the request lists hold just the manifest's own documents.
  ManifestFetch() { set_transport_choice_for_tests(TransportChoice::Https); }
  // Serves body and signature text on the HTTPS side.
  void serve(const std::string& body, const std::string& sig, const std::string& path = kPath) {
    // Registering a path again replaces its earlier reply, which the table loop below relies on.
    https.reply(path, 200, body);
    https.reply(path + std::string(".sig"), 200, sig, "text/plain");
  }
};

TEST_F(ManifestFetch, AcceptsASignedManifestAndCountsItsPacks) {
  std::string body = good_manifest();
  std::string sig = test::manifest_sig_text(body);
  ASSERT_TRUE(sig.ends_with("\n"));  // the right hex followed by a line feed
  serve(body, sig);
  auto m = fetch_manifest(https.url(kPath));
  ASSERT_TRUE(m) << m.error();
  ASSERT_TRUE(m->launcher);
  EXPECT_EQ(m->launcher->version, "1.0.19");
  EXPECT_EQ(m->packs.size(), 2u);
  EXPECT_EQ(read_manifest_stat(), 2u);
  auto seen = https.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The manifest is requested first and the signature second.
  EXPECT_EQ(seen[0].path, kPath);
  EXPECT_EQ(seen[1].path, std::string(kPath) + ".sig");
}

TEST_F(ManifestFetch, RefusalsKeepTheLastPackCount) {
  const std::string body = good_manifest();
  // Bare hex without the line feed that manifest_sig_text adds, so the cases can cut or pad it
  // exactly.
  const std::string sig_hex = hex_encode(test::test_sign(body));
  std::string crlf = body;
  crlf.push_back('\n');
  std::string not_json = "manifest, but not JSON";

  struct Case {
    const char* name;
    std::string body, sig;
    std::string want;  // exact text, or the start of it when it ends in "*"
  };
  // Text that is not hex gets its own message, while hex that decodes to the wrong bytes counts as
  // an invalid signature: 126 digits decode to 63 bytes, and a lone line feed decodes to none. The
  // last row pads a correct signature with spaces to 4097 bytes, one over its cap, so size alone
  // causes the refusal.
  const std::array<Case, 7> cases{{
      {"byte changed after signing", body + " ", sig_hex, "assinatura do manifesto inválida"},
      {"signature of 63 bytes", body, sig_hex.substr(0, 126), "assinatura do manifesto inválida"},
      {"signature of another key", body,
       hex_encode(test::sign_with_seed(std::string(64, '1'), body)), "assinatura do manifesto inválida"},
      {"not hex", body, "zz" + sig_hex.substr(2), "assinatura ilegível"},
      {"blank signature decodes to no bytes", body, "\n", "assinatura do manifesto inválida"},
      {"signed but not JSON", not_json, hex_encode(test::test_sign(not_json)), "manifesto: *"},
      {"signature file of 4097 bytes", body, sig_hex + std::string(4097 - sig_hex.size(), ' '),
       "*resposta maior que 4096 bytes"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, to a value that differs from the manifest's two packs, so a count
    // stored by a refused manifest would show.
    set_manifest_stat(7);
    serve(c.body, c.sig);
    auto m = fetch_manifest(https.url(kPath));
    ASSERT_FALSE(m);
    // A star in front asks for the end of the text, because that error begins with the address of
    // the local server. The star itself is cut off before comparing.
    if (c.want.starts_with("*"))
      EXPECT_TRUE(m.error().ends_with(c.want.substr(1))) << m.error();
    else if (c.want.ends_with("*"))
      EXPECT_TRUE(m.error().starts_with(c.want.substr(0, c.want.size() - 1))) << m.error();
    else
      EXPECT_EQ(m.error(), c.want);
    EXPECT_EQ(read_manifest_stat(), 7u);
  }
}

TEST_F(ManifestFetch, TransportFailuresGiveTheClientsDescription) {
  const std::string body = good_manifest();
  const std::string sig = test::manifest_sig_text(body);
  set_manifest_stat(7);

  // Oversize manifest: refused while reading.
  https.reply_large(kPath, kManifestMaxBytes + 1, false);
  auto m = fetch_manifest(https.url(kPath));
  ASSERT_FALSE(m);
  // The body is one byte over the 4 MiB cap and its length is not announced, so the excess shows
  // only once the bytes arrive.
  EXPECT_TRUE(m.error().ends_with("resposta maior que 4194304 bytes")) << m.error();

  // HTTP status of the manifest, then of the signature.
  https.reply(kPath, 404, "");
  m = fetch_manifest(https.url(kPath));
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error(), https.url(kPath) + ": status HTTP 404");
  // Puts a good manifest back in place of the 404, so the next failure can only come from the
  // signature request.
  serve(body, sig);
  https.reply(std::string(kPath) + ".sig", 500, "");
  m = fetch_manifest(https.url(kPath));
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error(), https.url(kPath) + ".sig: status HTTP 500");
  EXPECT_EQ(read_manifest_stat(), 7u);
  // A bad status or an oversize body is still an answer, so none of these failures moves the
  // transport to HTTP.
  EXPECT_EQ(transport_choice(), TransportChoice::Https);
}

TEST_F(ManifestFetch, ATimeOutOverHttpsMovesBothRequestsToHttp) {
  const std::string body = good_manifest();
  test::cap_timeouts(300ms);
  // The 2 s delay is far beyond the 300 ms cap, so HTTPS times out even though it would have
  // answered correctly.
  https.reply_slow(kPath, 2s, 200, body);
  http.reply(kPath, 200, body);
  http.reply(std::string(kPath) + ".sig", 200, test::manifest_sig_text(body), "text/plain");
  auto m = fetch_manifest(https.url(kPath));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(transport_choice(), TransportChoice::Http);
  // HTTPS is tried once for the manifest and then dropped: the signature request does not wait for
  // a second time-out.
  EXPECT_EQ(https.count(kPath), 1u);
  EXPECT_EQ(https.count(std::string(kPath) + ".sig"), 0u);  // straight to HTTP
  EXPECT_EQ(http.count(kPath), 1u);
  EXPECT_EQ(http.count(std::string(kPath) + ".sig"), 1u);

  // Both sides silent: the second time-out is the error.
  http.reply_slow(kPath, 2s, 200, body);
  // The first half left the choice at Http. Without this reset HTTPS would be skipped and there
  // would be no fallback to test.
  set_transport_choice_for_tests(TransportChoice::Https);
  m = fetch_manifest(https.url(kPath));
  ASSERT_FALSE(m);
  // The error names the HTTP address, although the caller passed the HTTPS one.
  EXPECT_TRUE(m.error().starts_with(http.url(kPath) + ": ")) << m.error();
}

TEST_F(ManifestFetch, TheBetaChannelFetchesItsOwnDocuments) {
  Settings s;
  // The setting holds the stable address; the beta flag makes manifest_url swap the channel in the
  // path. Only the beta documents are served, so a request for the stable ones would fail.
  set_setting(s, "manifest_url", https.url(kPath));
  set_setting(s, "beta", "1");
  const std::string body = good_manifest();
  serve(body, test::manifest_sig_text(body), "/updates/launcher/beta/manifest.json");
  auto m = fetch_manifest(manifest_url(s));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(https.count("/updates/launcher/beta/manifest.json.sig"), 1u);
  EXPECT_EQ(https.count(kPath), 0u);
}

}  // namespace
}  // namespace tl
