#include "support/local_server.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "net/http.h"
#include "net/transport.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl::test {

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "local_server: %s\n", what);
  std::abort();
}

// Wine's certificate check refuses an ECDSA signature whose s is shorter
// than the curve's 32 bytes (3 of 400 certificates in a trial, about one
// HTTPS test process in a hundred); Windows takes them. So the certificate is
// signed again until r and s are both full length.
bool full_length_signature(const X509* x) {
  const ASN1_BIT_STRING* sig = nullptr;
  X509_get0_signature(&sig, nullptr, x);
  // p only borrows the DER bytes inside x, and d2i_ECDSA_SIG moves it forward, so it must not be
  // freed or reused as the start.
  const unsigned char* p = ASN1_STRING_get0_data(sig);
  ECDSA_SIG* es = d2i_ECDSA_SIG(nullptr, &p, ASN1_STRING_length(sig));
  if (!es) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(es, &r, &s);
  // BN_num_bytes leaves out leading zero bytes, so a value whose top byte is zero counts as 31 and
  // fails.
  const bool full = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
  ECDSA_SIG_free(es);
  return full;
}

// A self-signed certificate for 127.0.0.1 and localhost that is its own CA,
// so the client can trust exactly it.
struct TestCertificate {
  // Holds both PEM files, so it has to outlive the servers and clients that read them.
  TempDir dir;
  std::string cert_file;
  std::string key_file;

  TestCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) die("EVP_EC_gen");
    X509* x = X509_new();
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from an hour ago, which leaves room for a clock that is slightly off, until seven days
    // from now.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // x is both issuer and subject. Its public key must be set by now, as the "hash" key
    // identifier is computed from it.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    const std::pair<int, const char*> exts[] = {
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_key_usage, "critical,digitalSignature,keyCertSign"},
        // The DNS spelling of the address too: curl's Schannel backend
        // matches host names against DNS entries only.
        {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1"},
        {NID_subject_key_identifier, "hash"},
    };
    for (auto [nid, value] : exts) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      if (!ext) die("X509V3_EXT_conf_nid");
      // X509_add_ext stores a copy, so ext is still ours to free.
      X509_add_ext(x, ext, -1);
      X509_EXTENSION_free(ext);
    }
    for (int tries = 0;; ++tries) {  // each signature has a fresh nonce
      // Signing comes last because the signature covers all the fields set above. About one
      // signature in 128 has a short r or s, so 64 misses in a row are no accident.
      if (tries == 64 || !X509_sign(x, key, EVP_sha256())) die("X509_sign");
      if (full_length_signature(x)) break;
    }

    cert_file = (dir / "cert.pem").string();
    key_file = (dir / "key.pem").string();
    BIO* out = BIO_new_file(cert_file.c_str(), "w");
    if (!out || !PEM_write_bio_X509(out, x)) die("write cert");
    BIO_free(out);
    out = BIO_new_file(key_file.c_str(), "w");
    if (!out || !PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr)) die("write key");
    BIO_free(out);
    X509_free(x);
    EVP_PKEY_free(key);
  }
};

const TestCertificate& certificate() {
  // Built on first use and then shared; C++ runs this initialisation once even when threads race
  // to it.
  static TestCertificate cert;
  return cert;
}

std::string g_ca_file;
std::chrono::milliseconds g_cap{0};

// Sends both globals together, so setting the CA file keeps an earlier timeout cap and the other
// way round.
void apply_overrides() {
  HttpTestOverrides o;
  o.ca_file = g_ca_file;
  o.timeout_cap = g_cap;
  set_http_test_overrides(o);
}

}  // namespace

// A missing header and an empty one both give an empty string; has_header() tells them apart.
std::string RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool RecordedRequest::has_header(const std::string& name) const { return headers.find(name) != headers.end(); }

std::string LocalServer::ca_file() { return certificate().cert_file; }

LocalServer::LocalServer(Kind kind) : kind_(kind) {
  if (kind == Kind::Https) {
    const auto& cert = certificate();
    server_ = std::make_unique<httplib::SSLServer>(cert.cert_file.c_str(), cert.key_file.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) die("server setup");
  auto route = [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); };
  server_->Get(".*", route);
  server_->Post(".*", route);
  // Binding before the thread starts makes the system's choice of port known at once, so url()
  // works as soon as the constructor returns.
  int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) die("bind");
  port_ = std::uint16_t(port);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the loop runs would be lost and the join would hang.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Setting stopping_ before the notify wakes handlers that sit in wait(), so the join doesn't last
// as long as a slow reply's delay.
LocalServer::~LocalServer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  server_->stop();
  thread_.join();
}

std::string LocalServer::base() const {
  return fmt::format("{}://127.0.0.1:{}", kind_ == Kind::Https ? "https" : "http", port_);
}

std::string LocalServer::url(std::string_view path) const { return base() + std::string(path); }

void LocalServer::on_get(const std::string& path, Handler h) {
  std::lock_guard lock(mu_);
  // Registering a path again replaces its handler.
  routes_[{"GET", path}] = std::move(h);
}

void LocalServer::on_post(const std::string& path, Handler h) {
  std::lock_guard lock(mu_);
  routes_[{"POST", path}] = std::move(h);
}

void LocalServer::dispatch(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest r;
  r.scheme = kind_ == Kind::Https ? "https" : "http";
  r.method = req.method;
  r.path = req.path;
  r.target = req.target;
  r.headers.insert(req.headers.begin(), req.headers.end());
  r.body = req.body;
  Handler h;
  {
    std::lock_guard lock(mu_);
    // Recorded before the lookup, so requests that end in 404 are counted too. r is moved from
    // here on, which is why the lookup uses req.
    requests_.push_back(std::move(r));
    auto it = routes_.find({req.method, req.path});
    // The handler is copied and then runs without the lock: it may call wait(), which takes mu_
    // itself.
    if (it != routes_.end()) h = it->second;
  }
  if (!h) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  h(req, res);
}

void LocalServer::reply(const std::string& path, int status, std::string body, std::string content_type) {
  on_get(path, [status, body = std::move(body), type = std::move(content_type)](const httplib::Request&,
                                                                             httplib::Response& res) {
    res.status = status;
    res.set_content(body, type.c_str());
  });
}

void LocalServer::reply_slow(const std::string& path, std::chrono::milliseconds delay, int status, std::string body) {
  on_get(path, [this, delay, status, body = std::move(body)](const httplib::Request&, httplib::Response& res) {
    wait(delay);
    res.status = status;
    res.set_content(body, "application/json");
  });
}

void LocalServer::reply_large(const std::string& path, std::uint64_t bytes, bool announce) {
  // Static, so the handlers can still use it after this call has returned.
  static const std::string block(64 * 1024, 'x');
  on_get(path, [bytes, announce](const httplib::Request&, httplib::Response& res) {
    if (announce) {
      res.set_content_provider(size_t(bytes), "application/octet-stream",
                               [](size_t, size_t length, httplib::DataSink& sink) {
                                 return sink.write(block.data(), std::min(length, block.size()));
                               });
    } else {
      res.set_chunked_content_provider("application/octet-stream", [bytes](size_t offset, httplib::DataSink& sink) {
        // A chunked body has no length up front, so done() must mark its end. For 100000 bytes the
        // calls write 65536, then 34464, and the third finishes.
        if (offset >= bytes) {
          sink.done();
          return true;
        }
        return sink.write(block.data(), size_t(std::min<std::uint64_t>(bytes - offset, block.size())));
      });
    }
  });
}

void LocalServer::reply_truncated(const std::string& path, std::uint64_t announced, std::uint64_t sent) {
  // With 1000 announced and 400 sent, the first call writes all 400 and the next, at offset 400,
  // fails, so the client sees the body break off. sent must be below announced for that.
  on_get(path, [announced, sent](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(size_t(announced), "application/octet-stream",
                             [sent](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset >= sent) return false;  // drops the connection
                               std::string part(size_t(sent - offset), 'x');
                               return sink.write(part.data(), part.size());
                             });
  });
}

std::vector<RecordedRequest> LocalServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::size_t LocalServer::count(std::string_view path) const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  // Compares the path without its query, which only target keeps.
  for (const auto& r : requests_) n += r.path == path;
  return n;
}

bool LocalServer::wait_for_request(std::string_view path, std::chrono::milliseconds limit) const {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (count(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Catches a request that came in during the last sleep, and makes a limit of zero a single look.
  return count(path) > 0;
}

void LocalServer::clear_requests() {
  std::lock_guard lock(mu_);
  requests_.clear();
}

void LocalServer::wait(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  // Gives up mu_ while it sleeps, so other requests go on, and returns early once the server is
  // stopping.
  stop_cv_.wait_for(lock, d, [this] { return stopping_; });
}

RawServer::RawServer(Mode mode, std::string bytes) : mode_(mode), bytes_(std::move(bytes)) {
  BIO_sock_init();
  BIO_ADDRINFO* info = nullptr;
  // Port 0 lets the system choose; the real number is read back below.
  if (!BIO_lookup_ex("127.0.0.1", "0", BIO_LOOKUP_SERVER, AF_INET, SOCK_STREAM, 0, &info)) die("BIO_lookup_ex");
  listen_fd_ = BIO_socket(AF_INET, SOCK_STREAM, 0, 0);
  // A nonblocking listener lets run() look at stop_ between accepts. Clients can connect from here
  // on, even before the thread starts.
  if (listen_fd_ < 0 || !BIO_listen(listen_fd_, BIO_ADDRINFO_address(info), BIO_SOCK_NONBLOCK)) die("BIO_listen");
  BIO_ADDRINFO_free(info);
  BIO_ADDR* bound = BIO_ADDR_new();
  union BIO_sock_info_u u;
  u.addr = bound;
  if (!BIO_sock_info(listen_fd_, BIO_SOCK_INFO_ADDRESS, &u)) die("BIO_sock_info");
  port_ = ntohs(BIO_ADDR_rawport(bound));
  BIO_ADDR_free(bound);
  thread_ = std::thread([this] { run(); });
}

RawServer::~RawServer() {
  stop_ = true;
  // The join comes first because run() uses held_ and the listening socket without a lock.
  thread_.join();
  for (int fd : held_) BIO_closesocket(fd);
  BIO_closesocket(listen_fd_);
}

void RawServer::run() {
  while (!stop_) {
    int fd = BIO_accept_ex(listen_fd_, nullptr, 0);
    if (fd < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    ++accepted_;
    if (mode_ == Mode::Silent) {
      // Kept open so that the client stays connected and waits for an answer that doesn't come.
      held_.push_back(fd);
      continue;
    }
    // On some systems an accepted socket inherits the listener's nonblocking mode, and the read
    // below has to wait for the request.
    BIO_socket_nbio(fd, 0);
    BIO* b = BIO_new_socket(fd, BIO_CLOSE);
    char buf[4096];
    // The request is read but not looked at; whatever it asks, the answer is bytes_.
    BIO_read(b, buf, sizeof buf);
    BIO_write(b, bytes_.data(), int(bytes_.size()));
    BIO_free(b);
  }
}

std::uint16_t closed_port() {
  RawServer probe(RawServer::Mode::Silent);
  // The port is read before probe closes it, so connecting to it is then refused. Nothing reserves
  // the number afterwards.
  return probe.port();
}

void use_local_bases(const std::string& https_base, const std::string& http_base) {
  g_ca_file = LocalServer::ca_file();
  apply_overrides();
  set_transport_bases_for_tests(https_base, http_base);
}

// Passes on only the addresses, so both servers must keep running while the client uses them.
void use_local_servers(const LocalServer& https, const LocalServer& http) { use_local_bases(https.base(), http.base()); }

// A cap of 500 ms becomes 2 s under Wine.
void cap_timeouts(std::chrono::milliseconds cap) {
  // Under Wine a TLS handshake alone, on a busy machine, can outlast a cap
  // chosen for Linux; the slow replies the tests pair with caps take seconds.
  g_cap = under_wine() ? cap * 4 : cap;
  apply_overrides();
}

}  // namespace tl::test
