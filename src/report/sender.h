#pragma once
// Sends a problem report to the maker's server, only over HTTPS: manual
// reports to "api/report", automatic ones to "api/telemetry".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/report_data.h"

namespace tl {

inline constexpr const char* kReportTooLarge = "Relatório grande demais.";
inline constexpr const char* kReportRefusedStatus = "O servidor recusou ({}).";
inline constexpr std::uint64_t kReportReplyLimit = 65536;
inline constexpr unsigned kReportSeconds = 20;

struct ReportAccepted {
  std::int64_t id = 0;  // the report number the server gave
  std::string message;  // possibly empty
  bool operator==(const ReportAccepted&) const = default;
};
struct ReportRefused {
  std::string text;  // shown to the user as it is
  bool operator==(const ReportRefused&) const = default;
};
using ReportOutcome = std::variant<ReportAccepted, ReportRefused>;

// The request body: the document's texts and logs, the trimmed and scrubbed
// description when there is one, the error when there is one, and either the
// install id (automatic) or the palettes and the account (manual). The
// description is scrubbed with the extra words too (the account token: a user
// may paste it without knowing what it is).
nlohmann::json report_body(const ReportData& data, const std::vector<std::string>& extra_words = {});

// What the server's answer says: accepted when its body is a UTF-8 JSON
// object with "ok": true, else refused with its "message", the text for 413
// or the status. An unreadable body is passed as "". Any thread.
ReportOutcome report_reply_outcome(long status, std::string_view body);

// POSTs the body to the report address under the status URL's base, within
// 20 seconds; a manual report carries "Authorization: Bearer {token}" when a
// token is given. An accepted report deletes launcher-crash.txt. Never fails:
// every problem is refused with its text. Blocks: worker threads only.
ReportOutcome send_report(const ReportData& data, std::string_view status_url, const std::optional<std::string>& token);

}  // namespace tl
