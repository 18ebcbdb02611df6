#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "patchlib/digest.h"
#include "patchlib/pack.h"
#include "patchlib/patch.h"
#include "allocation_watch.h"
#include "patchlib/swf.h"
#include "support/cws_writer.h"
#include "support/delta_writer.h"
#include "support/pack_writer.h"

namespace tl {
namespace {

using test::DeltaBlock;

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() % 64 + 32);
  return s;
}

// A game whose original file is a CWS of `old_fws`, and a pack entry for it.
struct Fixture {
  std::string old_fws = test::make_fws(random_bytes(4000, 7));
  std::string game = test::make_cws(old_fws);

  Entry entry_for(std::string_view payload, std::string_view want_fws) const {
    return Entry{"steam", "11.00.36258", sha256_hex(game), "padrao", sha256_hex(want_fws), 0, payload.size()};
  }
  std::expected<std::string, std::string> apply(const std::vector<DeltaBlock>& blocks, std::string_view want_fws) const {
    const std::string payload = test::deflate_raw(test::delta_stream(blocks));
    return apply_entry(payload, entry_for(payload, want_fws), game);
  }
};

TEST(Patch, FindEntryMatchesDigestAndVariantExactly) {
  const std::vector<Entry> entries{
      {"steam", "b", "aa", "padrao", "x", 0, 0},
      {"steam", "b", "aa", "Padrao", "y", 0, 0},
      {"steam", "b", "aa", "Padrao", "z", 0, 0},
  };
  EXPECT_EQ(find_entry(entries, "aa", "padrao"), &entries[0]);
  EXPECT_EQ(find_entry(entries, "aa", "Padrao"), &entries[1]);
  EXPECT_EQ(find_entry(entries, "aa", "PADRAO"), nullptr);
  EXPECT_EQ(find_entry(entries, "AA", "padrao"), nullptr);
  EXPECT_EQ(find_entry({}, "aa", "padrao"), nullptr);
}

TEST(Patch, AppliesAPackEntryEndToEnd) {
  const Fixture f;
  std::string wanted = f.old_fws;
  wanted[100] = 'X';
  wanted.insert(2000, "inserted bytes");
  wanted += "tail";
  wanted = test::with_length_field(wanted, static_cast<std::uint32_t>(wanted.size()));

  // An insertion: add over the first 2000 bytes, copy the new ones, then add over the rest.
  const std::string_view old = f.old_fws;
  const std::vector<DeltaBlock> blocks{
      {test::add_bytes(old.substr(0, 2000), std::string_view(wanted).substr(0, 2000)), "inserted bytes", 0},
      {test::add_bytes(old.substr(2000), std::string_view(wanted).substr(2014, old.size() - 2000)), "tail", 0},
  };
  const std::string payload = "junk" + test::deflate_raw(test::delta_stream(blocks));
  PackHeader h;
  h.entries.push_back(f.entry_for(payload, wanted));
  h.entries[0].offset = 4;
  h.entries[0].len = payload.size() - 4;
  const auto pack = parse_pack(test::make_pack(test::pack_header_json(h), payload));
  ASSERT_TRUE(pack) << pack.error();

  const Entry* e = find_entry(pack->header.entries, sha256_hex(f.game), "padrao");
  ASSERT_NE(e, nullptr);
  const auto out = apply_entry(pack->payload, *e, f.game);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->substr(0, 3), "CWS");
  EXPECT_EQ(swf_decompress(*out).value(), wanted);
}

// Big enough for many deflate blocks, so that inflating, applying and
// deflating overlap; checked with stock zlib.
TEST(Patch, LargeFilesRoundTripThroughStockZlib) {
  std::mt19937 rng(11);
  std::string body(6'000'000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i / 97) % 251 ^ (rng() % 4));
  const std::string old_fws = test::make_fws(body);
  const std::string game = test::make_cws(old_fws, 6);

  struct Case {
    const char* name;
    std::string wanted;
  };
  std::string edited = old_fws;
  for (int i = 0; i < 500; ++i) edited[8 + rng() % body.size()] = static_cast<char>(rng());
  std::string shorter = old_fws.substr(0, 3'000'000);
  std::string grown = old_fws + std::string(2'000'000, 'g');  // outgrows 1/8 more room
  // Bytes that do not compress, first: the deflated blocks are as long as
  // the bytes they come from, so each is joined only once the block after
  // it is done with them.
  std::string noise_first = old_fws;
  for (std::size_t i = 8; i < 3'000'008; ++i) noise_first[i] = static_cast<char>(rng());
  const std::array cases{Case{"edited", edited}, Case{"shorter", shorter}, Case{"grown", grown},
                         Case{"noise first", noise_first}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wanted = test::with_length_field(c.wanted, static_cast<std::uint32_t>(c.wanted.size()));
    const std::string payload = test::deflate_raw(test::delta_stream(test::diff_blocks(old_fws, wanted)), 6);
    const Entry e{"steam", "b", sha256_hex(game), "v", sha256_hex(wanted), 0, payload.size()};
    const auto out = apply_entry(payload, e, game);
    ASSERT_TRUE(out) << out.error();
    std::string inflated;
    ASSERT_TRUE(test::zlib_inflate(out->substr(8), inflated));
    EXPECT_TRUE(inflated == std::string_view(wanted).substr(8));
    EXPECT_EQ(out->substr(4, 4), wanted.substr(4, 4));

    // The first and the last check on files this size.
    auto refused = apply_entry(payload, e, game + " ");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "o arquivo do jogo não é o esperado por este patch");
    Entry other = e;
    other.out_fws_sha256 = sha256_hex(c.wanted + "x");
    refused = apply_entry(payload, other, game);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "o resultado do patch não confere (hash): nada foi alterado");

    // The same entry on a game file whose length field is off by one fails
    // as swf_decompress says, after the digest check.
    const std::string bad_game = test::with_length_field(game, static_cast<std::uint32_t>(old_fws.size() + 1));
    Entry bad = e;
    bad.orig_sha256 = sha256_hex(bad_game);
    refused = apply_entry(payload, bad, bad_game);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), fmt::format("tamanho no cabeçalho {} != {}", old_fws.size() + 1, old_fws.size()));
  }
}

// Game files of the right digest whose stream is faulty, on files large
// enough for the streaming inflate that runs beside the digest: each fails
// exactly as swf_decompress words it, and none yields a file.
TEST(Patch, FaultyGameStreamsFailAsSwfDecompressSays) {
  std::mt19937 rng(3);
  std::string body(6'000'000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i / 61) % 241 ^ (rng() % 8));
  const std::string old_fws = test::make_fws(body);
  const std::string game = test::make_cws(old_fws, 6);
  const std::string payload =
      test::deflate_raw(test::delta_stream(std::vector<DeltaBlock>{{std::string(old_fws.size(), '\0'), "", 0}}));
  const auto len = static_cast<std::uint32_t>(old_fws.size());

  const auto flipped = [&](std::size_t at) {
    std::string g = game;
    g[at] = static_cast<char>(g[at] ^ 0x01);
    return g;
  };
  // The same deflate data behind a header that asks for a preset dictionary.
  std::string with_dict = game.substr(0, 8) + "\x78\xF9" + "\x01\x02\x03\x04" + game.substr(10);
  struct Case {
    const char* name;
    std::string game;
  };
  const std::array cases{
      Case{"claims a byte less than the stream holds", test::with_length_field(game, len - 1)},
      Case{"claims a byte more than the stream holds", test::with_length_field(game, len + 1)},
      Case{"cut in the middle", game.substr(0, game.size() / 2)},
      Case{"cut inside the checksum", game.substr(0, game.size() - 2)},
      Case{"checksum wrong", flipped(game.size() - 1)},
      Case{"a byte of the data wrong", flipped(game.size() / 2)},
      Case{"preset dictionary asked for", with_dict},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = swf_decompress(c.game);
    ASSERT_FALSE(plain);
    const Entry e{"steam", "b", sha256_hex(c.game), "v", sha256_hex(old_fws), 0, payload.size()};
    const auto out = apply_entry(payload, e, c.game);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), plain.error());
  }
  // The sound file through the same path.
  const Entry e{"steam", "b", sha256_hex(game), "v", sha256_hex(old_fws), 0, payload.size()};
  const auto out = apply_entry(payload, e, game);
  ASSERT_TRUE(out) << out.error();
  EXPECT_TRUE(swf_decompress(*out).value() == old_fws);
}

// A game file claiming the most a file may hold (256 MiB) over a stream big
// enough for that claim to be plausible. With the wrong digest nothing sized
// by the claim is reserved; with the right one the same file is (the watch
// sees it), and is then refused for its length field.
TEST(Patch, WrongDigestReturnsBeforeReservingByTheLengthField) {
  std::mt19937 rng(5);
  std::string noise(512 << 10, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  const std::string fws = test::make_fws(noise);
  const auto claim = static_cast<std::uint32_t>(8 + kInflateCap);
  const std::string game = test::with_length_field(test::make_cws(fws, 1), claim);
  const std::string payload = test::deflate_raw("");
  Entry e{"steam", "b", sha256_hex(game + "other"), "v", sha256_hex(fws), 0, payload.size()};
  {
    const test::AllocationWatch watch;
    const auto out = apply_entry(payload, e, game);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "o arquivo do jogo não é o esperado por este patch");
    EXPECT_LT(watch.largest(), std::size_t{1} << 20);
  }
  e.orig_sha256 = sha256_hex(game);
  {
    const test::AllocationWatch watch;
    const auto out = apply_entry(payload, e, game);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), fmt::format("tamanho no cabeçalho {} != {}", claim, fws.size()));
    EXPECT_GE(watch.largest(), kInflateCap);
  }
}

TEST(Patch, DeltaEdgeCases) {
  const Fixture f;
  const std::string& old = f.old_fws;
  const std::string zeros(old.size(), '\0');
  const std::uint64_t sign_only = 1ull << 63;
  const std::string kEof = "delta: unexpected end of file";
  const std::string kInvalid = "delta: invalid data";

  struct Case {
    const char* name;
    std::vector<DeltaBlock> blocks;
    std::string want_fws;  // the digest the entry expects
    std::string want;      // "" = success, giving want_fws
  };
  const std::array cases{
      Case{"identity rebuilds the old file", {{zeros, "", 0}}, old, ""},
      Case{"seek of the sign bit alone moves by 0",
           {{zeros.substr(0, 10), "", sign_only}, {zeros.substr(0, old.size() - 10), "", 0}},
           old.substr(0, 10) + old.substr(10), ""},
      Case{"negative seek reads again",
           {{zeros.substr(0, 10), "", test::seek_bits(-10)}, {zeros.substr(0, old.size()), "", 0}},
           old.substr(0, 10) + old, ""},
      Case{"seek past the end with no block after", {{zeros, "", test::seek_bits(1000)}}, old, ""},
      Case{"seek past the end, then an empty block", {{zeros, "", test::seek_bits(1000)}, {"", "", 0}}, old, kEof},
      Case{"last seek below 0", {{zeros, "", test::seek_bits(-static_cast<std::int64_t>(old.size()) - 1)}}, old, kInvalid},
      Case{"add beyond the old file", {{zeros + '\0', "", 0}}, old, kEof},
      Case{"copy only", {{"", "FWSxyz", 0}}, "FWSxyz", "esperava um SWF sem compressão"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = f.apply(c.blocks, c.want_fws);
    if (c.want.empty()) {
      ASSERT_TRUE(out) << out.error();
      // The result carries its true length in its header.
      const auto len = static_cast<std::uint32_t>(c.want_fws.size());
      EXPECT_TRUE(swf_decompress(*out).value() == test::with_length_field(c.want_fws, len));
    } else {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error(), c.want);
    }
  }
}

TEST(Patch, TruncatedAndOverflowingStreams) {
  const Fixture f;
  const std::string block = test::delta_stream(std::vector<DeltaBlock>{{std::string(5, '\0'), "abc", 0}});
  std::string overflow(24, '\0');
  for (int i = 0; i < 8; ++i) overflow[i] = overflow[8 + i] = static_cast<char>(0xFF);

  struct Case {
    const char* name;
    std::string stream;  // uncompressed delta
    std::string want;
  };
  const std::array cases{
      Case{"10 bytes into a control part", block + block.substr(0, 10), "delta: unexpected end of file"},
      Case{"inside the add bytes", block.substr(0, 26), "delta: unexpected end of file"},
      Case{"inside the copy bytes", block.substr(0, block.size() - 1), "delta: unexpected end of file"},
      Case{"lengths overflow", overflow, "delta: invalid data"},
      Case{"empty delta, non-empty result expected", "", "o resultado do patch não confere (hash): nada foi alterado"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string payload = test::deflate_raw(c.stream);
    const auto out = apply_entry(payload, f.entry_for(payload, f.old_fws), f.game);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), c.want);
  }
  // An empty delta whose expected digest is that of no data passes the check,
  // and then is no SWF.
  const std::string empty = test::deflate_raw("");
  const auto out = apply_entry(empty, f.entry_for(empty, ""), f.game);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "esperava um SWF sem compressão");
}

TEST(Patch, FileAndPayloadChecks) {
  const Fixture f;
  const std::string stream = test::delta_stream(std::vector<DeltaBlock>{{std::string(f.old_fws.size(), '\0'), "", 0}});
  const std::string payload = test::deflate_raw(stream);
  const Entry good = f.entry_for(payload, f.old_fws);

  // Game file other than the entry's original.
  auto out = apply_entry(payload, good, f.game + " ");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "o arquivo do jogo não é o esperado por este patch");

  // Result one byte off the expected digest.
  std::string off = f.old_fws;
  off[50] = static_cast<char>(off[50] + 1);
  out = apply_entry(payload, f.entry_for(payload, off), f.game);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "o resultado do patch não confere (hash): nada foi alterado");

  // Payload bytes that are no DEFLATE stream.
  const std::string garbage = "\xff\xff\xff\xff";
  out = apply_entry(garbage, f.entry_for(garbage, f.old_fws), f.game);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().starts_with("delta: invalid data")) << out.error();

  // Truncated DEFLATE stream.
  const std::string cut = payload.substr(0, payload.size() / 2);
  out = apply_entry(cut, f.entry_for(cut, f.old_fws), f.game);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "delta: truncated stream");

  // A game file with the right digest that is no SWF.
  const std::string not_swf = "not an swf file";
  Entry e = good;
  e.orig_sha256 = sha256_hex(not_swf);
  out = apply_entry(payload, e, not_swf);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "não é um SWF");

  // A range outside the payload (never passed by callers).
  e = good;
  e.offset = payload.size();
  e.len = 1;
  out = apply_entry(payload, e, f.game);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "pacote cortado");
}

}  // namespace
}  // namespace tl
