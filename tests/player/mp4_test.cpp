/*
 * Builds small MP4 byte strings and checks what the box walk, the descriptor reader, the sample
 * table builder and the movie reader make of them, including sizes and counts that contradict the
 * bytes. Helpers write single table boxes; samples_of runs joined tables through
 * build_sample_list, while read_file_movie takes a whole file through read_movie_box and then
 * read_movie. The last tests compare fixture clips with probed packets and known edit lists. Tests
 * share no state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "fixtures.h"
#include "player/mp4.h"
#include "support/mp4_writer.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

using test::be16;
using test::be32;
using test::be64;
using test::box;
using test::full_box;

// The whole file through the box walk and the movie reader.
Result<Movie> read_file_movie(const std::string& bytes) {
  auto moov = read_movie_box(bytes.size(), [&](std::uint64_t off, std::uint32_t n, std::string& out) -> Status {
    // The offset is tested first because the subtraction is unsigned: past the end it would wrap
    // to a huge number and let the read through.
    if (off > bytes.size() || bytes.size() - off < n) return fail("curto");
    out = bytes.substr(off, n);
    return {};
  });
  if (!moov) return fail(moov.error());
  return read_movie(*moov);
}

// The count is a separate argument, not taken from sizes, so a table can declare more samples than
// it lists. With a nonzero fixed size the list stays empty.
std::string stsz(std::uint32_t fixed, std::uint32_t count, const std::vector<std::uint32_t>& sizes = {}) {
  std::string e;
  for (auto s : sizes) e += be32(s);
  return full_box("stsz", 0, be32(fixed) + be32(count) + e);
}
std::string stco(const std::vector<std::uint32_t>& offsets) {
  std::string e;
  for (auto o : offsets) e += be32(o);
  return full_box("stco", 0, be32(std::uint32_t(offsets.size())) + e);
}
// stts and ctts entries are two numbers, stsc entries three: first chunk, samples per chunk and
// the sample description index in third. Without it each later stsc entry would be read four bytes
// off.
std::string pairs(std::string_view type, std::uint8_t version, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& v,
                  std::uint32_t third = 1) {
  std::string e;
  for (auto [a, b] : v) e += be32(a) + be32(b) + (type == "stsc" ? be32(third) : "");
  return full_box(type, version, be32(std::uint32_t(v.size())) + e);
}
std::string u32_table(std::string_view type, const std::vector<std::uint32_t>& v) {
  std::string e;
  for (auto x : v) e += be32(x);
  return full_box(type, 0, be32(std::uint32_t(v.size())) + e);
}

// A failed build comes back as an empty list, just like a table without samples, so tests about
// failure call build_sample_list themselves.
std::vector<ClipSample> samples_of(const std::string& stbl, SampleTiming timing = {}, double* end = nullptr) {
  auto s = build_sample_list(stbl, timing, kMaxMovieSamples, end);
  return s ? *s : std::vector<ClipSample>{};
}

TEST(Mp4Boxes, SplitAndFindFollowTheSizes) {
  // A 32-bit size of 1 announces a 64-bit size after the type. It counts the whole box: 16 bytes
  // of header and 4 of payload give 20.
  std::string wide = be32(1) + "wide" + be64(20) + "abcd";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> want;  // type, payload
  };
  // A broken size ends the walk but keeps the boxes before it: 7 is below the 8-byte header and
  // 100 runs past the end. Where a valid cccc box follows, it must not turn up, as nothing
  // reliable says where it starts.
  const Case cases[] = {
      {"two plain boxes", box("aaaa", "12") + box("bbbb", ""), {{"aaaa", "12"}, {"bbbb", ""}}},
      {"64-bit size", wide + box("cccc", "x"), {{"wide", "abcd"}, {"cccc", "x"}}},
      {"size 0 runs to the end", box("aaaa", "1") + be32(0) + "rest" + "tail", {{"aaaa", "1"}, {"rest", "tail"}}},
      {"a size below its header stops", box("aaaa", "1") + be32(7) + "bad!" + box("cccc", ""), {{"aaaa", "1"}}},
      {"a box past the end stops", box("aaaa", "1") + be32(100) + "long", {{"aaaa", "1"}}},
      {"a 64-bit size below 16 stops", be32(1) + "tiny" + be64(12) + box("cccc", ""), {}},
      {"fewer than 8 bytes left", box("aaaa", "1") + "1234567", {{"aaaa", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto boxes = split_boxes(c.bytes);
    ASSERT_EQ(boxes.size(), c.want.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].type, c.want[i].first);
      EXPECT_EQ(boxes[i].payload, c.want[i].second);
    }
  }
  std::string two = box("free", "") + box("mvhd", "A") + box("mvhd", "B");
  EXPECT_EQ(find_box(two, "mvhd"), "A");
  EXPECT_EQ(find_box(two, "MVHD"), std::nullopt);  // four-character codes are case-sensitive
}

TEST(Mp4Boxes, DescriptorsAndTheEsdsObjectType) {
  struct Header {
    const char* name;
    std::string bytes;
    std::optional<std::pair<int, std::string>> want;
  };
  // Length bytes give 7 bits apiece, and the top bit says another follows: 0x80 0x02 is 0 * 128 +
  // 2 = 2. In the four-byte case the last one still has that bit set, yet the length ends there as
  // 1. The literals are split before "ab" because a hex escape would swallow those letters as
  // digits.
  const Header headers[] = {
      {"empty", "", std::nullopt},
      {"one length byte", std::string("\x03\x02" "ab", 4), std::pair{3, std::string("ab")}},
      {"two length bytes", std::string("\x04\x80\x02" "abc", 6), std::pair{4, std::string("ab")}},
      {"the fourth length byte ends it", std::string("\x05\x80\x80\x80\x81" "a", 6), std::pair{5, std::string("a")}},
      {"payload cut to the bytes", std::string("\x03\x09" "ab", 4), std::pair{3, std::string("ab")}},
      {"length bytes run out", std::string("\x03\x80", 2), std::nullopt},
  };
  for (const auto& h : headers) {
    SCOPED_TRACE(h.name);
    auto d = read_descriptor_header(h.bytes);
    ASSERT_EQ(d.has_value(), h.want.has_value());
    if (d) {
      EXPECT_EQ(d->tag, h.want->first);
      EXPECT_EQ(d->payload, h.want->second);
    }
  }

  // Four bytes of version and flags, then descriptor 3 around the nested one. Both lengths are
  // written as one byte, so contents must stay under 128 bytes or the top bit would read as a
  // continuation.
  auto esds = [](std::uint8_t flags, std::string between, std::uint8_t config_tag, std::string config) {
    std::string es = be16(1) + char(flags) + between + char(config_tag) + char(config.size()) + config;
    return std::string(4, '\0') + char(3) + char(es.size()) + es;
  };
  struct Esds {
    const char* name;
    std::string bytes;
    std::optional<std::uint8_t> want;
  };
  // The object type is the first byte of descriptor 4, reached by stepping over what the flags
  // announce: 0x80 and 0x20 add two bytes, 0x40 a length byte and that many more. For 0xE0 that is
  // 2 + (1 + 1) + 2 = 6 bytes.
  const Esds cases[] = {
      {"plain", esds(0, "", 4, "\x6B"), 0x6B},
      {"stream dependence", esds(0x80, "..", 4, "\x69"), 0x69},
      {"url of 3 bytes", esds(0x40, std::string("\x03") + "url", 4, "\x40"), 0x40},
      {"ocr stream", esds(0x20, "..", 4, "\x40"), 0x40},
      {"all three", esds(0xE0, std::string("..\x01u.."), 4, "\x6B"), 0x6B},
      {"not a decoder configuration", esds(0, "", 5, "\x6B"), std::nullopt},
      {"empty configuration", esds(0, "", 4, ""), std::nullopt},
      {"not an elementary stream", std::string(4, '\0') + "\x04\x01\x40", std::nullopt},
      {"too short", std::string(3, '\0'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(es_object_type(c.bytes), c.want);
  }
}

TEST(Mp4Tables, SizesChunksAndOffsets) {
  // stsz with a default size: every sample that size.
  auto fixed = samples_of(stsz(100, 3) + stco({1000}) + pairs("stsc", 0, {{1, 3}}));
  ASSERT_EQ(fixed.size(), 3u);
  EXPECT_EQ(fixed[2].offset, 1200u);
  EXPECT_EQ(fixed[2].size, 100u);

  // stsc entries for chunks 1 and 3: chunk 2 takes chunk 1's count.
  auto runs = samples_of(stsz(0, 7, {1, 2, 3, 4, 5, 6, 7}) + stco({100, 200, 300}) +
                         pairs("stsc", 0, {{1, 2}, {3, 3}}));
  // Chunk 1 holds sizes 1 and 2 (at 100, 101), chunk 2 sizes 3 and 4 (200, 203), chunk 3 sizes 5,
  // 6 and 7 (300, 305, 311).
  std::vector<std::uint64_t> offsets;
  for (const auto& s : runs) offsets.push_back(s.offset);
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{100, 101, 200, 203, 300, 305, 311}));

  // A chunk before the first entry holds one sample; without stsc every chunk does.
  auto before = samples_of(stsz(10, 4) + stco({0, 100, 200}) + pairs("stsc", 0, {{3, 2}}));
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(before[1].offset, 100u);
  EXPECT_EQ(before[3].offset, 210u);
  auto no_stsc = samples_of(stsz(10, 2) + stco({50, 70}));
  ASSERT_EQ(no_stsc.size(), 2u);
  EXPECT_EQ(no_stsc[1].offset, 70u);

  // co64, and explicit sizes beyond the payload read as 0.
  auto wide = samples_of(full_box("stsz", 0, be32(0) + be32(2) + be32(9)) +
                         full_box("co64", 0, be32(1) + be64(0x100000000ull)) + pairs("stsc", 0, {{1, 2}}));
  // The stsz declares two sizes and holds one, 9, so the second sample starts 9 bytes after the
  // first and is empty. The offset is 2^32, which a cut to 32 bits would turn into 0.
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0].offset, 0x100000000ull);
  EXPECT_EQ(wide[1].offset, 0x100000009ull);
  EXPECT_EQ(wide[1].size, 0u);

  struct Unusable {
    const char* name;
    std::string stbl;
  };
  // Several of these leave a sample without a chunk: one offset and no stsc place one sample of
  // three, and a chunk of 0 samples places none. The last asks for one sample more than the limit
  // passed in.
  const Unusable unusable[] = {
      {"no stsz", stco({0})},
      {"no chunk offsets", stsz(1, 1)},
      {"fewer offsets than samples", stsz(1, 3) + stco({0})},
      {"a chunk of 0 samples", stsz(1, 1) + stco({0}) + pairs("stsc", 0, {{1, 0}})},
      // The entries the box declares past its payload read as (0, 0), which holds for every chunk.
      {"stsc declaring more than it holds", stsz(1, 2) + stco({0, 5}) + full_box("stsc", 0, be32(9) + be32(1) + be32(1) + be32(1))},
      {"more samples than the cap", stsz(1, std::uint32_t(kMaxMovieSamples + 1)) + stco({0})},
  };
  for (const auto& u : unusable) {
    SCOPED_TRACE(u.name);
    EXPECT_FALSE(build_sample_list(u.stbl, {}, kMaxMovieSamples, nullptr));
  }
  // A table without sizes has no samples and is still a track.
  auto none = build_sample_list(full_box("stsz", 0, "") + stco({}), {}, kMaxMovieSamples, nullptr);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(Mp4Tables, KeyFramesAndTimes) {
  std::string base = stsz(1, 40) + stco({0}) + pairs("stsc", 0, {{1, 40}});
  auto keys = [](const std::vector<ClipSample>& s) {
    std::vector<std::size_t> k;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (s[i].keyframe) k.push_back(i);
    return k;
  };
  EXPECT_EQ(keys(samples_of(base + u32_table("stss", {1, 31}))), (std::vector<std::size_t>{0, 30}));
  // stss counts samples from 1 and keys from 0, so entry 31 shows as 30. Without stss all 40
  // samples are key frames; with an empty one none is. Entries may come in any order, and 0 and 99
  // match no sample.
  EXPECT_EQ(keys(samples_of(base)).size(), 40u);
  EXPECT_TRUE(keys(samples_of(base + u32_table("stss", {}))).empty());
  EXPECT_EQ(keys(samples_of(base + u32_table("stss", {31, 1, 0, 99}))), (std::vector<std::size_t>{0, 30}));

  // Decoding times from stts, padded with the last time; composition offsets
  // signed in version 1 and unsigned in version 0.
  std::string three = stsz(1, 3) + stco({0}) + pairs("stsc", 0, {{1, 3}});
  auto times = [](const std::vector<ClipSample>& s) {
    std::vector<double> t;
    for (const auto& x : s) t.push_back(x.time);
    return t;
  };
  // The timescale is 10. The entry covers two samples, at 0 and 10 ticks; the third has none and
  // repeats 10, which gives 0, 1 and 1 s.
  EXPECT_EQ(times(samples_of(three + pairs("stts", 0, {{2, 10}}), {10})), (std::vector<double>{0, 1, 1}));
  // Wraps to 4294967291, the same 32 bits as -5, so both versions can read it: version 1 gives (10
  // - 5) / 10 = 0.5, version 0 adds the large number. The third sample has no ctts entry and keeps
  // 20 / 10 = 2.
  const std::uint32_t minus_five = std::uint32_t(-5);
  EXPECT_EQ(times(samples_of(three + pairs("stts", 0, {{3, 10}}) + pairs("ctts", 1, {{1, 20}, {1, minus_five}}), {10})),
            (std::vector<double>{2, 0.5, 2}));
  auto v0 = samples_of(three + pairs("stts", 0, {{3, 10}}) + pairs("ctts", 0, {{1, 20}, {1, minus_five}}), {10});
  EXPECT_DOUBLE_EQ(v0[1].time, (10.0 + 4294967291.0) / 10);

  // End: 2 t[n-1] - t[n-2], or the latest composition time plus the last duration.
  double end = 0;
  // Only end matters here. Decoding times 0, 10 and 20 give 2 * 20 - 10 = 30 ticks. With the
  // offsets of the next call the samples show at 0, 30 and 15, so the latest is not the last one
  // decoded.
  samples_of(three + pairs("stts", 0, {{3, 10}}), {10}, &end);
  EXPECT_DOUBLE_EQ(end, 3.0);
  samples_of(three + pairs("stts", 0, {{3, 10}}) + pairs("ctts", 1, {{1, 0}, {1, 20}, {1, minus_five}}), {10}, &end);
  EXPECT_DOUBLE_EQ(end, 4.0);  // the second sample shows last, at 3.0, for 1.0
  // No times give 0, and a single time has no step to add. Otherwise the last step is repeated: 12
  // + (12 - 5) = 19.
  EXPECT_EQ(sample_time_at({}), 0u);
  EXPECT_EQ(sample_time_at({7}), 7u);
  EXPECT_EQ(sample_time_at({0, 5, 12}), 19u);
}

TEST(Mp4Tables, HugeDeclaredCountsCostNothing) {
  // Counts of 4 billion over payloads of a few bytes: entries past the
  // payload read as 0 and are never walked one by one.
  const std::uint32_t huge = 0xFFFFFFFFu;
  // The first stsc entry gives chunks from 1 on no samples, the second gives one to each chunk
  // from 4,000,000,000 on. The stco count is higher still, so those chunks exist, but their
  // offsets lie past the single 500 it holds. All three samples thus land at offset 0.
  std::string stbl = stsz(1, 3) + full_box("stco", 0, be32(huge) + be32(500)) +
                     full_box("stsc", 0, be32(2) + be32(1) + be32(0) + be32(1) + be32(4000000000u) + be32(1) + be32(1)) +
                     full_box("stts", 0, be32(huge) + be32(3) + be32(1)) + full_box("ctts", 1, be32(huge)) +
                     full_box("stss", 0, be32(huge) + be32(2));
  auto started = std::chrono::steady_clock::now();
  auto s = build_sample_list(stbl, {}, kMaxMovieSamples, nullptr);
  // Visiting the declared chunks one by one would take billions of steps, so a run of empty chunks
  // has to be passed in one go.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // Chunks 1 to 3,999,999,999 hold nothing; the next one holds a sample at offset 0.
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 3u);
  EXPECT_EQ((*s)[0].offset, 0u);
  EXPECT_TRUE((*s)[1].keyframe);
}

// A movie with one video track (avc1) around the given stbl pieces.
std::string movie_with(const std::vector<test::Mp4TrackPlan>& tracks, std::uint32_t movie_ts = 1000) {
  return test::mp4_file(tracks, movie_ts);
}

// Sample i is three bytes of value i, mere filler: read_movie gets just the moov payload and never
// sees them. The SPS and PPS are expected back byte for byte.
test::Mp4TrackPlan video_track(int samples, std::uint32_t timescale = 1000, std::uint32_t delta = 1000) {
  test::Mp4TrackPlan t;
  t.sample_entry = test::avc1_entry(64, 36, {std::string("\x67\x42\xC0\x1E", 4)}, {std::string("\x68\xCE", 2)});
  t.timescale = timescale;
  t.delta = delta;
  for (int i = 0; i < samples; ++i) t.samples.push_back(std::string(3, char(i)));
  return t;
}

TEST(Mp4Movie, EditListsPlaceTracksOnTheTimeline) {
  struct Case {
    const char* name;
    // Each pair is a duration in movie ticks and a start in media ticks; a start of -1 marks an
    // empty edit, which delays the track. With both scales at 1000 the numbers read as
    // milliseconds.
    std::vector<std::pair<std::uint32_t, std::int32_t>> edits;
    // The shift is the empty time minus the media start, and the first sample, at media time 0,
    // lands on it. The duration is the empty time plus the length. Two empty edits of 0.5 and 0.25
    // s before a start at 2 s give a shift of -1.25, a length of 10 - 2 = 8 and a duration of
    // 8.75.
    double first_time, shift, length, duration;
  };
  // 10 samples of 1 s at media timescale 1000, movie timescale 1000.
  const Case cases[] = {
      {"no edit", {}, 0, 0, 10, 10},
      // A media start of 0.5 s: the track is 9.5 s long and ends at 9.5 on the timeline.
      {"media start 0.5 s", {{9500, 500}}, -0.5, -0.5, 9.5, 9.5},
      {"one empty second, then media time 0", {{1000, -1}, {10000, 0}}, 1, 1, 10, 11},
      {"two empty edits add up", {{500, -1}, {250, -1}, {10000, 2000}}, -1.25, -1.25, 8, 8.75},
      {"empty edits only", {{700, -1}}, 0.7, 0.7, 10, 10.7},
      // Audio encoders pad their last frame past the end the edit gives.
      {"the edit ends the track before its last sample does", {{9988, 0}}, 0, 0, 9.988, 9.988},
      {"an edit of duration 0 runs to the media's end", {{0, 500}}, -0.5, -0.5, 9.5, 9.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = video_track(10);
    t.edits = c.edits;
    auto m = read_file_movie(movie_with({t}));
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->tracks.size(), 1u);
    const ClipTrack& track = m->tracks[0];
    EXPECT_DOUBLE_EQ(track.samples[0].time, c.first_time);
    EXPECT_DOUBLE_EQ(track.shift, c.shift);
    EXPECT_DOUBLE_EQ(track.length, c.length);
    EXPECT_DOUBLE_EQ(m->duration, c.duration);
  }
}

TEST(Mp4Movie, SampleEntriesAndTimescales) {
  auto with_entry = [](std::string entry, bool video) {
    auto t = video_track(2);
    t.sample_entry = std::move(entry);
    t.video = video;
    return t;
  };
  auto m = read_file_movie(movie_with({
      video_track(2),
      with_entry(test::mp4a_entry(2, 48000, 0x40), false),
      with_entry(test::mp4a_entry(1, 44100, 0x6B), false),
      with_entry(test::mp3_entry(2, 32000), false),
      with_entry(test::avc1_entry(64, 36, {}, {}, 4, "hev1"), true),
  }));
  ASSERT_TRUE(m) << m.error();
  ASSERT_EQ(m->tracks.size(), 5u);
  const auto& v = m->tracks[0];
  ASSERT_TRUE(std::holds_alternative<H264Codec>(v.codec));
  EXPECT_EQ(std::get<H264Codec>(v.codec).sps, (std::vector<std::string>{std::string("\x67\x42\xC0\x1E", 4)}));
  EXPECT_EQ(std::get<H264Codec>(v.codec).nal_len, 4);
  EXPECT_EQ(std::get<H264Codec>(v.codec).profile, 66);
  EXPECT_EQ(v.width, 64u);
  EXPECT_TRUE(v.is_video);
  // The mp4a name alone does not settle the codec: object type 0x6B is read as MP3, while 0x40
  // stays in Other with its number in the text.
  EXPECT_EQ(codec_debug_text(m->tracks[1].codec), "Other(\"mp4a 0x40\")");
  EXPECT_EQ(m->tracks[1].sample_rate, 48000u);
  EXPECT_EQ(m->tracks[1].channels, 2u);
  EXPECT_TRUE(std::holds_alternative<Mp3Codec>(m->tracks[2].codec));
  EXPECT_EQ(m->tracks[2].sample_rate, 44100u);
  EXPECT_TRUE(std::holds_alternative<Mp3Codec>(m->tracks[3].codec));
  EXPECT_EQ(codec_debug_text(m->tracks[4].codec), "Other(\"hev1\")");
  EXPECT_EQ(codec_debug_text(v.codec), "H264 { sps: [[103, 66, 192, 30]], pps: [[104, 206]], nal_len: 4 }");

  // A timescale of 0 reads as 1 (mvhd and mdhd alike).
  auto slow = read_file_movie(movie_with({video_track(3, 0, 2)}, 0));
  ASSERT_TRUE(slow) << slow.error();
  EXPECT_DOUBLE_EQ(slow->tracks[0].samples[2].time, 4.0);
}

TEST(Mp4Movie, MalformedTracksAreLeftOutAndTheMovieNeedsItsHeader) {
  std::string good = box("trak", box("mdia", full_box("mdhd", 0, std::string(20, '\0')) +
                                                  full_box("hdlr", 0, be32(0) + "vide" + std::string(12, '\0')) +
                                                  box("minf", box("stbl", full_box("stsd", 0, be32(1) + test::avc1_entry(8, 8, {}, {})) +
                                                                              stsz(1, 1) + stco({0})))));
  std::string mvhd = full_box("mvhd", 0, std::string(96, '\0'));
  // An avc1 entry has 78 bytes of fixed fields before its child boxes, so avcC must begin right
  // after them.
  auto avc1_with = [](std::string avcc) {
    std::string e(78, '\0');
    return box("avc1", e + box("avcC", avcc));
  };
  auto trak_with_entry = [&](std::string entry, std::string handler = "vide") {
    return box("trak", box("mdia", full_box("hdlr", 0, be32(0) + handler + std::string(12, '\0')) +
                                       box("minf", box("stbl", full_box("stsd", 0, be32(1) + entry) + stsz(1, 1) + stco({0})))));
  };
  struct Case {
    const char* name;
    std::string trak;
  };
  // The avcC records break off at successive points: after four bytes, before the SPS count,
  // inside an SPS that claims 9 bytes and has 1, and before the PPS count, where the low bits of
  // 0xE0 announce no SPS. The literal with a zero byte needs its explicit length, or the string
  // would end there.
  const Case bad[] = {
      {"text handler", trak_with_entry(test::avc1_entry(8, 8, {}, {}), "text")},
      {"short avc1", trak_with_entry(box("avc1", std::string(70, '\0')))},
      {"avcC of 4 bytes", trak_with_entry(avc1_with("\x01\x42\xC0\x1E"))},
      {"avcC without its SPS count", trak_with_entry(avc1_with(std::string("\x01\x42\xC0\x1E\xFF", 5)))},
      {"SPS past the record", trak_with_entry(avc1_with(std::string("\x01\x42\xC0\x1E\xFF\xE1\x00\x09\x67", 9)))},
      {"no PPS count", trak_with_entry(avc1_with(std::string("\x01\x42\xC0\x1E\xFF\xE0", 6)))},
      {"short mp4a", trak_with_entry(box("mp4a", std::string(20, '\0')), "soun")},
      {"empty stsd", trak_with_entry("")},
      {"no mdia", box("trak", box("tkhd", ""))},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    // The bad track comes first, so a reader that gave up on it would lose the good one too.
    auto m = read_movie(mvhd + c.trak + good);
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->tracks.size(), 1u);
    EXPECT_EQ(m->tracks[0].width, 8u);
  }
  auto none = read_movie(good);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "sem mvhd");
}

TEST(Mp4Movie, TheWalkToTheMovieBox) {
  std::string movie = box("moov", full_box("mvhd", 0, std::string(96, '\0')));
  std::string ftyp = box("ftyp", "isom");
  std::string wide_mdat = be32(1) + "mdat" + be64(16 + 3) + "abc";
  struct Case {
    const char* name;
    std::string file;
    std::string error;  // empty: found
  };
  // A moov that cannot be read whole gives the same error as none at all. A size of 0 makes mdat
  // run to the end of the file, so the moov behind it counts as media data. Cutting 4 bytes off
  // leaves a moov whose size points past the end.
  const Case cases[] = {
      {"after a 64-bit media box", ftyp + wide_mdat + movie, ""},
      {"first", movie, ""},
      {"shorter than 8 bytes", "1234567", kErrNoMovieBox},
      {"no moov", ftyp + box("mdat", "x"), kErrNoMovieBox},
      {"a size-0 box before moov", ftyp + be32(0) + "mdat" + movie, kErrNoMovieBox},
      {"a box size of 7", be32(7) + "ftyp" + movie, kErrNoMovieBox},
      {"a box past the end", ftyp + be32(1000) + "mdat" + movie, kErrNoMovieBox},
      {"a moov cut short", ftyp + movie.substr(0, movie.size() - 4), kErrNoMovieBox},
      {"a moov with a 64-bit size below its header", be32(1) + "moov" + be64(12) + std::string(8, '\0'), kErrNoMovieBox},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = read_file_movie(c.file);
    if (c.error.empty()) { EXPECT_TRUE(m) << m.error(); }
    else EXPECT_EQ(m ? std::string() : m.error(), c.error);
  }

  // The cap counts the whole box: 64 MiB loads, one byte more does not.
  // The reader hands out zeros without holding such a file.
  for (std::uint64_t size : {kMaxMovieBoxBytes, kMaxMovieBoxBytes + 1}) {
    SCOPED_TRACE(size);
    std::string head = be32(std::uint32_t(size)) + "moov";
    std::uint64_t read_bytes = 0;
    auto got = read_movie_box(size, [&](std::uint64_t off, std::uint32_t n, std::string& out) -> Status {
      out.assign(n, '\0');
      if (off == 0) out.replace(0, 8, head);
      read_bytes += n;
      return {};
    });
    if (size == kMaxMovieBoxBytes) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->size(), size - 8);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), kErrMovieBoxTooBig);
      // The size is judged from the header alone: its 8 bytes are read and nothing of the
      // oversized body is asked for.
      EXPECT_EQ(read_bytes, 8u);
    }
  }
  // The reader's own error passes through.
  auto broken = read_movie_box(100, [](std::uint64_t, std::uint32_t, std::string&) -> Status { return fail("E/S"); });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "E/S");
}

// The reader's sample tables against ffprobe's packets for the fixtures
// (offset, size, key flag and presentation time of every packet).
TEST(Mp4Fixtures, SampleTablesMatchFfprobe) {
  for (const char* clip : {"baseline-mp3", "high-aac", "late-sound"}) {
    SCOPED_TRACE(clip);
    auto m = read_file_movie(test::read_all(test::player_fixture(std::string(clip) + ".mp4")));
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->tracks.size(), 2u);
    // Packets of the two streams may come mixed, so each stream keeps its own position, and a
    // packet is compared with the next sample of the track of the same index.
    std::size_t next[2] = {0, 0};
    auto packets = test::probed_packets(clip);
    ASSERT_GT(packets.size(), 60u);
    for (const auto& p : packets) {
      ASSERT_LT(p.stream, 2);
      const auto& samples = m->tracks[std::size_t(p.stream)].samples;
      ASSERT_LT(next[p.stream], samples.size());
      const ClipSample& s = samples[next[p.stream]++];
      SCOPED_TRACE(p.pos);
      EXPECT_EQ(s.offset, p.pos);
      EXPECT_EQ(s.size, p.size);
      EXPECT_EQ(s.keyframe, p.key);
      EXPECT_NEAR(s.time, p.pts, 1e-6);
    }
    // The loop shows that each packet has its sample; equal counts show that no sample is left
    // without a packet.
    EXPECT_EQ(next[0], m->tracks[0].samples.size());
    EXPECT_EQ(next[1], m->tracks[1].samples.size());
    EXPECT_TRUE(m->tracks[0].is_video);
    EXPECT_FALSE(m->tracks[1].is_video);
  }
}

TEST(Mp4Fixtures, DurationsAndShifts) {
  struct Case {
    const char* clip;
    // A negative shift comes from a media start, a positive one from an empty edit: 1105 / 44100
    // puts the first sound sample about 25 ms before 0, and 0.976 delays it.
    double duration, video_shift, audio_shift;
    std::uint32_t width;
  };
  // From the fixtures' edit lists: the High clip's video starts at its media
  // time 1024/15360 (B-frame delay); the late sound has an empty edit of 0.976 s.
  const Case cases[] = {
      {"baseline-mp3", 2.0, 0, -1105.0 / 44100, 128},
      {"high-aac", 2.0, -1024.0 / 15360, -1024.0 / 48000, 128},
      {"late-sound", 2.5, 0, 0.976, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    auto m = read_file_movie(test::read_all(test::player_fixture(std::string(c.clip) + ".mp4")));
    ASSERT_TRUE(m) << m.error();
    // The tolerance leaves room for one audio frame past the pictures: 1152 samples at 44100 Hz
    // last 26 ms.
    EXPECT_NEAR(m->duration, c.duration, 0.03);
    EXPECT_NEAR(m->tracks[0].shift, c.video_shift, 1e-9);
    EXPECT_NEAR(m->tracks[1].shift, c.audio_shift, 1e-9);
    EXPECT_EQ(m->tracks[0].width, c.width);
    EXPECT_EQ(m->tracks[0].height, 72u);
  }
}

}  // namespace
}  // namespace tl
