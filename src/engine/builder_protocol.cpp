#include "engine/builder_protocol.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json.h"

namespace tl {

namespace {

using nlohmann::json;

bool has_type(const json& j, std::string_view word) {
  if (!j.is_object()) return false;
  auto it = j.find("type");
  return it != j.end() && it->is_string() && it->get_ref<const std::string&>() == word;
}

// Missing or wrongly typed fields read as false, "" or 0.
bool bool_field(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}
std::string string_field(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Non-negative integers only (the parser keeps those as unsigned).
std::optional<std::uint64_t> unsigned_field(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

BuilderStatus status_fields(const json& j) {
  return {bool_field(j, "supported"), bool_field(j, "up_to_date"), string_field(j, "next"),
          unsigned_field(j, "tools_bytes").value_or(0), unsigned_field(j, "cache_bytes").value_or(0)};
}

ProgressLine progress_fields(const json& j) {
  ProgressLine p;
  auto it = j.find("percent");
  if (it != j.end() && it->is_number()) {
    // The record holds 0 to 100; a builder's stray value must not push the bar past its ends.
    p.percent = static_cast<float>(std::clamp(it->get<double>(), 0.0, 100.0));
  }
  p.eta_s = unsigned_field(j, "eta_s");
  p.mode = string_field(j, "mode");
  p.phase = string_field(j, "phase");
  return p;
}

}  // namespace

std::optional<BuilderLine> parse_builder_line(std::string_view line) {
  json j = parse_json(line);
  if (has_type(j, "status")) return status_fields(j);
  if (has_type(j, "progress")) return progress_fields(j);
  if (has_type(j, "error")) return ErrorLine{string_field(j, "code"), string_field(j, "message")};
  return std::nullopt;
}

std::optional<std::string> find_json_line_of_type(std::string_view text, std::string_view word) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (has_type(parse_json(piece), word)) return std::string(piece);
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

std::string exit_status_text(std::uint32_t code) {
  if (static_cast<std::int32_t>(code) < 0) return fmt::format("exit code: {:#x}", code);
  return fmt::format("exit code: {}", code);
}

Result<BuilderStatus> read_status_answer(std::string_view output, std::string_view exit_text) {
  if (auto line = find_json_line_of_type(output, "status")) return status_fields(parse_json(*line));
  if (auto line = find_json_line_of_type(output, "error")) {
    json j = parse_json(*line);
    auto it = j.find("message");
    return fail(it != j.end() && it->is_string() ? it->get<std::string>() : std::string("erro"));
  }
  return fail(fmt::format("o preparador da engine não respondeu ({})", exit_text));
}

std::string builder_mode_label(bool engine_existed, std::string_view mode) {
  if (engine_existed && mode == "full") return "update";
  return std::string(mode);
}

BuilderOutcome builder_outcome(std::optional<std::uint32_t> exit_code, const std::optional<ErrorLine>& error) {
  using K = BuilderOutcome::Kind;
  if (!exit_code) return {K::Cancelled, {}};
  switch (*exit_code) {
    case 0: return {K::Done, {}};
    case 3:
    case 6: return {K::Unsupported, {}};
    case 7: return {K::Cancelled, {}};
    default: break;
  }
  auto signed_code = static_cast<std::int32_t>(*exit_code);
  if (error) return {K::Failed, fmt::format("{} (saída {}): {}", error->code, signed_code, error->message)};
  return {K::Failed, fmt::format("saída {}", signed_code)};
}

std::string outcome_log_form(const BuilderOutcome& outcome) {
  switch (outcome.kind) {
    case BuilderOutcome::Kind::Done: return "Done";
    case BuilderOutcome::Kind::Cancelled: return "Cancelled";
    case BuilderOutcome::Kind::Unsupported: return "Unsupported";
    case BuilderOutcome::Kind::Failed: break;
  }
  // Escaped so that a builder message keeps the log at one line per entry.
  std::string quoted = "Failed(\"";
  for (char c : outcome.text) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default: quoted += c;
    }
  }
  return quoted + "\")";
}

std::uint64_t rounded_mebibytes(std::uint64_t bytes) {
  // (bytes + 524288) / 1048576 without wrapping near the top of the range.
  return bytes / 1048576 + (bytes % 1048576 >= 524288 ? 1 : 0);
}

std::string clean_notice(const Status& result, std::uint64_t usage_bytes) {
  if (!result) return fmt::format("Não deu pra apagar: {}", result.error());
  return fmt::format("Apaguei {} MB. Se o jogo atualizar, a engine baixa de novo (~100 MB).",
                     rounded_mebibytes(usage_bytes));
}

BuildProgressReader::BuildProgressReader(bool engine_existed, std::string default_mode, Clock::TimePoint started)
    : engine_existed_(engine_existed), default_mode_(std::move(default_mode)), last_store_(started) {}

std::optional<RunningProgress> BuildProgressReader::feed(std::string_view line, Clock::TimePoint now) {
  auto parsed = parse_builder_line(line);
  if (!parsed) return std::nullopt;
  if (auto* e = std::get_if<ErrorLine>(&*parsed)) {
    error_ = *e;
    return std::nullopt;
  }
  auto* p = std::get_if<ProgressLine>(&*parsed);
  if (!p) return std::nullopt;
  largest_ = std::max(largest_, p->percent);
  if (now - last_store_ <= std::chrono::milliseconds(250) && largest_ < 100.0f) return std::nullopt;
  last_store_ = now;
  std::string mode = p->mode.empty() ? default_mode_ : p->mode;
  return RunningProgress{p->eta_s, builder_mode_label(engine_existed_, mode), p->phase, largest_};
}

void LineSplitter::push(std::string_view bytes) {
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<std::string> LineSplitter::next_line() {
  std::size_t lf = buffer_.find('\n', start_);
  if (lf == std::string::npos) {
    // Keep only the unended rest so the buffer does not grow with the output.
    buffer_.erase(0, start_);
    start_ = 0;
    return std::nullopt;
  }
  std::size_t end = lf;
  if (end > start_ && buffer_[end - 1] == '\r') --end;
  std::string line = buffer_.substr(start_, end - start_);
  start_ = lf + 1;
  return line;
}

std::optional<std::string> LineSplitter::finish() {
  if (start_ >= buffer_.size()) return std::nullopt;
  std::string rest = buffer_.substr(start_);
  buffer_.clear();
  start_ = 0;
  return rest;
}

}  // namespace tl
