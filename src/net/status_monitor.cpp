/*
 * Measures how the game server is doing and publishes the result for the interface. Each pass
 * times a TCP connection and fetches the status document, then stores both under the work state's
 * lock and asks for a repaint only if the visible picture changed. The loop repeats this on its
 * own thread without ever returning.
 */
#include "net/status_monitor.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/json.h"
#include "net/transport.h"
#include "platform/net.h"

namespace tl {

namespace {

constexpr auto kConnectLimit = std::chrono::seconds(4);
constexpr unsigned kStatusSeconds = 6;
constexpr std::uint64_t kStatusLimit = 1024u * 1024u;
constexpr auto kPassInterval = std::chrono::seconds(60);

}  // namespace

std::optional<std::uint64_t> read_players_online(std::string_view body) {
  auto doc = parse_json(body);
  // Text that does not parse is not an object either, so it ends here too.
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("online");
  if (it == doc.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // "-0" reads as a signed integer.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return std::uint64_t(it->get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::uint32_t> measure_latency_ms(const std::string& host, std::uint16_t port) {
  auto took = tcp_connect_time(host, port, kConnectLimit);
  if (!took) return std::nullopt;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*took).count();
  return std::uint32_t(std::clamp<long long>(ms, 0, std::numeric_limits<std::uint32_t>::max()));
}

ServerStatus measure_server_status(const Settings& settings) {
  ServerStatus r;
  r.measured = true;
  r.latency_ms = measure_latency_ms(server_host(settings), server_port(settings));
  BodyReader reader;
  reader.limit = kStatusLimit;
  HttpResult answer = get_with_http_fallback(status_url(settings), kStatusSeconds, reader);
  if (answer) r.players_online = read_players_online(answer->body);
  // The two probes are independent, so either one is enough: a refused connection with a readable
  // player count still means reachable.
  r.reachable = r.latency_ms.has_value() || r.players_online.has_value();
  return r;
}

bool status_needs_repaint(const ServerStatus& stored, const ServerStatus& now) {
  if (!stored.measured) return true;
  if (stored.reachable != now.reachable) return true;
  if (stored.players_online != now.players_online) return true;
  if (stored.latency_ms.has_value() != now.latency_ms.has_value()) return true;
  // Latency is compared in steps of 10 ms to ignore jitter: 41 to 49 needs no repaint, 49 to 50
  // does. The check above ensures that now has a value whenever stored has one.
  return stored.latency_ms && *stored.latency_ms / 10 != *now.latency_ms / 10;
}

void server_status_pass(const Settings& settings, SharedWorkState& state, const Repaint& repaint) {
  // Measuring can block for seconds, so it happens before the lock is taken.
  ServerStatus now = measure_server_status(settings);
  bool repaint_needed;
  {
    auto w = lock_work_state(state);
    repaint_needed = status_needs_repaint(w->server_status, now);
    w->server_status = now;
  }
  if (repaint_needed) repaint.request();
}

void server_status_loop(Settings settings, WorkStateRef state, Repaint repaint, Clock& clock) {
  for (;;) {
    server_status_pass(settings, *state, repaint);
    // The wait starts after a pass ends, so passes lie 60 seconds plus the measuring time apart.
    clock.sleep(kPassInterval);
  }
}

}  // namespace tl
