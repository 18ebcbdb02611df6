// Patch path and file digest, each against references timed in the same run
// on the same machine.
//
// apply_entry on a 40 MB game file, on two bodies: "records" (a few thousand
// records repeated in a skewed mix) and "swf-like" (script bytecode, shape
// and symbol tables mixed with already-compressed bitmaps, JPEG and MP3
// data, as a game SWF holds). Against, on the same body: single-thread zlib
// level 9, and pigz -9 -z with the same thread count. Goals on 8 threads,
// the whole run pinned to 8 cores (taskset -c 0-7): apply_entry <= 1.2x pigz
// and <= 0.18x zlib 9, on both bodies. The CPU time apply_entry spends over
// all its threads is printed too: on a shared machine the wall-clock ratio
// against one thread of zlib moves with the load, the CPU time hardly does.
//
// sha256sum's time / sha256_file's time on a 1 GiB file (goal >= 0.9).
//
// Usage: bench_patch [threads] (default 8): the threads apply_entry deflates
// on and pigz's -p. The machine may be shared: apply_entry and pigz run in
// turn, round after round, and the figures are minima and medians over the
// rounds.
#include <fmt/format.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "delta.h"
#include "inflate.h"
#include "patch_fast.h"
#include "patchlib/digest.h"
#include "patchlib/patch.h"
#include "patchlib/swf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBody = 40'000'000;
constexpr int kRounds = 7;
constexpr int kZlibRuns = 2;
constexpr int kStepRuns = 3;

double seconds(const std::function<void()>& fn) {
  const auto t0 = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Times {
  std::vector<double> runs;
  void add(double t) { runs.push_back(t); }
  double min() const { return *std::min_element(runs.begin(), runs.end()); }
  double median() const {
    std::vector<double> s = runs;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
  }
};

// Process CPU time (all threads) of fn, and its wall time.
double cpu_seconds(const std::function<void()>& fn, double& wall) {
  const std::clock_t c0 = std::clock();
  wall = seconds(fn);
  return static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
}

double best_of(int runs, const std::function<void()>& fn) {
  Times t;
  for (int i = 0; i < runs; ++i) t.add(seconds(fn));
  return t.min();
}

void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string zlib9(std::string_view bytes, int level = 9) {
  uLongf len = compressBound(bytes.size());
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
            level);
  out.resize(len);
  return out;
}

// Stock zlib reading a zlib stream whose output length is known.
bool stock_inflate(std::string_view stream, std::string_view want) {
  std::string out(want.size() + 1, '\0');
  uLongf len = out.size();
  uLong in_len = stream.size();
  if (uncompress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(stream.data()),
                  &in_len) != Z_OK)
    return false;
  return len == want.size() && std::string_view(out.data(), len) == want;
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

// --- bodies -------------------------------------------------------------------

// A few thousand distinct records (tag headers, shape and script bytes)
// repeated in a skewed mix, with some noise between them.
std::string records_body(std::size_t n, std::mt19937& rng) {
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

// A game SWF's body: tags with their record headers. About half the bytes
// are script bytecode (idioms over a skewed opcode mix, operands indexing
// shared pools), shape records and symbol tables; the rest is data that is
// compressed already: zlib-packed bitmaps, JPEG and MP3 frames.
class SwfLikeBody {
public:
  explicit SwfLikeBody(std::mt19937& rng) : rng_(rng) {
    static constexpr const char* kParts[] = {
        "get", "set", "on", "Player", "Hit", "Box", "Anim", "State", "Frame", "Weapon", "Legend", "Damage", "Force",
        "Sprite", "Button", "Menu", "Text", "Sound", "Net", "Sync", "Input", "Update", "Draw", "Load", "Event", "Skin",
        "Map", "Team", "Score", "Timer", "Attack", "Dodge", "Jump", "Throw", "Item", "Queue", "Lobby", "Match", "_"};
    for (auto& name : names_) {
      for (int k = 1 + static_cast<int>(rng_() % 3); k >= 0; --k) name += kParts[rng_() % std::size(kParts)];
      if (rng_() % 4 == 0) name += std::to_string(rng_() % 100);
    }
    for (auto& idiom : idioms_) idiom = code(8 + rng_() % 40);
  }

  std::string make(std::size_t n) {
    std::string out;
    out.reserve(n + (1 << 20));
    out.append("\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00\x00\x18\x01\x00", 13);  // frame rect, rate, count
    tag(out, 69, std::string("\x08\x00\x00\x00", 4));                        // file attributes
    while (out.size() < n) {
      const unsigned pick = rng_() % 100;
      if (pick < 8) tag(out, 82, script(200'000 + rng_() % 600'000));  // DoABC
      else if (pick < 40) tag(out, 83, shape(1'000 + rng_() % 20'000));
      else if (pick < 50) tag(out, 76, symbols(500 + rng_() % 8'000));
      else if (pick < 68) tag(out, 36, bitmap(10'000 + rng_() % 200'000));
      else if (pick < 78) tag(out, 21, jpeg(10'000 + rng_() % 120'000));
      else tag(out, 14, sound(20'000 + rng_() % 200'000));
    }
    out.resize(n);
    return out;
  }

private:
  static void tag(std::string& out, unsigned code, std::string_view data) {
    if (data.size() < 0x3f) {
      put_le(out, code << 6 | data.size(), 2);
    } else {
      put_le(out, code << 6 | 0x3f, 2);
      put_le(out, data.size(), 4);
    }
    out += data;
  }

  std::size_t skewed(std::size_t range) { return ((rng_() % 64) * (rng_() % 64) + rng_() % 8) % range; }

  void u30(std::string& out, std::uint32_t v) {
    do {
      out.push_back(static_cast<char>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
      v >>= 7;
    } while (v != 0);
  }

  // AVM2-like instructions: opcode, then its operands.
  std::string code(std::size_t n) {
    static constexpr unsigned char kNoOperand[] = {0xd0, 0xd1, 0xd2, 0xd3, 0x30, 0x47, 0x48, 0xa0, 0xa1, 0xa2,
                                                   0x82, 0x20, 0x26, 0x27, 0x2a, 0x29, 0x75, 0x73, 0xc0, 0xad};
    static constexpr unsigned char kIndex[] = {0x66, 0x61, 0x68, 0x5d, 0x60, 0x2c, 0x63, 0x62, 0x6c, 0x6d, 0x80};
    static constexpr unsigned char kCall[] = {0x4f, 0x46, 0x4a, 0x45};
    static constexpr unsigned char kBranch[] = {0x10, 0x11, 0x12, 0x0c, 0x0f};
    std::string out;
    while (out.size() < n) {
      const unsigned kind = rng_() % 16;
      if (kind < 6) {
        out.push_back(static_cast<char>(kNoOperand[skewed(std::size(kNoOperand))]));
      } else if (kind < 11) {
        out.push_back(static_cast<char>(kIndex[skewed(std::size(kIndex))]));
        u30(out, static_cast<std::uint32_t>(skewed(3000)));
      } else if (kind < 14) {
        out.push_back(static_cast<char>(kCall[rng_() % std::size(kCall)]));
        u30(out, static_cast<std::uint32_t>(skewed(3000)));
        u30(out, rng_() % 4);
      } else if (kind < 15) {
        out.push_back(static_cast<char>(kBranch[rng_() % std::size(kBranch)]));
        put_le(out, rng_() % 400, 3);
      } else {
        out.push_back('\x24');  // pushbyte
        out.push_back(static_cast<char>(rng_() % 32));
      }
    }
    return out;
  }

  // Constant pools (names), then method bodies made of common idioms with
  // some fresh code between them.
  std::string script(std::size_t n) {
    std::string out("\x01\x00\x00\x00\x00\x10\x00\x2e\x00", 9);
    for (std::size_t i = 0, count = 200 + rng_() % 800; i < count; ++i) {
      const std::string& name = names_[skewed(names_.size())];
      u30(out, static_cast<std::uint32_t>(name.size()));
      out += name;
    }
    while (out.size() < n) {
      u30(out, static_cast<std::uint32_t>(rng_() % 5000));  // method index, max stack, locals
      out.push_back(static_cast<char>(rng_() % 8));
      out.push_back(static_cast<char>(rng_() % 12));
      for (int k = 2 + static_cast<int>(rng_() % 12); k > 0; --k) {
        if (rng_() % 4 == 0) out += code(4 + rng_() % 24);
        else out += idioms_[skewed(idioms_.size())];
      }
    }
    return out;
  }

  // Bit-packed edge records: small deltas in narrow fields.
  std::string shape(std::size_t n) {
    std::string out;
    put_le(out, rng_() % 4000, 2);
    while (out.size() < n) {
      const unsigned bits = 4 + rng_() % 4;
      std::uint64_t acc = 0x2u | (bits & 0xf) << 2;
      int used = 6;
      for (int e = 0; e < 6; ++e) {
        acc |= static_cast<std::uint64_t>(rng_() % (1u << bits)) << used;
        used += static_cast<int>(bits);
      }
      put_le(out, acc, (used + 7) / 8);
    }
    return out;
  }

  std::string symbols(std::size_t n) {
    std::string out;
    while (out.size() < n) {
      put_le(out, rng_() % 6000, 2);
      out += "a_";
      out += names_[skewed(names_.size())];
      out.push_back('\0');
    }
    return out;
  }

  // Lossless bitmaps: zlib-compressed ARGB rows (gradients, flat runs, noise).
  std::string bitmap(std::size_t n) {
    const unsigned width = 64 + rng_() % 448;
    std::string out;
    out.push_back(5);
    put_le(out, width, 2);
    std::string pixels;
    while (pixels.size() < 3 * n) {
      const unsigned base = rng_();
      const unsigned flat = rng_() % 3;
      for (unsigned x = 0; x < width; ++x) {
        const unsigned noise = flat == 0 ? 0 : rng_() % (flat * 12);
        pixels.push_back('\xff');
        for (int c = 0; c < 3; ++c) pixels.push_back(static_cast<char>((base >> (8 * c)) + x / (c + 1) + noise));
      }
    }
    out += zlib9(pixels, 6);
    out.resize(std::min(out.size(), n));
    return out;
  }

  // Entropy-coded scan data with the stuffing and markers of a JPEG.
  std::string jpeg(std::size_t n) {
    std::string out("\xff\xd8\xff\xdb\x00\x43\x00", 7);
    for (int i = 0; i < 64; ++i) out.push_back(static_cast<char>(2 + i / 4 + rng_() % 3));
    out.append("\xff\xc4\x00\x1f\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00", 16);
    out.append("\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00", 14);
    while (out.size() + 2 < n) {
      const char c = static_cast<char>(rng_());
      out.push_back(c);
      if (c == '\xff') out.push_back('\0');
    }
    out.append("\xff\xd9", 2);
    return out;
  }

  // MP3 frames: header, side information, entropy-coded main data.
  std::string sound(std::size_t n) {
    std::string out;
    out.push_back('\x2f');
    put_le(out, rng_() % 1'000'000, 4);
    put_le(out, 0, 2);
    for (unsigned frame = 0; out.size() < n; ++frame) {
      out.append("\xff\xfb\x90\x64", 4);
      const std::size_t size = 417 + frame % 3 / 2;
      for (std::size_t i = 4; i < size; ++i) out.push_back(static_cast<char>(rng_()));
    }
    return out;
  }

  std::mt19937& rng_;
  std::vector<std::string> names_ = std::vector<std::string>(4000);
  std::vector<std::string> idioms_ = std::vector<std::string>(2000);
};

std::string fws_of(std::string_view body) {
  std::string f = "FWS\x0e";
  put_le(f, 8 + body.size(), 4);
  f += body;
  return f;
}

void add_block(std::string& delta, std::string_view old, std::string_view wanted, std::string_view copy) {
  put_le(delta, wanted.size(), 8);
  put_le(delta, copy.size(), 8);
  put_le(delta, 0, 8);
  for (std::size_t i = 0; i < wanted.size(); ++i)
    delta.push_back(static_cast<char>(static_cast<unsigned char>(wanted[i]) - static_cast<unsigned char>(old[i])));
  delta += copy;
}

// --- one body ----------------------------------------------------------------

struct Setup {
  std::string game;      // CWS of the old file, one stock zlib stream
  std::string new_fws;   // what apply_entry must rebuild
  std::string payload;   // the entry's raw-deflated delta
  tl::Entry entry;
};

// The new file: scattered edits, a block inserted in the middle, a tail; the
// delta adds over the first half and copies the inserted bytes, then adds
// over the rest and copies the tail.
Setup setup_for(const std::string& old_body, const std::string& inserted, std::mt19937& rng) {
  Setup s;
  const std::string old_fws = fws_of(old_body);
  s.game = "CWS" + old_fws.substr(3, 5) + zlib9(old_body);
  std::string edited = old_body;
  for (int i = 0; i < 5000; ++i) edited[rng() % edited.size()] = static_cast<char>(rng());
  const std::size_t cut = edited.size() / 2;
  const std::string tail = "tail of the patched file";
  s.new_fws = fws_of(edited.substr(0, cut) + inserted + edited.substr(cut) + tail);

  const std::string_view o = old_fws;
  const std::string_view w = s.new_fws;
  const std::size_t split = 8 + cut;
  std::string delta;
  add_block(delta, o.substr(0, split), w.substr(0, split), inserted);
  add_block(delta, o.substr(split), w.substr(split + inserted.size(), o.size() - split), tail);
  s.payload = raw_deflate(delta);
  s.entry = tl::Entry{"steam", "11.00.36258", tl::sha256_hex(s.game), "bench", tl::sha256_hex(s.new_fws), 0,
                      s.payload.size()};
  return s;
}

std::string apply_or_die(const Setup& s) {
  auto r = tl::apply_entry(s.payload, s.entry, s.game);
  if (!r) {
    fmt::print(stderr, "apply_entry failed: {}\n", r.error());
    std::exit(1);
  }
  return std::move(*r);
}

struct BodyResult {
  double vs_zlib;
  double vs_pigz;
};

BodyResult bench_body(const char* name, const Setup& s, unsigned threads) {
  const std::string_view body = std::string_view(s.new_fws).substr(8);
  const fs::path file = fs::temp_directory_path() / fmt::format("tamberlune-bench-{}-{}.bin", ::getpid(), name);
  std::ofstream(file, std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
  const std::string pigz_cmd = fmt::format("pigz -9 -z -p {} -c '{}'", threads, file.string());
  const auto run = [](const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
      fmt::print(stderr, "pigz failed (is it installed?)\n");
      std::exit(1);
    }
  };
  run(pigz_cmd + fmt::format(" > '{}.z'", file.string()));  // its output's size, untimed
  const auto pigz_size = fs::file_size(file.string() + ".z");
  fs::remove(file.string() + ".z");

  const std::string result = apply_or_die(s);
  if (result.substr(0, 8) != "CWS" + s.new_fws.substr(3, 5) || !stock_inflate(std::string_view(result).substr(8), body)) {
    fmt::print(stderr, "{}: the patched file does not read back with stock zlib\n", name);
    std::exit(1);
  }

  // In turn, round after round, so that a busy spell of the machine hits both.
  Times apply;
  Times apply_cpu;
  Times pigz;
  Times zlib;
  std::string reference;
  // The result of each call is freed outside the timed span: that is the
  // caller's work, after writing the file (as pigz's goes to /dev/null).
  std::string kept;
  for (int round = 0; round < kRounds; ++round) {
    kept = std::string();
    double wall = 0;
    apply_cpu.add(cpu_seconds([&] { kept = apply_or_die(s); }, wall));
    apply.add(wall);
    pigz.add(seconds([&] { run(pigz_cmd + " > /dev/null"); }));
    if (round < kZlibRuns) {
      reference = std::string();
      zlib.add(seconds([&] { reference = zlib9(body); }));
    }
  }
  fs::remove(file);

  // Each step alone, as apply_entry's pipelined path does it (it overlaps
  // all but the first), and swf_decompress as the step-by-step path has it.
  const std::string_view stream = std::string_view(s.payload).substr(s.entry.offset, s.entry.len);
  const std::string old = tl::swf_decompress(s.game).value();
  const std::string delta = tl::detail::inflate_capped(stream, tl::detail::Wrapper::Raw, tl::kInflateCap).value();
  const std::string_view game_stream = std::string_view(s.game).substr(8);
  struct Step {
    const char* name;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"digest of the game file", [&] { (void)tl::sha256_hex(s.game); }},
      {"game inflate (streamed)",
       [&] { (void)tl::detail::inflate_capped(game_stream, tl::detail::Wrapper::Zlib, tl::kInflateCap, 8); }},
      {"delta inflate (one pass)",
       [&] {
         (void)tl::detail::inflate_capped(stream, tl::detail::Wrapper::Raw, tl::kInflateCap, 0,
                                          tl::detail::delta_room(s.game));
       }},
      {"delta apply", [&] { (void)tl::detail::apply_delta(old, delta); }},
      {"digest of the result", [&] { (void)tl::sha256_hex(s.new_fws); }},
      {"deflate (swf_compress)", [&] { (void)tl::swf_compress(s.new_fws); }},
      {"swf_decompress (whole)", [&] { (void)tl::swf_decompress(s.game); }},
  };

  const BodyResult r{apply.min() / zlib.min(), apply.min() / pigz.min()};
  fmt::print("patch [{}]: {:.1f} MB file, game file {:.1f} MB, delta {} bytes deflated, {} threads\n", name,
             s.new_fws.size() / 1e6, s.game.size() / 1e6, s.payload.size(), threads);
  fmt::print("patch [{}]: apply_entry {:.3f} s (median {:.3f}), pigz -9 -z -p {} {:.3f} s (median {:.3f}), "
             "zlib 9 single thread {:.3f} s\n",
             name, apply.min(), apply.median(), threads, pigz.min(), pigz.median(), zlib.min());
  fmt::print("patch [{}]: output {} bytes, pigz {} bytes, zlib single stream {} bytes\n", name, result.size() - 8,
             pigz_size, reference.size());
  fmt::print("patch [{}]: apply_entry / zlib 9 = {:.3f}, apply_entry / pigz = {:.3f} (medians: {:.3f}, {:.3f})\n", name,
             r.vs_zlib, r.vs_pigz, apply.median() / zlib.median(), apply.median() / pigz.median());
  fmt::print("patch [{}]: apply_entry CPU time over its threads {:.3f} s (median {:.3f}); / {} threads / zlib 9 = "
             "{:.3f}\n",
             name, apply_cpu.min(), apply_cpu.median(), threads, apply_cpu.min() / threads / zlib.min());
  fmt::print("patch [{}]: steps alone, share of apply_entry's time (they overlap, so the shares may add past 100%):\n",
             name);
  for (const Step& step : steps) {
    const double t = best_of(kStepRuns, step.run);
    fmt::print("patch [{}]:   {:<26} {:.3f} s  {:5.1f}%\n", name, step.name, t, 100 * t / apply.min());
  }
  return r;
}

int bench_patch(unsigned threads) {
  tl::set_patch_threads(threads);
  std::mt19937 rng(20261209);
  std::string inserted(65536, '\0');
  for (char& c : inserted) c = static_cast<char>(rng() % 96 + 16);
  const BodyResult records = bench_body("records", setup_for(records_body(kBody, rng), inserted, rng), threads);

  // A new bitmap of 1 MiB inserted: compressed bytes copied from the delta.
  std::string blob(1 << 20, '\0');
  for (char& c : blob) c = static_cast<char>(rng());
  const BodyResult swf = bench_body("swf-like", setup_for(SwfLikeBody(rng).make(kBody), blob, rng), threads);

  fmt::print("patch: apply_entry / pigz: records {:.3f}, swf-like {:.3f} (goal <= 1.2, 8 threads pinned to 8 cores)\n",
             records.vs_pigz, swf.vs_pigz);
  fmt::print("patch: apply_entry / zlib 9: records {:.3f}, swf-like {:.3f} (goal <= 0.18, 8 threads pinned to 8 cores)\n",
             records.vs_zlib, swf.vs_zlib);
  return 0;
}

// --- file digest ------------------------------------------------------------

int bench_sha256_file() {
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
  const double t_ours = best_of(3, [&] { ours = tl::sha256_file(file).value(); });
  const std::string cmd = fmt::format("sha256sum '{}' > '{}.out'", file.string(), file.string());
  const double t_tool = best_of(3, [&] {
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

int main(int argc, char** argv) {
  const unsigned threads = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 8;
  if (threads == 0) {
    fmt::print(stderr, "usage: bench_patch [threads]\n");
    return 2;
  }
  return bench_patch(threads) | bench_sha256_file();
}
