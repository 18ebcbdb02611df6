// Clip audio: the stream callback's conversion of one 10 ms device buffer
// (44.1 kHz 6-channel float to 48 kHz stereo 16-bit), which runs on the audio
// layer's thread, and the capture thread's write of one 10 ms chunk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "clipaudio/convert.h"
#include "clipaudio/segments.h"

namespace {

void BM_ConvertBuffer(benchmark::State& state) {
  tl::CaptureCallbackState st;
  st.sender = std::make_shared<tl::AudioChunkChannel>();
  st.in_channels = 6;
  st.step = 44100.0 / 48000.0;
  std::vector<float> buf(441 * 6, 0.25f);
  for (auto _ : state) benchmark::DoNotOptimize(tl::convert_capture(st, buf));
  state.SetItemsProcessed(state.iterations() * 441);
}
BENCHMARK(BM_ConvertBuffer);

void BM_WriteChunk(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / "tl-bench-clip-audio";
  std::filesystem::remove_all(dir);
  {
    tl::WavSegmentWriter w(dir, false);
    std::vector<std::int16_t> chunk(480 * 2, 100);
    double t = 1e12;
    for (auto _ : state) {
      tl::write_audio_at(w, chunk, t);
      t += 10;
    }
    state.SetBytesProcessed(state.iterations() * chunk.size() * 2);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteChunk);

}  // namespace

BENCHMARK_MAIN();
