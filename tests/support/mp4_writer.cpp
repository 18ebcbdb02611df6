/*
 * Builds MP4 files in memory as nested strings: the integer helpers write big-endian fields, the
 * box helpers put size and type in front of a payload, and the entry builders describe a codec.
 * mp4_file puts the sample bytes ahead of the moov box, so each sample's file offset is known
 * before any table is written and doesn't depend on the size of moov.
 */
#include "support/mp4_writer.h"

namespace tl::test {

std::string be16(std::uint16_t v) { return {char(v >> 8), char(v)}; }
std::string be32(std::uint32_t v) { return be16(std::uint16_t(v >> 16)) + be16(std::uint16_t(v)); }
std::string be64(std::uint64_t v) { return be32(std::uint32_t(v >> 32)) + be32(std::uint32_t(v)); }

// The size counts its own 8 header bytes: a 4-byte payload gives 12. It is a 32-bit field, so
// larger payloads need the wide form that mp4_file writes for mdat.
std::string box(std::string_view type, std::string_view payload) {
  return be32(std::uint32_t(8 + payload.size())) + std::string(type) + std::string(payload);
}

std::string full_box(std::string_view type, std::uint8_t version, std::string_view payload) {
  return box(type, std::string(1, char(version)) + std::string(3, '\0') + std::string(payload));
}

std::string avc1_entry(std::uint16_t width, std::uint16_t height, const std::vector<std::string>& sps,
                       const std::vector<std::string>& pps, int nal_len, std::string_view type) {
  std::string avcc;
  avcc += char(1);
  // Profile, compatibility and level are the three bytes after the SPS's NAL header byte; a
  // missing or short SPS gives zeros.
  avcc += sps.empty() || sps[0].size() < 4 ? std::string(3, '\0') : sps[0].substr(1, 3);
  // The low two bits hold the NAL length size minus one, the upper six are set: 4 gives 0xFF.
  avcc += char(0xFC | ((nal_len - 1) & 3));
  // The low five bits are the SPS count, so one SPS gives 0xE1 and at most 31 fit.
  avcc += char(0xE0 | sps.size());
  for (const auto& s : sps) avcc += be16(std::uint16_t(s.size())) + s;
  avcc += char(pps.size());
  for (const auto& p : pps) avcc += be16(std::uint16_t(p.size())) + p;
  std::string e(6, '\0');
  e += be16(1);                  // data reference index
  e += std::string(16, '\0');    // pre-defined, reserved
  e += be16(width) + be16(height);
  e += be32(0x00480000) + be32(0x00480000) + be32(0) + be16(1);  // resolutions, reserved, frame count
  e += std::string(32, '\0');    // compressor name
  e += be16(0x18) + be16(0xFFFF);  // depth, pre-defined
  return box(type, e + box("avcC", avcc));
}

namespace {
std::string audio_entry_fields(std::uint16_t channels, std::uint32_t rate) {
  std::string e(6, '\0');
  e += be16(1);
  e += std::string(8, '\0');  // version, revision, vendor
  e += be16(channels) + be16(16) + be16(0) + be16(0);
  // The rate is 16.16 fixed point, so it must be below 65536: 48000 becomes 0xBB800000.
  e += be32(rate << 16);
  return e;
}
}  // namespace

std::string mp4a_entry(std::uint16_t channels, std::uint32_t rate, std::uint8_t object_type) {
  // Tag 4 with length 13: the object type and 12 zero bytes. With its two leading bytes this makes
  // 15, and the enclosing tag 3 descriptor holds 18, so one length byte is enough for each.
  std::string config = std::string(1, char(4)) + char(13) + char(object_type) + std::string(12, '\0');
  std::string es = be16(1) + char(0) + config;
  std::string esds = std::string(4, '\0') + char(3) + char(es.size()) + es;
  return box("mp4a", audio_entry_fields(channels, rate) + box("esds", esds));
}

std::string mp3_entry(std::uint16_t channels, std::uint32_t rate) {
  return box(".mp3", audio_entry_fields(channels, rate));
}

std::string mp4_file(const std::vector<Mp4TrackPlan>& tracks, std::uint32_t movie_timescale, bool wide_mdat) {
  std::string ftyp = box("ftyp", std::string("isom") + be32(512) + "isomavc1");
  std::string media;
  for (const auto& t : tracks)
    for (const auto& s : t.samples) media += s;
  const std::size_t mdat_header = wide_mdat ? 16 : 8;
  // A size field of 1 says that the real size follows the type as 64 bits, which makes this header
  // 16 bytes long.
  std::string mdat = wide_mdat ? be32(1) + "mdat" + be64(16 + media.size()) + media : box("mdat", media);

  std::string traks;
  // ftyp is 24 bytes, so the first sample is at 32, or at 40 with a wide mdat. Samples of 5 and 3
  // bytes then get offsets 32 and 37. The count runs on from track to track, in the same order in
  // which media was filled.
  std::uint64_t at = ftyp.size() + mdat_header;
  for (const auto& t : tracks) {
    std::string sizes, offsets, times;
    for (const auto& s : t.samples) {
      sizes += be32(std::uint32_t(s.size()));
      offsets += be32(std::uint32_t(at));
      at += s.size();
    }
    auto n = std::uint32_t(t.samples.size());
    std::string stbl = full_box("stsd", 0, be32(1) + t.sample_entry);
    stbl += full_box("stts", 0, be32(1) + be32(n) + be32(t.delta));
    if (!t.cts.empty()) {
      std::string e;
      // One run of length 1 per sample; negative offsets go out as two's complement, which version
      // 1 reads as signed.
      for (auto c : t.cts) e += be32(1) + be32(std::uint32_t(c));
      stbl += full_box("ctts", 1, be32(std::uint32_t(t.cts.size())) + e);
    }
    // An empty list still writes stss, meaning no sync samples; leaving the box out means that
    // every sample is one.
    if (t.keys) {
      std::string e;
      for (auto k : *t.keys) e += be32(k);
      stbl += full_box("stss", 0, be32(std::uint32_t(t.keys->size())) + e);
    }
    // A single run from chunk 1 on, with one sample per chunk, so stco needs one offset per
    // sample.
    stbl += full_box("stsc", 0, be32(1) + be32(1) + be32(1) + be32(1));
    stbl += full_box("stsz", 0, be32(0) + be32(n) + sizes);
    stbl += full_box("stco", 0, be32(n) + offsets);
    std::string mdhd = full_box("mdhd", 0, be32(0) + be32(0) + be32(t.timescale) + be32(n * t.delta) + be32(0));
    std::string hdlr = full_box("hdlr", 0, be32(0) + (t.video ? "vide" : "soun") + std::string(12, '\0') + "x" + '\0');
    std::string minf = box("minf", box("stbl", stbl));
    std::string trak = box("mdia", mdhd + hdlr + minf);
    if (!t.edits.empty()) {
      std::string e;
      // The last field is the playback rate, 1.0 in 16.16. A media time of -1 marks an empty edit.
      for (auto [d, m] : t.edits) e += be32(d) + be32(std::uint32_t(m)) + be32(0x00010000);
      trak = box("edts", full_box("elst", 0, be32(std::uint32_t(t.edits.size())) + e)) + trak;
    }
    traks += box("trak", trak);
  }
  std::string mvhd = full_box("mvhd", 0, be32(0) + be32(0) + be32(movie_timescale) + be32(0) + std::string(80, '\0'));
  return ftyp + mdat + box("moov", mvhd + traks);
}

}  // namespace tl::test
