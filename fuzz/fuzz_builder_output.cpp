// The engine builder's standard output (a child process's bytes) through the
// line reader the build job uses: the stored percentage stays within 0..100
// and never falls, and find_json_line_of_type only returns a line of the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "engine/builder_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  tl::BuildProgressReader reader(size % 2 == 0, "full", {});
  tl::LineSplitter lines;
  lines.push(in);
  float last = 0;
  tl::Clock::TimePoint t{};
  auto take = [&](const std::string& line) {
    if (!tl::is_valid_utf8(line)) return false;
    t += std::chrono::milliseconds(100);
    if (auto stored = reader.feed(line, t)) {
      if (!(stored->percent >= last && stored->percent <= 100.0f)) std::abort();
      last = stored->percent;
    }
    return true;
  };
  bool go_on = true;
  while (go_on) {
    auto line = lines.next_line();
    if (!line) break;
    go_on = take(*line);
  }
  if (go_on)
    if (auto rest = lines.finish()) take(*rest);
  (void)reader.finish(size % 300);
  for (const char* word : {"status", "error"}) {
    if (auto found = tl::find_json_line_of_type(in, word); found && in.find(*found) == std::string_view::npos)
      std::abort();
  }
  (void)tl::read_status_answer(in, "exit code: 1");
  return 0;
}
