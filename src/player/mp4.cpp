/*
 * Turns the "moov" box of an MP4 file into tracks, each with a flat list of samples that carry
 * file offset, size, time and key-frame flag. read_movie_box finds the box through a read callback
 * and returns its payload; read_movie walks the "trak" boxes in it, and read_track joins the
 * sample entry, the edit list and the result of build_sample_list. Boxes are passed around as
 * views into the caller's bytes, which must outlive them. Damaged fields tend to read as 0 or end
 * a walk, and a track that cannot be read is left out while the others stay.
 */
#include "player/mp4.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/text.h"
#include "core/unicode.h"

namespace tl {

namespace {

// Big-endian fields; 0 where the field does not lie wholly in the bytes.
std::uint64_t be(std::string_view b, std::size_t at, int n) {
  // Compared by subtraction, because at + n could overflow for a large position.
  if (at > b.size() || b.size() - at < std::size_t(n)) return 0;
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}
std::uint32_t u32(std::string_view b, std::size_t at) { return static_cast<std::uint32_t>(be(b, at, 4)); }
std::uint16_t u16(std::string_view b, std::size_t at) { return static_cast<std::uint16_t>(be(b, at, 2)); }
std::uint64_t u64(std::string_view b, std::size_t at) { return be(b, at, 8); }

// Entries of `width` bytes from `first` that lie wholly in the payload, of `declared`.
std::size_t entries_in(std::string_view payload, std::size_t first, std::size_t width, std::uint64_t declared) {
  // The division below rounds down, so a partial last entry is not counted: 30 bytes left at width
  // 12 hold 2 entries.
  if (payload.size() <= first) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(declared, (payload.size() - first) / width));
}

// The box at p, or nullopt where the layout ends (fewer than 8 bytes, a size
// below its header, or a box running past the end).
struct BoxAt {
  Mp4Box box;
  std::size_t next;
};
// The size field counts the header too. A value of 1 means that a 64-bit size follows the type,
// making the header 16 bytes, and 0 means that the box runs to the end of the bytes.
std::optional<BoxAt> box_at(std::string_view b, std::size_t p) {
  if (p > b.size() || b.size() - p < 8) return std::nullopt;
  std::uint64_t size = u32(b, p);
  std::size_t header = 8;
  if (size == 1) {
    if (b.size() - p < 16) return std::nullopt;
    size = u64(b, p + 8);
    header = 16;
  } else if (size == 0) {
    size = b.size() - p;
  }
  // Besides keeping the payload length from wrapping below 0, this makes next at least 8 bytes
  // further on, so a walk over boxes ends.
  if (size < header || size > b.size() - p) return std::nullopt;
  return BoxAt{{b.substr(p + 4, 4), b.substr(p + header, std::size_t(size) - header)}, p + std::size_t(size)};
}

// Visits sibling boxes in order until fn returns false or the layout breaks. Boxes before the
// broken one have been visited by then.
template <class Fn>
void for_each_box(std::string_view b, Fn&& fn) {
  for (std::size_t p = 0;;) {
    auto at = box_at(b, p);
    if (!at) return;
    if (!fn(at->box)) return;
    p = at->next;
  }
}

// mvhd and mdhd: version 0 keeps the timescale at 12, version 1 at 20; 0 is 1.
std::uint32_t timescale_of(std::string_view header) {
  std::uint32_t ts = 1;
  if (!header.empty() && header[0] == 1) {
    if (header.size() >= 24) ts = u32(header, 20);
  } else if (header.size() >= 16) {
    ts = u32(header, 12);
  }
  // Times are divided by this value.
  return ts == 0 ? 1 : ts;
}

struct Entry {
  TrackCodec codec;
  std::uint32_t width = 0, height = 0, sample_rate = 0;
  std::uint16_t channels = 0;
};

// Reads the H.264 parameter sets from an "avcC" record. A set whose length runs past the record
// refuses the whole record, so no partial list gets out.
std::optional<H264Codec> read_avcc(std::string_view rec) {
  if (rec.size() < 5) return std::nullopt;
  H264Codec c;
  c.profile = static_cast<std::uint8_t>(rec[1]);
  // The low two bits hold the length size minus one: 0xFF gives 3 + 1 = 4 bytes.
  c.nal_len = static_cast<std::uint8_t>((static_cast<unsigned char>(rec[4]) & 3) + 1);
  std::size_t p = 5;
  // p never passes the end of rec, so the subtractions in here cannot wrap.
  auto read_sets = [&](std::size_t count, std::vector<std::string>& out) {
    for (std::size_t i = 0; i < count; ++i) {
      if (rec.size() - p < 2) return false;
      std::size_t len = u16(rec, p);
      p += 2;
      if (rec.size() - p < len) return false;
      out.emplace_back(rec.substr(p, len));
      p += len;
    }
    return true;
  };
  if (p >= rec.size()) return std::nullopt;
  // The count is in the low five bits, so 0xE1 means one set; the picture sets below use the whole
  // byte.
  std::size_t sps = static_cast<unsigned char>(rec[p++]) & 31;
  if (!read_sets(sps, c.sps)) return std::nullopt;
  if (p >= rec.size()) return std::nullopt;
  std::size_t pps = static_cast<unsigned char>(rec[p++]);
  if (!read_sets(pps, c.pps)) return std::nullopt;
  return c;
}

// Only the first entry of the table is read; the 8 bytes before it are the version, the flags and
// the entry count.
std::optional<Entry> read_sample_entry(std::string_view stsd) {
  if (stsd.size() <= 7) return std::nullopt;
  auto first = box_at(stsd.substr(8), 0);
  if (!first) return std::nullopt;
  std::string_view type = first->box.type, e = first->box.payload;
  Entry out;
  if (type == ".mp3" || type == "mp4a") {
    out.channels = e.size() >= 18 ? u16(e, 16) : 0;
    // The rate is 16.16 fixed point: 0xAC440000 shifted right by 16 is 44100.
    out.sample_rate = e.size() >= 28 ? u32(e, 24) >> 16 : 0;
    if (type == ".mp3") {
      out.codec = Mp3Codec{};
    } else {
      if (e.size() < 28) return std::nullopt;
      // Child boxes start after the 28 fixed bytes of a sound entry; for a picture entry below
      // they start after 78.
      auto esds = find_box(e.substr(28), "esds");
      auto ot = esds ? es_object_type(*esds) : std::nullopt;
      // MP3 can also sit inside "mp4a", where only the object type tells. Another type is kept as
      // text, for example "mp4a 0x40".
      if (ot && (*ot == 0x69 || *ot == 0x6B)) out.codec = Mp3Codec{};
      else if (ot) out.codec = OtherCodec{fmt::format("mp4a 0x{:02X}", *ot)};
      else out.codec = OtherCodec{"mp4a"};
    }
  } else if (type == "avc1" || type == "avc3") {
    if (e.size() < 78) return std::nullopt;
    out.width = u16(e, 24);
    out.height = u16(e, 26);
    auto avcc = find_box(e.substr(78), "avcC");
    if (!avcc) return std::nullopt;
    auto codec = read_avcc(*avcc);
    if (!codec) return std::nullopt;
    out.codec = std::move(*codec);
  } else {
    out.codec = OtherCodec{text_from_bytes(type)};
  }
  return out;
}

struct Edits {
  double empty = 0;        // seconds of empty edits
  double media_start = 0;  // seconds into the media where the first edit starts
  double segment = 0;      // that edit's duration on the clip's timeline, seconds; 0 for "to the end"
};

// Empty-edit time, media start and the first media edit's length from "elst".
Edits read_edits(std::string_view trak, std::uint32_t movie_ts, std::uint32_t media_ts) {
  // An empty edit of 500 units at a movie timescale of 1000 adds 0.5 s. The first edit with media
  // then ends the walk, and later ones are ignored. Durations are in movie units, media times in
  // the track's own units.
  auto edts = find_box(trak, "edts");
  auto elst = edts ? find_box(*edts, "elst") : std::nullopt;
  if (!elst || elst->size() < 8) return {};
  std::uint32_t count = u32(*elst, 4);
  if (count == 0) return {};
  bool v1 = (*elst)[0] == 1;
  std::size_t width = v1 ? 20 : 12;
  double empty = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::size_t at = 8 + std::size_t(i) * width;
    // An entry past the payload reads as 0: a media start of 0 that ends the list.
    if (at > elst->size() || elst->size() - at < width) return {empty, 0, 0};
    std::uint64_t duration = v1 ? u64(*elst, at) : u32(*elst, at);
    // The 32-bit form is sign-extended, so 0xFFFFFFFF becomes the -1 that marks an empty edit.
    std::int64_t media_time = v1 ? static_cast<std::int64_t>(u64(*elst, at + 8))
                                 : static_cast<std::int32_t>(u32(*elst, at + 4));
    if (media_time == -1) {
      empty += double(duration) / movie_ts;
      continue;
    }
    return {empty, double(media_time) / media_ts, double(duration) / movie_ts};
  }
  return {empty, 0, 0};
}

// Gives nullopt for a track that is neither sound nor picture, or that lacks a box needed to find
// its samples. limit is the number of samples the caller can still accept.
std::optional<ClipTrack> read_track(std::string_view trak, std::uint32_t movie_ts, std::size_t limit) {
  auto mdia = find_box(trak, "mdia");
  if (!mdia) return std::nullopt;
  auto mdhd = find_box(*mdia, "mdhd");
  std::uint32_t media_ts = timescale_of(mdhd ? *mdhd : std::string_view());
  auto hdlr = find_box(*mdia, "hdlr");
  if (!hdlr || hdlr->size() < 12) return std::nullopt;
  std::string_view handler = hdlr->substr(8, 4);
  if (handler != "soun" && handler != "vide") return std::nullopt;
  auto minf = find_box(*mdia, "minf");
  auto stbl = minf ? find_box(*minf, "stbl") : std::nullopt;
  auto stsd = stbl ? find_box(*stbl, "stsd") : std::nullopt;
  if (!stsd) return std::nullopt;
  auto entry = read_sample_entry(*stsd);
  if (!entry) return std::nullopt;

  // Read before the sample list, because each sample's clip time depends on the edits.
  auto [empty, media_start, segment] = read_edits(trak, movie_ts, media_ts);
  double end = 0;
  auto samples = build_sample_list(*stbl, {media_ts, empty, media_start}, limit, &end);
  if (!samples) return std::nullopt;

  ClipTrack t;
  t.samples = std::move(*samples);
  t.codec = std::move(entry->codec);
  // end is in media time, so the skipped part comes off: an end of 10.02 with a media start of
  // 0.02 gives 10.00, and a segment of 9.99 then cuts it to 9.99.
  t.length = std::max(end - media_start, 0.0);
  // The edit says where the track ends on the timeline: audio encoders pad
  // their last frame past it (x264/AAC clips run 8-14 ms long otherwise).
  if (segment > 0) t.length = std::min(t.length, segment);
  // Added to a media time, this gives the clip time. With 0.5 s empty and a media start of 0.02 it
  // is 0.48, while the track itself starts at 0.5.
  t.shift = empty - media_start;
  t.start = empty;
  t.is_video = handler == "vide";
  t.width = entry->width;
  t.height = entry->height;
  t.sample_rate = entry->sample_rate;
  t.channels = entry->channels;
  return t;
}

// Which stsc entry holds for each chunk: the last entry (in table order)
// whose first chunk is at most k. That choice only changes at the entries'
// first chunks, so the chunks are walked as runs between them.
struct ChunkRun {
  std::uint64_t first;  // first chunk of the run (1-based)
  std::uint32_t per_chunk;
};
// A table of (1, 3), (5, 2) gives 3 samples in each of chunks 1 to 4 and 2 from chunk 5 on. In the
// order (5, 2), (1, 3) the later entry holds for every chunk, so both runs get 3.
std::vector<ChunkRun> chunk_runs(const ChunkRuns& table) {
  std::vector<ChunkRun> runs;
  if (table.declared_more) {
    // The entries past the payload read as (0, 0), and the last of them holds
    // for every chunk.
    runs.push_back({1, 0});
    return runs;
  }
  const auto& e = table.entries;
  std::vector<std::size_t> order(e.size());
  std::iota(order.begin(), order.end(), 0);
  // A first chunk of 0 counts as 1, here and in the comparisons below.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return std::max(e[a].first, 1u) < std::max(e[b].first, 1u); });
  runs.push_back({1, 1});  // before any entry: one sample per chunk
  std::size_t winner = 0;
  bool any = false;
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::size_t idx = order[i];
    // Among the entries that have started by this chunk, the one with the highest table index
    // wins, not the one with the highest first chunk.
    if (!any || idx > winner) winner = idx;
    any = true;
    std::uint64_t first = std::max(e[idx].first, 1u);
    // With equal first chunks the winner is known only after the last of them, so no run is
    // written before that.
    if (i + 1 < order.size() && std::max(e[order[i + 1]].first, 1u) == first) continue;
    // An entry for chunk 1 overwrites the default run instead of adding a second one with the same
    // start.
    if (runs.back().first == first) runs.back().per_chunk = e[winner].second;
    else runs.push_back({first, e[winner].second});
  }
  return runs;
}

}  // namespace

std::string codec_debug_text(const TrackCodec& codec) {
  auto quoted = [](std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  };
  auto sets = [](const std::vector<std::string>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      out += "[";
      // The cast makes fmt print each byte as a number; a plain char would come out as a
      // character.
      for (std::size_t j = 0; j < v[i].size(); ++j)
        out += fmt::format("{}{}", j ? ", " : "", static_cast<unsigned char>(v[i][j]));
      out += "]";
    }
    return out + "]";
  };
  if (auto* h = std::get_if<H264Codec>(&codec))
    return fmt::format("H264 {{ sps: {}, pps: {}, nal_len: {} }}", sets(h->sps), sets(h->pps), h->nal_len);
  if (std::holds_alternative<Mp3Codec>(codec)) return "Mp3";
  return fmt::format("Other({})", quoted(std::get<OtherCodec>(codec).description));
}

// Lists one level only; the views point into bytes.
std::vector<Mp4Box> split_boxes(std::string_view bytes) {
  std::vector<Mp4Box> out;
  for_each_box(bytes, [&](const Mp4Box& b) {
    out.push_back(b);
    return true;
  });
  return out;
}

// Finds the first match among direct children, so callers go down one level at a time, as from
// "mdia" to "minf" to "stbl".
std::optional<std::string_view> find_box(std::string_view bytes, std::string_view type) {
  std::optional<std::string_view> found;
  for_each_box(bytes, [&](const Mp4Box& b) {
    if (b.type == type) found = b.payload;
    return !found;
  });
  return found;
}

std::optional<Mp4Descriptor> read_descriptor_header(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  Mp4Descriptor d;
  d.tag = static_cast<std::uint8_t>(bytes[0]);
  std::size_t len = 0, p = 1;
  // The length takes up to four bytes of 7 bits, with the high bit set when another follows: 0x81
  // 0x05 gives (1 << 7) | 5 = 133.
  for (int i = 0; i < 4; ++i) {
    if (p >= bytes.size()) return std::nullopt;
    auto c = static_cast<unsigned char>(bytes[p++]);
    len = (len << 7) | (c & 0x7F);
    if (!(c & 0x80)) break;
  }
  // A length beyond the bytes is cut to what is there, not refused.
  d.payload = bytes.substr(p, std::min(len, bytes.size() - p));
  return d;
}

// Goes from the outer descriptor (tag 3) to the decoder configuration inside it (tag 4), whose
// first byte is the object type.
std::optional<std::uint8_t> es_object_type(std::string_view esds) {
  if (esds.size() <= 3) return std::nullopt;
  auto es = read_descriptor_header(esds.substr(4));
  if (!es || es->tag != 3 || es->payload.size() <= 2) return std::nullopt;
  std::string_view p = es->payload;
  auto flags = static_cast<unsigned char>(p[2]);
  // Two id bytes and the flags byte come first. Each flag below adds an optional field to step
  // over; with no flags set the inner descriptor starts at 3.
  std::size_t pos = 3;
  if (flags & 0x80) pos += 2;
  if (flags & 0x40) {
    if (pos >= p.size()) return std::nullopt;
    // This field carries its own length: one length byte plus that many bytes.
    pos += 1 + static_cast<unsigned char>(p[pos]);
  }
  if (flags & 0x20) pos += 2;
  if (pos >= p.size()) return std::nullopt;
  auto config = read_descriptor_header(p.substr(pos));
  if (!config || config->tag != 4 || config->payload.empty()) return std::nullopt;
  return static_cast<std::uint8_t>(config->payload[0]);
}

ChunkRuns read_pair_table(std::string_view stsc) {
  ChunkRuns t;
  std::uint32_t declared = stsc.size() >= 8 ? u32(stsc, 4) : 0;
  std::size_t n = entries_in(stsc, 8, 12, declared);
  t.entries.reserve(n);
  // Entries are 12 bytes wide, but only the first two numbers of each are kept.
  for (std::size_t i = 0; i < n; ++i) t.entries.emplace_back(u32(stsc, 8 + 12 * i), u32(stsc, 12 + 12 * i));
  // Tells chunk_runs that the table was cut short, which changes the result for every chunk.
  t.declared_more = declared > n;
  return t;
}

std::optional<std::vector<std::uint32_t>> collect_stsz_sizes(std::string_view stsz, std::size_t limit) {
  std::vector<std::uint32_t> sizes;
  if (stsz.size() < 8) return sizes;
  std::uint32_t fixed = u32(stsz, 4);
  std::uint32_t count = stsz.size() >= 12 ? u32(stsz, 8) : 0;
  // Checked before anything is allocated, because the count comes straight from the file.
  if (count > limit) return std::nullopt;
  // A nonzero fixed size holds for every sample, and no table is read.
  if (fixed != 0) return std::vector<std::uint32_t>(count, fixed);
  sizes.resize(count);
  // Sizes the payload does not reach stay 0, so the list still has count entries.
  std::size_t have = entries_in(stsz, 12, 4, count);
  for (std::size_t i = 0; i < have; ++i) sizes[i] = u32(stsz, 12 + 4 * i);
  return sizes;
}

// i counts from 0. Offsets are decoded on request rather than copied out, and one past the payload
// or the count is 0.
std::uint64_t ChunkOffsets::at(std::uint64_t i) const {
  std::size_t w = wide ? 8 : 4;
  if (i >= entries_in(payload, 8, w, count)) return 0;
  return wide ? u64(payload, 8 + 8 * std::size_t(i)) : u32(payload, 8 + 4 * std::size_t(i));
}

ChunkOffsets collect_stco_offsets(std::string_view stco) {
  return {stco, stco.size() >= 8 ? u32(stco, 4) : 0u, false};
}
ChunkOffsets collect_co64_offsets(std::string_view co64) {
  return {co64, co64.size() >= 8 ? u32(co64, 4) : 0u, true};
}

// Extends the times by the last gap to get the end of the last sample: 0, 10, 25 gives 2 * 25 - 10
// = 40. A single time has no gap and is returned as it is.
std::uint64_t sample_time_at(const std::vector<std::uint64_t>& t) {
  if (t.empty()) return 0;
  if (t.size() == 1) return t[0];
  return 2 * t[t.size() - 1] - t[t.size() - 2];
}

// Joins the sample tables into one list, with the sizes fixing the number of samples n. Sample
// times are placed on the clip's timeline, but end_seconds stays in media time, and read_track
// takes the media start off it.
std::optional<std::vector<ClipSample>> build_sample_list(std::string_view stbl, const SampleTiming& timing,
                                                         std::size_t limit, double* end_seconds) {
  auto stsz = find_box(stbl, "stsz");
  if (!stsz) return std::nullopt;
  auto sizes = collect_stsz_sizes(*stsz, limit);
  if (!sizes) return std::nullopt;
  const std::size_t n = sizes->size();

  std::optional<ChunkOffsets> chunks;
  // The 32-bit table is preferred when both are present.
  if (auto stco = find_box(stbl, "stco")) chunks = collect_stco_offsets(*stco);
  else if (auto co64 = find_box(stbl, "co64")) chunks = collect_co64_offsets(*co64);
  if (!chunks) return std::nullopt;

  std::vector<ClipSample> samples(n);
  for (std::size_t i = 0; i < n; ++i) samples[i].size = (*sizes)[i];

  // Offsets: chunk by chunk, each chunk's samples one after another.
  auto stsc = find_box(stbl, "stsc");
  std::vector<ChunkRun> runs = chunk_runs(stsc ? read_pair_table(*stsc) : ChunkRuns{});
  std::size_t filled = 0;
  for (std::size_t r = 0; r < runs.size() && filled < n; ++r) {
    // hi is exclusive. A run reaches to the start of the next, and the last one to the final
    // chunk; a run starting past the final chunk is empty.
    std::uint64_t lo = runs[r].first, hi = r + 1 < runs.size() ? runs[r + 1].first : std::uint64_t(chunks->count) + 1;
    hi = std::min<std::uint64_t>(hi, std::uint64_t(chunks->count) + 1);
    // Nothing would be placed, so walking what may be billions of chunks is avoided.
    if (runs[r].per_chunk == 0) continue;
    for (std::uint64_t k = lo; k < hi && filled < n; ++k) {
      // Chunks are numbered from 1, while at() counts from 0.
      std::uint64_t offset = chunks->at(k - 1);
      // A chunk at 1000 with sizes 100, 50 and 80 gives offsets 1000, 1100 and 1150.
      for (std::uint32_t j = 0; j < runs[r].per_chunk && filled < n; ++j) {
        samples[filled].offset = offset;
        offset += samples[filled].size;
        ++filled;
      }
    }
  }
  // If the chunks cannot place every sample, the track is refused rather than given samples
  // without an offset.
  if (filled < n) return std::nullopt;

  // Decoding times.
  std::vector<std::uint64_t> times;
  times.reserve(n);
  if (auto stts = find_box(stbl, "stts"); stts && stts->size() >= 8) {
    std::size_t entries = entries_in(*stts, 8, 8, u32(*stts, 4));
    std::uint64_t acc = 0;
    // Entries (3, 512), (1, 256) give the times 0, 512, 1024 and 1536. The checks against n also
    // bound the work when a count is huge.
    for (std::size_t e = 0; e < entries && times.size() < n; ++e) {
      std::uint32_t count = u32(*stts, 8 + 8 * e), delta = u32(*stts, 12 + 8 * e);
      for (std::uint32_t j = 0; j < count && times.size() < n; ++j) {
        times.push_back(acc);
        acc += delta;
      }
    }
  }
  // Samples the table does not cover repeat the last time, or get 0 when there is none.
  times.resize(n, times.empty() ? 0 : times.back());

  // Composition offsets.
  std::vector<std::int64_t> offsets(n, 0);
  if (auto ctts = find_box(stbl, "ctts"); ctts && ctts->size() >= 8 && u32(*ctts, 4) != 0) {
    // Version 1 stores signed offsets, so 0xFFFFFFFF is -1 there and 4294967295 in version 0.
    bool signed_offsets = (*ctts)[0] == 1;
    std::size_t entries = entries_in(*ctts, 8, 8, u32(*ctts, 4));
    std::size_t i = 0;
    for (std::size_t e = 0; e < entries && i < n; ++e) {
      std::uint32_t count = u32(*ctts, 8 + 8 * e), raw = u32(*ctts, 12 + 8 * e);
      std::int64_t off = signed_offsets ? std::int64_t(static_cast<std::int32_t>(raw)) : std::int64_t(raw);
      for (std::uint32_t j = 0; j < count && i < n; ++j) offsets[i++] = off;
    }
  }

  // Key frames: all without "stss"; else exactly the listed sample numbers.
  if (auto stss = find_box(stbl, "stss")) {
    std::size_t entries = stss->size() >= 8 ? entries_in(*stss, 8, 4, u32(*stss, 4)) : 0;
    for (std::size_t e = 0; e < entries; ++e) {
      std::uint32_t number = u32(*stss, 8 + 4 * e);
      // Sample numbers start at 1; a number outside the list is ignored.
      if (number >= 1 && number <= n) samples[number - 1].keyframe = true;
    }
  } else {
    for (auto& s : samples) s.keyframe = true;
  }

  const double ts = timing.media_timescale;
  for (std::size_t i = 0; i < n; ++i) {
    // Added as unsigned, so a negative offset wraps to the right sum without signed overflow: 1000
    // and -500 give 500.
    auto pts = static_cast<std::int64_t>(times[i] + static_cast<std::uint64_t>(offsets[i]));
    // With a timescale of 1000, a pts of 3000, a start of 0.5 and a media start of 1 give 2.5 s.
    samples[i].time = double(pts) / ts + timing.start - timing.media_start;
  }
  // The track ends where its last picture in presentation order ends: the
  // latest composition time, plus the last sample's duration. Without
  // composition offsets that is the end of the decoding times.
  if (end_seconds) {
    // Decoding times 0, 512, 1024 with composition times 0, 1536, 512 end at 1536 + 512 = 2048.
    std::int64_t latest = 0;
    for (std::size_t i = 0; i < n; ++i) {
      auto pts = static_cast<std::int64_t>(times[i] + static_cast<std::uint64_t>(offsets[i]));
      latest = i == 0 ? pts : std::max(latest, pts);
    }
    std::uint64_t last = n ? sample_time_at(times) - times[n - 1] : 0;
    *end_seconds = n ? double(static_cast<std::int64_t>(static_cast<std::uint64_t>(latest) + last)) / ts : 0.0;
  }
  return samples;
}

Result<Movie> read_movie(std::string_view moov) {
  auto mvhd = find_box(moov, "mvhd");
  if (!mvhd) return fail(kErrNoMovieHeader);
  std::uint32_t movie_ts = timescale_of(*mvhd);
  Movie m;
  // Shared by all tracks, so it bounds the samples of the whole movie. A track above what is left
  // is skipped, and a smaller one after it can still fit.
  std::size_t budget = kMaxMovieSamples;
  for_each_box(moov, [&](const Mp4Box& b) {
    if (b.type != "trak") return true;
    if (auto t = read_track(b.payload, movie_ts, budget)) {
      budget -= t->samples.size();
      m.tracks.push_back(std::move(*t));
    }
    // Continues after an unreadable track too, so the remaining ones are still found.
    return true;
  });
  // The clip ends with its latest track: each ends at its start on the
  // timeline plus its length from the media start.
  for (const auto& t : m.tracks) {
    double end = t.start + t.length;
    if (!std::isnan(end)) m.duration = std::max(m.duration, end);
  }
  return m;
}

// Reads just the header of each top-level box and jumps over its contents, so a large media box
// before "moov" costs one small read, or two with a 64-bit size.
Result<std::string> read_movie_box(std::uint64_t file_size, const ReadAtFn& read_at) {
  if (file_size < 8) return fail(kErrNoMovieBox);
  std::string head;
  for (std::uint64_t pos = 0;;) {
    if (auto st = read_at(pos, 8, head); !st) return fail(st.error());
    std::uint64_t size = u32(head, 0);
    // Copied out, because the 64-bit size is read into the same buffer.
    std::string type = head.substr(4, 4);
    std::uint64_t header = 8;
    if (size == 1) {
      if (file_size - pos < 16) return fail(kErrNoMovieBox);
      if (auto st = read_at(pos + 8, 8, head); !st) return fail(st.error());
      size = u64(head, 0);
      header = 16;
    } else if (size == 0) {
      size = file_size - pos;
    }
    // Also guarantees that pos moves forward on each turn.
    if (size < header) return fail(kErrNoMovieBox);
    if (type == "moov") {
      // Checked before the payload is read, so an oversized claim costs no memory.
      if (size > kMaxMovieBoxBytes) return fail(kErrMovieBoxTooBig);
      // A movie box cut short: the file is still being written.
      if (size > file_size - pos) return fail(kErrNoMovieBox);
      std::string payload;
      if (auto st = read_at(pos + header, static_cast<std::uint32_t>(size - header), payload); !st)
        return fail(st.error());
      return payload;
    }
    // Another header needs 8 bytes after this box. This also keeps pos within the file, so
    // file_size - pos cannot wrap on the next turn.
    if (size > file_size - pos || file_size - pos - size < 8) return fail(kErrNoMovieBox);
    pos += size;
  }
}

}  // namespace tl
