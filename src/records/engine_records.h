#pragma once
// The engine's records: a usable engine and the state of its build. Plain
// values, copied whole in and out of WorkState.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace tl {

// The running state of a build as it is stored.
struct RunningProgress {
  std::optional<std::uint64_t> eta_s;
  std::string mode;
  std::string phase;
  float percent = 0;
  bool operator==(const RunningProgress&) const = default;
};

struct EngineInstall {
  std::filesystem::path bin;           // holds hl.exe and game-dx11.hl as regular files
  std::filesystem::path root;          // always <data folder>/engine
  std::optional<std::string> version;  // SHA-256 of the game file it was made for, when known
  bool managed = false;                // built by the launcher into <data folder>/engine/bin
  bool operator==(const EngineInstall&) const = default;
};

// The engine's state.
struct BuildProgress {
  struct NotChecked {  // nothing checked yet
    bool operator==(const NotChecked&) const = default;
  };
  using Running = RunningProgress;  // a build is under way; its percent never decreases
  struct Ready {  // engine_info holds the usable engine
    bool operator==(const Ready&) const = default;
  };
  struct NotBuilt {  // the builder could make it, no build was wanted
    bool operator==(const NotBuilt&) const = default;
  };
  struct Paused {  // cancelled at percent; the next build continues
    float percent = 0;
    bool operator==(const Paused&) const = default;
  };
  struct NotSupported {  // the builder cannot make an engine for this game file
    bool operator==(const NotSupported&) const = default;
  };
  struct Unavailable {  // no Steam install, no builder or no engine package
    bool operator==(const Unavailable&) const = default;
  };
  struct Error {  // the check or the build failed
    std::string message;
    bool operator==(const Error&) const = default;
  };
  using State = std::variant<NotChecked, Running, Ready, NotBuilt, Paused, NotSupported, Unavailable, Error>;

  State state = NotChecked{};

  // Only a running build refuses a second one.
  bool is_running() const { return std::holds_alternative<Running>(state); }
  bool operator==(const BuildProgress&) const = default;
};

}  // namespace tl
