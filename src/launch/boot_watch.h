#pragma once
// The judgement half of the engine launch, kept free of files and processes:
// what the boot log says, what one round of the boot watch does, what follows
// the engine's end (a verdict, the one Vulkan to DirectX 11 fall-back, or no
// renderer at all) and how an exit code is explained to the player.
//
// Boot watch, one round every 0.5 s from the start (elapsed = since the start):
//   in game already                     nothing
//   "extension VirizUzi:" line           kill (Steam extension), logs folder opened
//   error report, menu reached           game reached
//   error report, Steam-related          kill (Steam)
//   error report, other                  log its first line once; no time limits
//   menu reached / "session"             game reached
//   dry run, elapsed > 1 s               game reached
//   elapsed > 90 s without first frame,
//   or elapsed > 300 s                   time limit: kill, then judge the log again
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

using namespace std::chrono_literals;

inline constexpr auto kBootPoll = 500ms;
inline constexpr auto kFirstFrameLimit = 90s;
inline constexpr auto kBootLimit = 300s;
inline constexpr auto kDryRunBoot = 1s;

// A failure of the launch as the record carries it.
struct LaunchFailure {
  std::string text;
  bool reportable = true;
  bool operator==(const LaunchFailure&) const = default;
};

// The boot log's text as the watch reads it: the bytes when they are valid
// UTF-8, else nothing.
std::string boot_log_text(std::string bytes);

bool first_frame_in(std::string_view boot_text);     // "boot: first frame"
bool reached_menu_in(std::string_view boot_text);    // "boot: main menu reached" or "session"
bool renderer_failed_in(std::string_view boot_text); // "boot: renderer failed"

struct CrashExcerpt {
  std::string text;  // from "uncaught in GameApp.main" on, at most 24 lines
  bool steam_related = false;
  bool operator==(const CrashExcerpt&) const = default;
};
std::optional<CrashExcerpt> crash_excerpt_in(std::string_view boot_text);
std::string first_line(std::string_view text);

// The first line naming the engine's Steam extension as not loaded, trimmed.
std::optional<std::string> steam_extension_failure_in(std::string_view boot_text);

struct BootWatch {
  bool in_game = false;
  bool logged_boot_error = false;
};

struct BootStep {
  enum class Kind { Wait, LogBootError, GameReached, Kill, TimeLimit };
  Kind kind = Kind::Wait;
  std::string log_line;      // LogBootError, Kill: the launcher-log line
  LaunchFailure failure;     // Kill: the launcher's message
  bool open_logs = false;    // Kill: show the logs folder
  bool operator==(const BootStep&) const = default;
};
BootStep boot_watch_step(const BootWatch& watch, std::string_view boot_text, std::chrono::nanoseconds elapsed,
                         bool dry_run);
// The message after a time-limit kill, from the log as it then stands.
LaunchFailure time_limit_failure(std::string_view boot_text);

// What follows the end of the engine's process (the launcher did not end it).
struct ExitFacts {
  bool in_game = false;
  bool use_dx11 = true;
  bool fell_back = false;
  std::optional<std::uint32_t> code;  // none: it could not be read
  bool renderer_failed = false;
  bool first_frame = false;
};
struct AfterExit {
  enum class Kind { Verdict, FallBack, NoRenderer };
  Kind kind = Kind::Verdict;
  std::string reason;  // FallBack: the reason put in the notice
  bool operator==(const AfterExit&) const = default;
};
AfterExit after_engine_exit(const ExitFacts& facts);

// The renderer before the first start.
enum class RendererPlan { AsAsked, Vulkan, DownloadDxvk, NoVulkanDriver };
RendererPlan renderer_plan(bool dry_run, bool dx11, bool has_vulkan_driver, bool dxvk_found);

// The end of an engine the launcher let run to its end.
struct ExitVerdict {
  bool normal = false;
  std::string log_line;  // normal: an extra log line, or empty
  std::string message;   // not normal: the failure's text (reportable)
  bool operator==(const ExitVerdict&) const = default;
};
ExitVerdict exit_verdict(std::optional<std::uint32_t> code, bool dry_run, bool reached_menu, bool first_frame);

std::string engine_exit_message(bool known, std::uint32_t code, bool first_frame);
std::string exit_code_text(bool known, std::uint32_t code);  // "?", "5", "-1073740791 / 0xC0000409"
std::string exit_code_log_text(std::optional<std::uint32_t> code);  // "Some(-1)", "None"
std::string support_hint();

// Refusals before anything is touched, in their order.
struct RefusalFacts {
  bool ubisoft = false;
  bool game_running = false;
  bool dry_run = false;
  bool steam_running = false;
};
std::optional<LaunchFailure> engine_refusal(const RefusalFacts& facts);

std::string short_digest(std::string_view digest);  // its first 12 characters
std::string game_file_mismatch_message(std::string_view expected, std::string_view actual);

// ["a", "b\"c"]: each text quoted, quotes and backslashes escaped.
std::string quoted_list(const std::vector<std::string>& items);

// DXVK's version from its log: the first line holding "DXVK: v".
std::optional<std::string> dxvk_version_in(std::string_view log_text);

}  // namespace tl
