/*
 * Measures how long a TCP connection to a host takes to open, then closes it without sending data.
 * Failure and timeout both give an empty result.
 */
#include "platform/net.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tl {

std::optional<std::chrono::nanoseconds> tcp_connect_time(const std::string& host, std::uint16_t port,
                                                         std::chrono::milliseconds limit) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return std::nullopt;
  std::optional<std::chrono::nanoseconds> took;
  // Only the first address found is tried. The clock starts after the name lookup, so neither the
  // time nor the limit includes it.
  const addrinfo* first = found;
  int fd = ::socket(first->ai_family, first->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, first->ai_protocol);
  if (fd >= 0) {
    auto started = std::chrono::steady_clock::now();
    auto deadline = started + limit;
    int rc = ::connect(fd, first->ai_addr, first->ai_addrlen);
    bool ok = rc == 0;
    if (!ok && errno == EINPROGRESS) {
      for (;;) {
        // Worked out anew each round, so a signal does not extend the limit: with 500 ms and an
        // interruption after 200, the next poll gets at most 300.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n == 1) {
          int err = 0;
          socklen_t len = sizeof err;
          // A socket also becomes writable when the connection fails; SO_ERROR tells which
          // happened.
          ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
        break;
      }
    }
    if (ok) took = std::chrono::steady_clock::now() - started;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return took;
}

}  // namespace tl
