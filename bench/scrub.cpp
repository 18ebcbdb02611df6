// The scrubber over a 300 KB log: realistic lines (JSON lines with escaped
// paths, URLs, headers, addresses) and texts made to stress one pass each
// (every byte an "@", a "%", a backslash or a keyword). Goal: each well under
// a second; every pass is one walk, so all of them take time in proportion
// to the text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/env.h"
#include "report/scrub.h"

namespace {

constexpr std::size_t kLogBytes = 300 * 1024;

std::string repeat_to_size(const std::string& unit) {
  std::string out;
  out.reserve(kLogBytes + unit.size());
  while (out.size() < kLogBytes) out += unit;
  return out;
}

std::string realistic_log() {
  const std::vector<std::string> lines{
      R"(1741430000 {"event":"start","dir":"C:\\Users\\Joana Silva\\AppData\\Local\\tamberlune","v":"1.0.18"})",
      "1741430001 rede: GET https://tamberlune.invalid/api?token=aabbccdd00112233445566778899eeff&p=C%3A%5CUsers%5CJoana%20Silva%5Cx",
      R"(1741430002 conta {"token": "9f8e7d6c5b4a3210", "email":"joão.silva@exemplo.com.br"})",
      "1741430003 Authorization: Basic am9hbmE6c2VuaGExMjM=",
      "1741430004 rede: fe80::1c2b:3aff:fe4d:5e6f%12 e 192.168.0.10, placa 00:1A:2B:3C:4D:5E",
      "1741430005 steam 76561198012345678 STEAM_0:1:12345678 [U:1:24691357] S-1-5-21-1004336348-1177238915-682003330-1001",
      "1741430006 engine: gpu at frame 1200: 16ms, versão 8.03.1.2, tl::update em game-dx11.hl",
      "1741430007 comunidade: mod-3 registered as colour 12 by joana in /home/joana/.local/share",
  };
  std::string unit;
  for (const auto& l : lines) unit += l + "\n";
  return repeat_to_size(unit);
}

void run(benchmark::State& state, const std::string& text) {
  tl::env_set("USER", "joana");
  const std::vector<std::string> token{"AABBCCDD00112233445566778899EEFF"};
  for (auto _ : state) benchmark::DoNotOptimize(tl::scrub_personal_data(text, token));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_RealisticLog(benchmark::State& state) { run(state, realistic_log()); }
void BM_AtSigns(benchmark::State& state) { run(state, repeat_to_size("a.b@")); }
void BM_EncodedAtSigns(benchmark::State& state) { run(state, repeat_to_size("x%40")); }
void BM_Backslashes(benchmark::State& state) { run(state, repeat_to_size("\\\\\\\\Users\\ x")); }
void BM_BlanksInNames(benchmark::State& state) { run(state, repeat_to_size("/home/a b c d e f g h i j ")); }
void BM_Keywords(benchmark::State& state) { run(state, repeat_to_size("token=\"token: basic bearer ")); }
void BM_Colons(benchmark::State& state) { run(state, repeat_to_size("1:2:3:4:5:6:7:")); }
void BM_AlmostTheToken(benchmark::State& state) { run(state, repeat_to_size("aabbccdd00112233445566778899eefg")); }
void BM_Escapes(benchmark::State& state) { run(state, repeat_to_size("%4A\\u00e9\\n+")); }

}  // namespace

BENCHMARK(BM_RealisticLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtSigns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodedAtSigns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backslashes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlanksInNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keywords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Colons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlmostTheToken)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Escapes)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
