/*
 * Measures how long a TCP connection to a host takes to open, then closes it. tcp_connect_time
 * resolves the name, connects without blocking and waits for the outcome up to limit; a failed
 * lookup, a refusal or a timeout gives nullopt.
 */
#include "platform/net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <string>

#include "platform/win32/wide.h"

namespace tl {

namespace {

// Starts Winsock once per process, even when threads arrive together. The outcome is kept, so a
// failed start is not tried again.
bool winsock_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    WSADATA data;
    ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return ready;
}

}  // namespace

std::optional<std::chrono::nanoseconds> tcp_connect_time(const std::string& host, std::uint16_t port,
                                                         std::chrono::milliseconds limit) {
  if (!winsock_ready()) return std::nullopt;
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  ADDRINFOW* found = nullptr;
  std::wstring whost = widen(host);
  std::wstring service = std::to_wstring(port);
  if (GetAddrInfoW(whost.c_str(), service.c_str(), &hints, &found) != 0 || !found) return std::nullopt;
  std::optional<std::chrono::nanoseconds> took;
  const ADDRINFOW* first = found;
  SOCKET s = socket(first->ai_family, first->ai_socktype, first->ai_protocol);
  if (s != INVALID_SOCKET) {
    u_long nonblocking = 1;
    ioctlsocket(s, FIONBIO, &nonblocking);
    // The clock starts after the lookup, so took covers the connection to the first address alone.
    auto started = std::chrono::steady_clock::now();
    int rc = connect(s, first->ai_addr, int(first->ai_addrlen));
    bool ok = rc == 0;
    // WSAEWOULDBLOCK means the connection is under way; another error is final.
    if (!ok && WSAGetLastError() == WSAEWOULDBLOCK) {
      fd_set writable, failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(s, &writable);
      FD_SET(s, &failed);
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
      // 1500 ms become 1 s and 500000 us.
      timeval tv{long(us / 1000000), long(us % 1000000)};
      // Winsock reports a failed connection in the except set; without it a refusal would wait out
      // the whole limit.
      if (select(0, nullptr, &writable, &failed, &tv) == 1 && FD_ISSET(s, &writable)) {
        int err = 0;
        int len = sizeof err;
        ok = getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0;
      }
    }
    if (ok) took = std::chrono::steady_clock::now() - started;
    closesocket(s);
  }
  FreeAddrInfoW(found);
  return took;
}

}  // namespace tl
