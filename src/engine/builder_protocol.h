#pragma once
// The engine builder's JSON-lines output and what the launcher decides from
// it: pure functions, no processes and no shared state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "records/engine_records.h"

namespace tl {

// The builder's answer to "status".
struct BuilderStatus {
  bool supported = false;
  bool up_to_date = false;
  std::string next;  // the kind of build it would run next, such as "full"
  std::uint64_t tools_bytes = 0;
  std::uint64_t cache_bytes = 0;
  bool operator==(const BuilderStatus&) const = default;
};

// The end of one builder run.
struct BuilderOutcome {
  enum class Kind { Done, Cancelled, Unsupported, Failed };
  Kind kind = Kind::Done;
  std::string text;  // Failed only
  bool operator==(const BuilderOutcome&) const = default;
};

// One "progress" line as read, before the mode fall-back.
struct ProgressLine {
  float percent = 0;
  std::optional<std::uint64_t> eta_s;
  std::string mode;  // "" when absent or not a non-empty string
  std::string phase;
  bool operator==(const ProgressLine&) const = default;
};

// One "error" line; absent fields read as "".
struct ErrorLine {
  std::string code, message;
  bool operator==(const ErrorLine&) const = default;
};

// A line the launcher reads; every other line (not JSON, no "type", another
// type) gives nullopt.
using BuilderLine = std::variant<BuilderStatus, ProgressLine, ErrorLine>;
std::optional<BuilderLine> parse_builder_line(std::string_view line);

// The first line of text (split at line feeds) that is a JSON object whose
// "type" is the string word; nullopt when none is.
std::optional<std::string> find_json_line_of_type(std::string_view text, std::string_view word);

// "exit code: N": decimal, or "0x" and lower-case hex when negative as int32.
std::string exit_status_text(std::uint32_t code);

// The answer of a "status" run from its captured output: the status line,
// else the error line's message ("erro" when not a string), else
// "o preparador da engine não respondeu ({exit})".
Result<BuilderStatus> read_status_answer(std::string_view output, std::string_view exit_text);

// "update" when mode is exactly "full" and an engine existed, else mode.
std::string builder_mode_label(bool engine_existed, std::string_view mode);

// The outcome of a build from its exit code (nullopt: waiting failed) and the
// last error line seen.
BuilderOutcome builder_outcome(std::optional<std::uint32_t> exit_code, const std::optional<ErrorLine>& error);

// Done, Cancelled, Unsupported or Failed("text").
std::string outcome_log_form(const BuilderOutcome& outcome);

// Bytes in whole mebibytes, rounded to the nearest.
std::uint64_t rounded_mebibytes(std::uint64_t bytes);

// The cleaning job's notice for its result and the usage it cleaned.
std::string clean_notice(const Status& result, std::uint64_t usage_bytes);

// Follows one build's output lines: the largest percentage, the throttle of
// stores (one per 250 ms, plus any at 100 %) and the last error line.
class BuildProgressReader {
public:
  BuildProgressReader(bool engine_existed, std::string default_mode, Clock::TimePoint started);

  // Feeds one line (without its line ending); returns what to store now.
  std::optional<RunningProgress> feed(std::string_view line, Clock::TimePoint now);

  BuilderOutcome finish(std::optional<std::uint32_t> exit_code) const { return builder_outcome(exit_code, error_); }
  float largest_percent() const { return largest_; }

private:
  bool engine_existed_;
  std::string default_mode_;
  Clock::TimePoint last_store_;
  float largest_ = 0;
  std::optional<ErrorLine> error_;
};

// Splits a byte stream into lines: a line ends at a line feed, which is
// dropped with a carriage return before it; a last unended piece is a line.
class LineSplitter {
public:
  void push(std::string_view bytes);
  std::optional<std::string> next_line();  // complete lines only
  std::optional<std::string> finish();     // the unended rest, if any

private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace tl
