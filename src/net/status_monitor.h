#pragma once
// The server status strip's numbers: players online from the status document,
// the latency of a TCP connection to the game server, and whether either
// answered. Measured once a minute for the life of the process.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/clock.h"
#include "core/repaint.h"
#include "core/settings.h"

namespace tl {

// What one pass measured.
struct StatusReading {
  std::optional<std::uint64_t> players_online;
  std::optional<std::uint32_t> latency_ms;
  bool reachable = false;  // latency or player count present
};

// "online" of a status document: a non-negative integer that fits 64 bits;
// none for anything else (fraction, negative, text, missing, not JSON).
std::optional<std::uint64_t> read_players_online(std::string_view body);

// Whole milliseconds of a TCP connection to host:port (4 s limit); none when it failed.
std::optional<std::uint32_t> measure_latency_ms(const std::string& host, std::uint16_t port);

// One measurement from the settings: latency to server_host:server_port, then
// the status document at status_url (get_with_http_fallback, 6 s, 1 MiB).
// Never fails; blocks for up to about 16 s.
StatusReading measure_server_status(const Settings& settings);

// Whether the strip shows something new: the first pass (stored is none),
// reachability, the count, or the latency's tens of milliseconds changed.
bool status_needs_repaint(const std::optional<StatusReading>& stored, const StatusReading& now);

// Never returns: a pass at once, then one 60 s after each pass ended. store
// compares and stores the reading under the WorkState lock and returns
// status_needs_repaint's answer; then repaint is requested when it is true.
[[noreturn]] void run_server_status_loop(Settings settings, const std::function<bool(const StatusReading&)>& store,
                                         const Repaint& repaint, Clock& clock = real_clock());

}  // namespace tl
