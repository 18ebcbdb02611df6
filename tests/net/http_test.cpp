/*
 * Runs http_send against local servers and checks how each outcome is reported: a reply on
 * success, or an error whose kind is Body, Status or NoAnswer. The shorter cases go through get,
 * which pairs a plain request with a reader that has a byte limit and nothing else, while the sink
 * and POST tests fill in those structs themselves. Replies are registered before a request goes
 * out, and some tests then read back what the server recorded. A separate table checks
 * parse_content_length without a network.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>

#include "net/http.h"
#include "net_fixture.h"
#include "support/platform.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using test::NetTest;
using test::RawServer;

// Leaves the sink unset, so an accepted body is collected in the result.
BodyReader upto(std::uint64_t limit) {
  BodyReader r;
  r.limit = limit;
  return r;
}

HttpResult get(const std::string& url, std::uint64_t limit, const HttpAgent& agent = make_http_agent(10)) {
  HttpRequest req;
  req.url = url;
  return http_send(agent, req, upto(limit));
}

TEST(ContentLength, ParsesOnlyPlainDecimal) {
  struct Case {
    std::string_view text;
    std::uint64_t want;
  };
  // Zero is the answer for text that is not wholly a number, so "12a" gives 0 and not 12. A
  // leading plus and surrounding blanks are tolerated. The long value is 2^64, one more than the
  // type holds, and must neither wrap nor stick at the maximum.
  const std::array<Case, 9> cases{{
      {"1234", 1234},
      {"+17", 17},
      {" 42\t", 42},
      {"", 0},
      {"12a", 0},
      {"-5", 0},
      {"18446744073709551616", 0},  // above 64 bits
      {"1\x7f", 0},
      {"\xc3\xa9", 0},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_content_length(c.text), c.want);
  }
}

class Http : public NetTest {};

// The cap holds while reading, whether the length is announced, hidden
// (chunked), or the body is cut off.
TEST_F(Http, BodyCapsAndBrokenBodies) {
  http.reply_large("/announced", 5u << 20, true);
  http.reply_large("/chunked", 5u << 20, false);
  http.reply_large("/exact", 4096, true);
  // The limit used for this path is 1 MiB, far above both numbers, so the failure comes from the
  // missing bytes and not from the cap.
  http.reply_truncated("/cut", 10000, 100);
  struct Case {
    const char* path;
    std::uint64_t limit;
    bool ok;
  };
  // The two /exact rows pin the boundary: 4096 bytes pass a limit of 4096 and fail one of 4095.
  const std::array<Case, 5> cases{{
      {"/announced", 4u << 20, false},
      {"/chunked", 4u << 20, false},
      {"/exact", 4096, true},
      {"/exact", 4095, false},
      {"/cut", 1u << 20, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.path, c.limit));
    HttpResult r = get(http.url(c.path), c.limit);
    ASSERT_EQ(bool(r), c.ok) << (r ? "" : r.error().description);
    if (r) {
      // Comparing with the limit works because the one successful row has a limit equal to its
      // body size. A successful row with a larger limit would need its own expected size.
      EXPECT_EQ(r->body.size(), c.limit);
      EXPECT_EQ(r->content_length, 4096u);
    } else {
      EXPECT_EQ(r.error().kind, HttpFailure::Body);
      // The headers had already arrived when the body failed, so the error still carries their
      // status.
      EXPECT_EQ(r.error().status, 200);
    }
  }
}

TEST_F(Http, SinkSeesBlocksAndCanStop) {
  http.reply_large("/big", 1u << 20, true);
  std::uint64_t got = 0, announced = 0;
  size_t biggest = 0;
  BodyReader reader;
  reader.limit = 1u << 20;
  reader.sink = [&](std::string_view block, std::uint64_t total) {
    got += block.size();
    biggest = std::max(biggest, block.size());
    announced = total;
    return true;
  };
  HttpRequest req;
  req.url = http.url("/big");
  HttpResult r = http_send(make_http_agent(10), req, reader);
  ASSERT_TRUE(r) << r.error().description;
  // With a sink set, the blocks go to it alone and the result's body stays empty.
  EXPECT_TRUE(r->body.empty());
  EXPECT_EQ(got, 1u << 20);
  EXPECT_EQ(announced, 1u << 20);
  // A block is at most 64 KiB, so this 1 MiB body takes at least 16 calls.
  EXPECT_LE(biggest, 64u * 1024u);

  // Returning false ends the transfer. The kind is Body, as for an oversize reply, and the stopped
  // flag marks that the sink asked for it.
  reader.sink = [](std::string_view, std::uint64_t) { return false; };
  r = http_send(make_http_agent(10), req, reader);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::Body);
  EXPECT_TRUE(r.error().stopped);
}

TEST_F(Http, StatusFailuresDependOnTheAgent) {
  http.reply("/gone", 404, R"({"ok":false})");
  http.reply("/fine", 204, "");
  HttpResult r = get(http.url("/gone"), 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::Status);
  EXPECT_EQ(r.error().status, 404);

  // The same 404 reply becomes a success that keeps its status and body once the agent stops
  // treating statuses as failures.
  HttpAgent lenient = make_http_agent(10);
  lenient.status_is_failure = false;
  r = get(http.url("/gone"), 100, lenient);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->body, R"({"ok":false})");

  // A limit of 0 still admits a reply without a body.
  r = get(http.url("/fine"), 0);
  ASSERT_TRUE(r) << r.error().description;
  EXPECT_EQ(r->status, 204);
}

TEST_F(Http, NoAnswerCases) {
  RawServer garbage(RawServer::Mode::Bytes, "this is not HTTP at all\r\n\r\n");
  RawServer silent(RawServer::Mode::Silent);
  // Shortens the wait for the silent server. The fixture's destructor puts the cap back to 0, so
  // later tests are not affected.
  test::cap_timeouts(200ms);
  const std::array<std::string, 5> urls{
      fmt::format("http://127.0.0.1:{}/", test::closed_port()),
      fmt::format("http://127.0.0.1:{}/", garbage.port()),
      fmt::format("http://127.0.0.1:{}/", silent.port()),
      "file:///etc/hostname",          // only http and https are spoken
      "ftp://127.0.0.1/x",
  };
  for (const auto& url : urls) {
    SCOPED_TRACE(url);
    HttpResult r = get(url, 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpFailure::NoAnswer);
    EXPECT_TRUE(r.error().description.starts_with(url)) << r.error().description;
  }
}

TEST_F(Http, RefusedHeadersSendNothing) {
  http.reply("/x", 200, "{}");
  // A line break inside a value would end that header and start another one, so both the CR LF
  // pair and the lone line feed are refused. So are a name with a space and an empty name.
  const std::array<std::pair<std::string, std::string>, 4> headers{{
      {"Authorization", "Bearer abc\r\nX-Evil: 1"},
      {"Authorization", "Bearer abc\n"},
      {"Bad Name", "v"},
      {"", "v"},
  }};
  for (const auto& [name, value] : headers) {
    SCOPED_TRACE(name);
    HttpRequest req;
    req.url = http.url("/x");
    req.headers.emplace_back(name, value);
    HttpResult r = http_send(make_http_agent(10), req, upto(100));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, HttpFailure::NoAnswer);
    EXPECT_EQ(r.error().description.find("abc"), std::string::npos);  // values never in the text
  }
  // Checked after the loop, so it covers all four headers: they were refused before a request
  // reached the server, not answered with an error.
  EXPECT_TRUE(http.requests().empty());
}

TEST_F(Http, PostBodiesAndHeaders) {
  http.on_post("/p", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  HttpRequest req;
  req.method = "POST";
  req.url = http.url("/p");
  ASSERT_TRUE(http_send(make_http_agent(10), req, upto(100)));
  req.body = std::string(5000, 'a');  // large enough for curl's "Expect: 100-continue"
  add_json_content_type(req);
  add_authorization(req, "Bearer t");
  ASSERT_TRUE(http_send(make_http_agent(10), req, upto(100)));

  auto seen = http.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, "");
  // A POST without a body must not gain a default content type from the HTTP library.
  EXPECT_FALSE(seen[0].has_header("Content-Type"));
  EXPECT_EQ(seen[0].header("User-Agent"), "tamberlune-launcher/1.0.18");
  // Compared inside EXPECT_TRUE so that a mismatch prints the received size instead of two strings
  // of 5000 characters.
  EXPECT_TRUE(seen[1].body == std::string(5000, 'a')) << seen[1].body.size();
  EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer t");
  EXPECT_FALSE(seen[1].has_header("Expect"));
}

TEST_F(Http, HttpsIsVerified) {
  https.reply("/x", 200, "ok");
  // Must succeed first: it shows that the server works, so the refusal further down can only come
  // from the missing trust anchor.
  ASSERT_TRUE(get(https.url("/x"), 100));
  // Wine's Schannel accepts any server certificate; Windows checks the chain.
  if (test::under_wine()) GTEST_SKIP() << "Wine's Schannel does not verify certificate chains";
  // Without the test certificate as trust anchor the same server is refused.
  set_http_test_overrides({});
  HttpResult r = get(https.url("/x"), 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpFailure::NoAnswer);
}

}  // namespace
}  // namespace tl
