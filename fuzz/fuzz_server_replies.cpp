// The maker's server's answers: a community reply (any status, any body)
// gives a JSON document or the error text, and a status document gives the
// players online or nothing. The first two bytes pick the status.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/server_api.h"
#include "net/status_monitor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  long status = 200;
  if (in.size() >= 2) {
    status = 100 + (std::uint8_t(in[0]) << 8 | std::uint8_t(in[1])) % 500;
    in.remove_prefix(2);
  }
  tl::HttpResponse answer;
  answer.status = status;
  answer.body = std::string(in);
  (void)tl::read_community_reply(tl::HttpResult(answer));
  tl::HttpError error;
  error.kind = tl::HttpFailure::Status;
  error.status = status;
  error.description = std::string(in);
  (void)tl::read_community_reply(tl::HttpResult(std::unexpected(error)));
  (void)tl::read_players_online(in);
  return 0;
}
