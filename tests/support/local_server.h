#pragma once
// Real servers on 127.0.0.1 for network tests (never a public host).
//
// LocalServer is a cpp-httplib server on an ephemeral port, plain HTTP or
// HTTPS. The HTTPS side uses a self-signed certificate for 127.0.0.1 made
// once per test process into a temp folder; use_local_servers() makes the
// transport trust it.
//
//   test::LocalServer https(test::LocalServer::Kind::Https);
//   test::LocalServer http;
//   test::use_local_servers(https, http);         // they are the maker's server now
//   https.reply("/status.json", 200, R"({"online": 3})");
//   ... run the code under test ...
//   EXPECT_EQ(https.count("/status.json"), 1u);
//
// Routes match the path exactly; registering a path again replaces its
// route (also while the server runs). Every GET and POST that reaches a server is
// recorded with its body, also those without a route (they get 404). Slow replies wait
// interruptibly, so the server's end never waits for them.
//
// RawServer is a TCP listener that does not speak HTTP: it holds every
// connection open without a word (time-outs) or answers with fixed bytes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tl::test {

struct RecordedRequest {
  std::string scheme;  // "http" or "https"
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query as sent
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
  std::string body;

  std::string header(const std::string& name) const;  // "" when absent
  bool has_header(const std::string& name) const;
};

class LocalServer {
public:
  enum class Kind { Http, Https };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit LocalServer(Kind kind = Kind::Http);  // listening when constructed
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  Kind kind() const { return kind_; }
  std::uint16_t port() const { return port_; }
  std::string base() const;                     // "http://127.0.0.1:PORT" (no slash)
  std::string url(std::string_view path) const;  // base() + path

  void on_get(const std::string& path, Handler h);
  void on_post(const std::string& path, Handler h);

  // GET path answers status with body.
  void reply(const std::string& path, int status, std::string body,
             std::string content_type = "application/json");
  // The same after a delay (for time-outs; the head comes only after it).
  void reply_slow(const std::string& path, std::chrono::milliseconds delay, int status, std::string body);
  // A body of `bytes` bytes ('x'), streamed without being held in memory;
  // announced with Content-Length, or sent chunked when announce is false.
  void reply_large(const std::string& path, std::uint64_t bytes, bool announce = true);
  // Announces `announced` bytes, sends `sent` of them and drops the connection.
  void reply_truncated(const std::string& path, std::uint64_t announced, std::uint64_t sent);

  std::vector<RecordedRequest> requests() const;
  std::size_t count(std::string_view path) const;  // recorded requests for that path
  // Waits until a request for that path has come, for a worker's request;
  // the limit is generous (under a busy Wine a TLS handshake takes seconds).
  bool wait_for_request(std::string_view path, std::chrono::milliseconds limit = std::chrono::seconds(60)) const;
  void clear_requests();

  // Sleeps up to d, returning early when the server stops. For handlers.
  void wait(std::chrono::milliseconds d);

  // PEM file of the HTTPS certificate (its own CA).
  static std::string ca_file();

private:
  void dispatch(const httplib::Request& req, httplib::Response& res);

  Kind kind_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  std::vector<RecordedRequest> requests_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;  // (method, path)
};

class RawServer {
public:
  enum class Mode {
    Silent,  // accepts and never answers (the client times out)
    Bytes,   // reads the request, writes the given bytes, closes
  };
  explicit RawServer(Mode mode, std::string bytes = {});
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::size_t accepted() const { return accepted_; }

private:
  void run();
  Mode mode_;
  std::string bytes_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> accepted_{0};
  std::vector<int> held_;
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (connections are refused).
std::uint16_t closed_port();

// Points the transport's maker bases at these servers (https, http), trusts
// the test certificate, and resets the choice to Unknown. Either base may be
// any "scheme://127.0.0.1:port" text, for a closed or raw port.
void use_local_servers(const LocalServer& https, const LocalServer& http);
void use_local_bases(const std::string& https_base, const std::string& http_base);

// Caps every agent's time limit (so time-out tests take milliseconds of the
// limits they test, not seconds); 0 removes the cap.
void cap_timeouts(std::chrono::milliseconds cap);

}  // namespace tl::test
