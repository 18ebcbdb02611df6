// Patch path and file digest, each as a ratio against a reference measured
// in the same run on the same machine:
//   apply_entry on a 40 MB game file / single-thread zlib level 9 of the same
//   body (goal <= 0.35 on 8 cores);
//   sha256sum's time / sha256_file's time on a 1 GiB file (goal >= 0.9).
#include <fmt/format.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "patchlib/digest.h"
#include "patchlib/patch.h"
#include "patchlib/swf.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& fn, int runs = 3) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// SWF-like body: a few thousand distinct records (tag headers, shape and
// script bytes) repeated in a skewed mix, with some noise between them.
std::string synthetic_body(std::size_t n, std::mt19937& rng) {
  std::vector<std::string> records(4096);
  for (auto& r : records) {
    r.resize(16 + rng() % 240);
    for (char& c : r) c = static_cast<char>(rng() % 96 + 16);
  }
  std::string out;
  out.reserve(n + 512);
  while (out.size() < n) {
    const std::size_t pick = (rng() % 64) * (rng() % 64);  // skewed towards small indexes
    out += records[pick % records.size()];
    for (int k = static_cast<int>(rng() % 12); k > 0; --k) out.push_back(static_cast<char>(rng()));
  }
  out.resize(n);
  return out;
}

std::string fws_of(std::string_view body) {
  std::string f = "FWS\x0e";
  put_le(f, 8 + body.size(), 4);
  f += body;
  return f;
}

std::string zlib9(std::string_view bytes) {
  uLongf len = compressBound(bytes.size());
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
  out.resize(len);
  return out;
}

std::string raw_deflate(std::string_view bytes) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void add_block(std::string& delta, std::string_view old, std::string_view wanted, std::string_view copy) {
  put_le(delta, wanted.size(), 8);
  put_le(delta, copy.size(), 8);
  put_le(delta, 0, 8);
  for (std::size_t i = 0; i < wanted.size(); ++i)
    delta.push_back(static_cast<char>(static_cast<unsigned char>(wanted[i]) - static_cast<unsigned char>(old[i])));
  delta += copy;
}

int bench_patch() {
  constexpr std::size_t kBody = 40'000'000;
  std::mt19937 rng(20261209);
  const std::string old_body = synthetic_body(kBody, rng);
  const std::string old_fws = fws_of(old_body);
  const std::string game = "CWS" + old_fws.substr(3, 5) + zlib9(old_body);

  // The new file: scattered edits, 64 KiB inserted in the middle, a tail.
  std::string edited = old_body;
  for (int i = 0; i < 5000; ++i) edited[rng() % edited.size()] = static_cast<char>(rng());
  const std::size_t cut = edited.size() / 2;
  std::string inserted(65536, '\0');
  for (char& c : inserted) c = static_cast<char>(rng() % 96 + 16);
  const std::string tail = "tail of the patched file";
  const std::string new_body = edited.substr(0, cut) + inserted + edited.substr(cut) + tail;
  const std::string new_fws = fws_of(new_body);

  // The real delta over the FWS files (header included): add over the first
  // half and copy the inserted bytes, then add over the rest and copy the tail.
  const std::string_view o = old_fws;
  const std::string_view w = new_fws;
  const std::size_t split = 8 + cut;
  std::string delta;
  add_block(delta, o.substr(0, split), w.substr(0, split), inserted);
  add_block(delta, o.substr(split), w.substr(split + inserted.size(), o.size() - split), tail);
  const std::string payload = raw_deflate(delta);
  const tl::Entry entry{"steam", "11.00.36258", tl::sha256_hex(game), "bench", tl::sha256_hex(new_fws), 0, payload.size()};

  std::string result;
  const double t_apply = seconds_of([&] {
    auto r = tl::apply_entry(payload, entry, game);
    if (!r) {
      fmt::print(stderr, "apply_entry failed: {}\n", r.error());
      std::exit(1);
    }
    result = std::move(*r);
  });
  const auto back = tl::swf_decompress(result);
  if (!back || *back != new_fws) {
    fmt::print(stderr, "patched file does not read back\n");
    return 1;
  }
  std::string reference;
  const double t_zlib = seconds_of([&] { reference = zlib9(new_body); }, 1);

  fmt::print("patch: {:.1f} MB game file, delta {} bytes deflated, {} threads\n", new_fws.size() / 1e6, payload.size(),
             std::thread::hardware_concurrency());
  fmt::print("patch: apply_entry {:.3f} s, zlib level 9 single thread {:.3f} s\n", t_apply, t_zlib);
  fmt::print("patch: output {} bytes vs {} bytes (single stream)\n", result.size(), reference.size() + 8);
  fmt::print("patch: ratio {:.3f} (goal <= 0.35 on 8 cores)\n", t_apply / t_zlib);

  // Where the time goes, step by step.
  const double t_digest = seconds_of([&] { (void)tl::sha256_hex(game); });
  const double t_unpack = seconds_of([&] { (void)tl::swf_decompress(game); });
  const double t_pack = seconds_of([&] { (void)tl::swf_compress(new_fws); });
  fmt::print("patch: steps: digest {:.3f} s, swf_decompress {:.3f} s, swf_compress {:.3f} s\n", t_digest, t_unpack,
             t_pack);
  return 0;
}

int bench_sha256_file() {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / fmt::format("tamberlune-bench-{}.bin", ::getpid());
  {
    std::mt19937_64 rng(7);
    std::vector<std::uint64_t> block(1 << 17);  // 1 MiB
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 1024; ++i) {
      for (auto& v : block) v = rng();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  std::string ours;
  const double t_ours = seconds_of([&] { ours = tl::sha256_file(file).value(); });
  const std::string cmd = fmt::format("sha256sum '{}' > '{}.out'", file.string(), file.string());
  const double t_tool = seconds_of([&] {
    if (std::system(cmd.c_str()) != 0) std::exit(1);
  });
  std::ifstream tool_out(file.string() + ".out");
  std::string tool_hex;
  tool_out >> tool_hex;
  fs::remove(file);
  fs::remove(file.string() + ".out");
  if (tool_hex != ours) {
    fmt::print(stderr, "sha256_file disagrees with sha256sum\n");
    return 1;
  }
  fmt::print("sha256_file: 1 GiB in {:.3f} s, sha256sum {:.3f} s\n", t_ours, t_tool);
  fmt::print("sha256_file: ratio {:.3f} (goal >= 0.9)\n", t_tool / t_ours);
  return 0;
}

}  // namespace

int main() { return bench_patch() | bench_sha256_file(); }
