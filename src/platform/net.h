#pragma once
// TCP reachability of a host, for the server status strip.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tl {

// Resolves host (an IP address is taken as it is) with port, tries only the
// first address, and returns how long the TCP connection took, measured from
// just before the attempt to its success; the connection is closed at once.
// nullopt when the lookup fails, finds nothing, or the connection is refused
// or not made within limit. Any thread.
std::optional<std::chrono::nanoseconds> tcp_connect_time(const std::string& host, std::uint16_t port,
                                                         std::chrono::milliseconds limit);

}  // namespace tl
