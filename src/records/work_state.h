#pragma once
// WorkState: the one record through which the window and the game, engine,
// update and status jobs talk. One mutex guards all of it.
//
// Lock rules:
//   - every access goes through lock_work_state(); the lock is held only to
//     copy values in or out: no file access, network, process start, sleep
//     or wait for a thread while it is held;
//   - no code path holds it together with any other lock (taking it twice on
//     one thread is a broken invariant and ends the process);
//   - a job that reads, works and writes back takes it twice; the last write wins;
//   - after writing anything the window shows, a job requests a repaint.
//
// One-shot mailboxes (a new value replaces an unread one; the next frame
// takes it, leaving none): modal_message, notice; classic_launch and
// renderer_used are taken the same way by the frame that handles them.
// settings_changes is a queue: a job that changes a setting (the game or
// engine folder) appends the pair instead of saving its own copy of the
// settings, and the frame applies them all to the window's list and saves,
// so neither side writes back an older value of the other's keys.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "patchlib/pack.h"
#include "patchlib/release_notes.h"
#include "records/engine_records.h"
#include "records/game_records.h"

namespace tl {

struct ServerStatus {
  bool measured = false;                       // false until the first pass has finished
  std::optional<std::uint64_t> players_online;  // absent when the document gave no usable number
  std::optional<std::uint32_t> latency_ms;      // TCP connection time; absent when it failed
  bool reachable = false;                       // the connection worked or the count was usable
  bool operator==(const ServerStatus&) const = default;
};

struct UpdateStatus {
  struct Checking {  // fetching the manifest, or between two download phases
    bool operator==(const Checking&) const = default;
  };
  struct Unavailable {  // no valid manifest; the job stopped
    bool operator==(const Unavailable&) const = default;
  };
  struct UpToDate {  // finished without updating the launcher
    bool operator==(const UpToDate&) const = default;
  };
  struct Downloading {
    std::string what;         // "o launcher {}", "os patches", "o preparador da engine", "a engine"
    std::uint64_t done = 0;   // bytes
    std::uint64_t total = 0;  // bytes; 0 when the size was not announced
    bool operator==(const Downloading&) const = default;
  };
  struct Installed {  // runs at the next start
    std::string version;
    bool operator==(const Installed&) const = default;
  };
  struct Restarting {  // restarts into it in a moment
    std::string version;
    bool operator==(const Restarting&) const = default;
  };
  struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
  };
  using State = std::variant<Checking, Unavailable, UpToDate, Downloading, Installed, Restarting, Failed>;
  State state = Checking{};
  bool operator==(const UpdateStatus&) const = default;
};

// The question whether to put the backed-up game file back: the install and
// the digest of its game file, which is none of the files the launcher knows.
struct ClassicLaunchQuestion {
  GameInstall install;
  std::string sha256;
  bool operator==(const ClassicLaunchQuestion&) const = default;
};

struct ModalMessage {
  std::string title;
  std::string text;
  bool operator==(const ModalMessage&) const = default;
};

struct GameServer {
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const GameServer&) const = default;
};

struct GameFileNotInspected {
  bool operator==(const GameFileNotInspected&) const = default;
};
// Not yet inspected, an error text, or the inspection of the selected install's game file.
using GameFileState = std::variant<GameFileNotInspected, std::string, SwfInspection>;

// Immutable lists shared by reference count: a writer swaps in a new list
// under the lock; a reader copies the pointer under the lock and reads after.
using PackList = std::shared_ptr<const std::vector<Pack>>;
using ReleaseList = std::shared_ptr<const std::vector<Release>>;

struct WorkState {
  std::optional<std::uint64_t> builder_disk_usage;  // builder tools plus cache, bytes
  ServerStatus server_status;
  BuildProgress build_progress;
  std::optional<GameInstall> steam_install;
  std::optional<GameInstall> ubisoft_install;
  std::optional<GameInstall> chosen_install;
  std::optional<LaunchProgress> launch;
  std::optional<ClassicLaunchQuestion> classic_launch;  // taken by the frame
  std::optional<ModalMessage> modal_message;            // one-shot
  std::optional<std::string> notice;                    // one-shot, shown as a toast
  std::optional<EngineInstall> engine_info;
  std::optional<GameServer> game_server;
  std::optional<std::string> offered_version;
  GameFileState game_file;
  std::optional<UpdateStatus> update_status;  // none until the update job starts
  std::uint32_t builder_running = 0;          // 0 or 1
  std::uint32_t builder_pid = 0;
  PackList loaded_packs = std::make_shared<const std::vector<Pack>>();
  ReleaseList changelog_list = std::make_shared<const std::vector<Release>>();
  ReleaseList upcoming_list = std::make_shared<const std::vector<Release>>();
  std::uint64_t startup_phase = 0;  // 0 to 3
  bool installs_known = false;
  bool exit_after_game = false;
  bool maintenance_busy = false;
  bool packs_updating = false;
  bool startup_done = false;
  std::optional<bool> renderer_used;  // true: DirectX 11 after a Vulkan failure; taken by the frame
  std::vector<std::pair<std::string, std::string>> settings_changes;  // (key, value), in order; taken by the frame
};

// The record and its mutex; shared by reference count (WorkStateRef).
class SharedWorkState {
public:
  SharedWorkState() = default;
  SharedWorkState(const SharedWorkState&) = delete;
  SharedWorkState& operator=(const SharedWorkState&) = delete;

private:
  friend class WorkLock;
  std::mutex mutex_;
  WorkState state_;
};

using WorkStateRef = std::shared_ptr<SharedWorkState>;

// Holds the lock for its lifetime; fields are reached through ->.
class WorkLock {
public:
  explicit WorkLock(SharedWorkState& shared);
  ~WorkLock();
  WorkLock(const WorkLock&) = delete;
  WorkLock& operator=(const WorkLock&) = delete;

  WorkState* operator->() { return state_; }
  WorkState& operator*() { return *state_; }

private:
  std::unique_lock<std::mutex> lock_;
  WorkState* state_;
};

// Takes the lock. Never fails; taking it again on the same thread is fatal. Any thread.
inline WorkLock lock_work_state(SharedWorkState& shared) { return WorkLock(shared); }
inline WorkLock lock_work_state(const WorkStateRef& shared) { return WorkLock(*shared); }

// A record with every field at its initial value.
WorkStateRef make_work_state();
// The start-up record: initial values, then, in one locked section, the
// built-in lists and packs_updating set.
WorkStateRef make_work_state(std::vector<Release> changelog, std::vector<Release> upcoming);

// Takes a one-shot value, leaving none.
template <class T>
std::optional<T> take(std::optional<T>& slot) {
  return std::exchange(slot, std::nullopt);
}

// Admits one game-file maintenance job: false when one runs, else marks it.
bool try_begin_maintenance(WorkState& state);
// The job's last act, whatever its outcome.
inline void end_maintenance(WorkState& state) { state.maintenance_busy = false; }

}  // namespace tl
