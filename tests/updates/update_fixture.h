/*
 * Calls the update job directly against a local HTTPS server, with the clock, the executable's
 * path, the process start and the process end replaced by hooks. A test serves a manifest and the
 * files it names, calls run(), then reads the outcome from the shared work state, the log and the
 * server's request counts. The start and end hooks write into started and ended_with, which stay
 * empty until the job asks for a start or an end. Replies have to be in place before run(), since
 * the job fetches them during that call.
 */
#pragma once
// A data folder, a settings file and a local maker's server that serves a
// manifest signed with the test key, for the update and start-up jobs.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "core/settings.h"
#include "net/net_fixture.h"
#include "patchlib/manifest.h"
#include "platform/process.h"
#include "records/work_state.h"
#include "support/manifest_writer.h"
#include "updates/update_job.h"

namespace tl::test {

inline constexpr const char* kStablePath = "/updates/launcher/stable/manifest.json";
inline constexpr const char* kBetaPath = "/updates/launcher/beta/manifest.json";
inline constexpr const char* kStableDir = "/updates/launcher/stable/";

// A clock whose every reading is a second later, so every progress report is due.
class TickingClock final : public Clock {
public:
  TimePoint now() override { return now_ += std::chrono::seconds(1); }
  void sleep(Duration d) override { now_ += d; }

private:
  TimePoint now_{};
};

class UpdateTest : public NetTest {
protected:
  UpdateTest() {
    // Variables set in the shell that runs the tests would change the outcome, so each starts
    // unset here and a test sets the one it needs.
    env.set("TAMBERLUNE_CONF", (data / "launcher.conf").string())
        .unset("APPIMAGE")
        .unset("TAMBERLUNE_UPDATED_TO")
        .unset("TAMBERLUNE_NO_RESTART")
        .unset("TAMBERLUNE_BUILDER")
        .unset("TAMBERLUNE_GAME_EXE");
    set_transport_choice_for_tests(TransportChoice::Https);
    set_setting(settings, "manifest_url", https.url(kStablePath));
    {
      auto w = lock_work_state(work);
      // Starts true so that a test can tell whether the job got as far as clearing it.
      w->packs_updating = true;
    }
    hooks = default_update_hooks();
    hooks.clock = &clock;
    hooks.replaces_executable = false;
    hooks.exe_path = [this]() -> std::optional<std::filesystem::path> { return exe; };
    hooks.arguments = [] { return std::vector<std::string>{"--from-test"}; };
    hooks.start = [this](const ProcessSpec& req) -> Status {
      started = req;
      return {};
    };
    hooks.end = [this](int code) { ended_with = code; };
  }

  // Serves the manifest and its signature at path.
  void serve(const Manifest& m, const std::string& path = kStablePath) {
    // The signature is made from the same string that is served; writing the manifest out twice
    // could sign different bytes.
    std::string body = manifest_json(m);
    https.reply(path, 200, body);
    https.reply(path + std::string(".sig"), 200, manifest_sig_text(body), "text/plain");
  }
  // A file beside the stable manifest.
  void serve_file(const std::string& rel, std::string bytes) {
    https.reply(kStableDir + rel, 200, std::move(bytes), "application/octet-stream");
  }
  std::size_t served(const std::string& rel) const { return https.count(kStableDir + rel); }

  void run() { update_job(work, repaint, settings, true, hooks); }

  std::optional<UpdateStatus> status() {
    auto w = lock_work_state(work);
    return w->update_status;
  }
  template <class T>
  std::optional<T> status_as() {
    auto s = status();
    // Empty both when there is no status and when the status is of another kind.
    if (!s) return std::nullopt;
    if (auto* v = std::get_if<T>(&s->state)) return *v;
    return std::nullopt;
  }
  bool log_has(const std::string& line) const {
    for (const auto& l : log_lines()) {
      if (l == line) return true;
    }
    return false;
  }
  std::size_t log_count_starting(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& l : log_lines()) n += l.starts_with(prefix);
    return n;
  }

  Settings settings;
  WorkStateRef work = make_work_state();
  Repaint repaint;
  FakeClock clock;
  UpdateHooks hooks;
  // Built from the base class's data folder, which exists before this initialiser runs.
  std::filesystem::path exe = data / "bin" / "tamberlune.exe";
  std::optional<ProcessSpec> started;
  std::optional<int> ended_with;
};

}  // namespace tl::test
