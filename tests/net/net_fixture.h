#pragma once
// A data folder for the log and the two sides of a local maker's server.
#include <gtest/gtest.h>

#include <string>

#include "core/folders.h"
#include "net/transport.h"
#include "support/env_guard.h"
#include "support/local_server.h"
#include "support/temp_dir.h"

namespace tl::test {

class NetTest : public ::testing::Test {
protected:
  NetTest() {
    env.set("TAMBERLUNE_DATA", data.path().string());
    use_local_servers(https, http);
    cap_timeouts(std::chrono::milliseconds(0));
  }
  ~NetTest() override { cap_timeouts(std::chrono::milliseconds(0)); }

  std::string log() const { return read_all(data / "launcher.log"); }
  // The log's messages without their time stamps.
  std::vector<std::string> log_lines() const {
    std::vector<std::string> out;
    std::string text = log();
    size_t at = 0;
    while (at < text.size()) {
      size_t nl = text.find('\n', at);
      std::string line = text.substr(at, nl - at);
      size_t sp = line.find(' ');
      out.push_back(sp == std::string::npos ? line : line.substr(sp + 1));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
  }

  TempDir data;
  EnvGuard env;
  LocalServer https{LocalServer::Kind::Https};
  LocalServer http;
};

}  // namespace tl::test
