#pragma once
// The server status strip's numbers: players online from the status document,
// the latency of a TCP connection to the game server, and whether either
// answered. Measured once a minute for the life of the process into the
// server_status field of WorkState.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/repaint.h"
#include "core/settings.h"
#include "records/work_state.h"

namespace tl {

// "online" of a status document: a non-negative integer that fits 64 bits;
// none for anything else (fraction, negative, text, missing, not JSON).
std::optional<std::uint64_t> read_players_online(std::string_view body);

// Whole milliseconds of a TCP connection to host:port (4 s limit); none when it failed.
std::optional<std::uint32_t> measure_latency_ms(const std::string& host, std::uint16_t port);

// One measurement (measured set): latency to server_host:server_port, then the
// status document at status_url (get_with_http_fallback, 6 s, 1 MiB). Never
// fails; blocks for up to about 16 s. Any worker thread.
ServerStatus measure_server_status(const Settings& settings);

// Whether the strip shows something new: the first pass (stored not measured),
// reachability, the count, or the latency's tens of milliseconds changed.
bool status_needs_repaint(const ServerStatus& stored, const ServerStatus& now);

// One pass: measures without the lock, then compares and stores under it, and
// requests a repaint after unlocking when status_needs_repaint says so.
void server_status_pass(const Settings& settings, SharedWorkState& state, const Repaint& repaint);

// Never returns: a pass at once, then one 60 s after each pass ended. Runs on
// a thread of its own for the life of the process.
[[noreturn]] void server_status_loop(Settings settings, WorkStateRef state, Repaint repaint,
                                     Clock& clock = real_clock());

}  // namespace tl
