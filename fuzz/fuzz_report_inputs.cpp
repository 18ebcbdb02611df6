// What the problem reports read from disk and from the maker's server, in a
// data folder of its own. The first byte picks the reader, the rest is the
// file or the body:
//   0  relatorios.json as the automatic report's gate reads and rewrites it:
//      the rewritten history holds at most five recent sends, this one last;
//   1  the report server's reply (any status): a refusal always has a text;
//   2  the engine's crash-stack.txt, bh-errors.txt, bh-controllers.txt and
//      boot.txt and the launcher's crash file, all with these bytes, as a
//      manual report collects them: every log is valid UTF-8 within the
//      reports' budget, and the body serialises;
//   3  the launcher's crash file as the next start reads its first line.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/folders.h"
#include "core/json.h"
#include "core/settings.h"
#include "core/unicode.h"
#include "engine/folders.h"
#include "report/auto_report.h"
#include "report/report_data.h"
#include "report/sender.h"

namespace fs = std::filesystem;

namespace {

fs::path g_data;

void put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

void gate(std::string_view in) {
  put(tl::report_history_path(), in);
  tl::Settings settings;
  tl::set_setting(settings, "relatorios_aviso", "1");
  const std::uint64_t now = 1'800'000'000;
  if (tl::auto_report_gate(settings, "falhou de um jeito novo", true, now) != tl::AutoReportDecision::Send) return;
  std::ifstream f(tl::report_history_path(), std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(f), {}};
  const nlohmann::json doc = tl::parse_json(text);
  if (!doc.is_object() || !doc.contains("sent") || !doc["sent"].is_array()) std::abort();
  const auto& sent = doc["sent"];
  if (sent.empty() || sent.size() > std::size_t(tl::kAutoReportsPerDay)) std::abort();
  if (sent.back() != nlohmann::json::array({tl::report_key("falhou de um jeito novo"), now})) std::abort();
}

void reply(std::string_view in) {
  const long status = in.size() >= 2 ? 100 + (std::uint8_t(in[0]) << 8 | std::uint8_t(in[1])) % 500 : 200;
  auto outcome = tl::report_reply_outcome(status, in.size() >= 2 ? in.substr(2) : in);
  if (auto* refused = std::get_if<tl::ReportRefused>(&outcome); refused && refused->text.empty()) std::abort();
}

void manual_report(std::string_view in) {
  tl::EngineFolders folders;
  folders.storage = tl::engine_storage_dir();
  const fs::path logs = g_data / "engine" / "logs";
  for (const fs::path& p : {logs / "crash-stack.txt", logs / "boot.txt", folders.storage / "bh-errors.txt",
                            folders.storage / "bh-controllers.txt", tl::launcher_crash_path()})
    put(p, in);
  // A linked palette, so that the community's lines are looked for in these bytes too.
  put(folders.storage / "comunidade" / "estado.json", R"({"on":["minha-1"],"ids":{"minha-1":3}})");
  const tl::ReportData data = tl::build_report(tl::kReportManual, folders, "erro");
  for (const auto& log : data.logs)
    if (!tl::is_valid_utf8(log.text)) std::abort();
  if (tl::report_logs_size(data.logs) > tl::kReportLogsBudget) std::abort();
  (void)tl::report_body(data).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

void crash_line(std::string_view in) {
  put(tl::launcher_crash_path(), in);
  auto error = tl::previous_launcher_crash_error();
  if (!error || error->empty() || error->find('\n') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_report_inputs.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_data = pattern;
  setenv("TAMBERLUNE_DATA", pattern, 1);
  setenv("TAMBERLUNE_CONF", (g_data / "conf").c_str(), 1);
  unsetenv("TAMBERLUNE_NO_REPORTS");
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_data, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: gate(in); break;
    case 1: reply(in); break;
    case 2: manual_report(in); break;
    default: crash_line(in); break;
  }
  return 0;
}
