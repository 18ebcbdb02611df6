/*
 * Checks how one file is taken out of a .tar.gz held in memory: gunzip_member inflates the bytes
 * and tar_find looks up an entry by path. Both give an empty optional on bad input, so the tables
 * pair an input with the result it must give. The inputs come from test::gzip and TarWriter, which
 * can also write odd headers.
 */
#include <gtest/gtest.h>

#include "dxvk/archive.h"
#include "support/targz.h"

namespace tl {
namespace {

using test::TarWriter;

TEST(Gunzip, HeaderFieldsAndLimits) {
  std::string data(100000, 'a');
  for (size_t i = 0; i < data.size(); i += 7) data[i] = char('a' + i % 26);
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  std::string plain = test::gzip(data);
  std::string cut = plain.substr(0, plain.size() / 2);
  std::string no_name_end = test::gzip(data, "x").substr(0, 12);  // FNAME without its zero byte
  no_name_end += std::string(10, 'x');
  // Byte 2 of a gzip header names the compression method, where 8 is deflate; the rest of this
  // copy stays intact.
  std::string bad_method = plain;
  bad_method[2] = 7;
  const Case cases[] = {
      {"plain", plain, true},
      {"fname", test::gzip(data, "dxvk-2.7.1.tar"), true},
      {"fextra and comment", test::gzip(data, "n", "EXTRA", "a comment"), true},
      {"truncated deflate", cut, false},
      {"fname never ends", no_name_end, false},
      {"not gzip", std::string(40, 'z'), false},
      {"bad method", bad_method, false},
      {"too short", plain.substr(0, 17), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = gunzip_member(c.body);
    EXPECT_EQ(out.has_value(), c.ok);
    if (c.ok && out) { EXPECT_EQ(*out, data); }
  }
  // The output cap holds inside the inflate loop.
  EXPECT_FALSE(gunzip_member(plain, data.size() - 1));
  // The cap is inclusive: 100000 bytes fit a cap of 100000, while 99999 gives an empty result, not
  // a shortened one.
  EXPECT_TRUE(gunzip_member(plain, data.size()));
}

TEST(Tar, FindsEntriesByTheirFullName) {
  // 11 + 120 + 14 = 145 bytes, more than the 100 a tar name field holds, so the path must come
  // from the long-name record.
  std::string long_path = "dxvk-2.7.1/" + std::string(120, 'd') + "/x64/d3d11.dll";
  std::string tar = TarWriter()
                        .entry("dxvk-2.7.1/x64", '5', "")
                        .file("./dxvk-2.7.1/x64/d3d11.dll", "D3D")
                        .file("x64/dxgi.dll", "DXGI", "dxvk-2.7.1")
                        .long_name(long_path)
                        .file("truncated-name", "LONG")
                        .entry("size-with-blank", '0', std::string(1000, 's'), "0000001750 ")
                        .entry("plus-size", '0', "ps", "+2")
                        .finish();
  struct Case {
    std::string path;
    std::optional<std::string> want;
  };
  // A leading "./" is dropped and a prefix is joined with a slash. Octal 1750 is 512 + 448 + 40 =
  // 1000, and the blank after it ends the number.
  const Case cases[] = {
      {"dxvk-2.7.1/x64/d3d11.dll", "D3D"},
      {"dxvk-2.7.1/x64/dxgi.dll", "DXGI"},
      {long_path, "LONG"},
      {"size-with-blank", std::string(1000, 's')},
      {"plus-size", "ps"},
      {"dxvk-2.7.1/x64", std::nullopt},  // a folder is not a file
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = tar_find(tar, c.path);
    EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.want);
  }
}

TEST(Tar, HostileArchivesGiveNothing) {
  struct Case {
    const char* name;
    std::string tar;
  };
  // Octal 77777777777 is 8589934591 bytes, far past the three stored. A tar ends at its zero
  // blocks, so a later entry is not seen, and 511 bytes are one short of a header block.
  const Case cases[] = {
      {"symlink entry", TarWriter().entry("x64/d3d11.dll", '2', "", {}, {}, "/etc/passwd").finish()},
      {"hard link entry", TarWriter().entry("x64/d3d11.dll", '1', "", {}, {}, "other").finish()},
      {"path leaving the folder", TarWriter().file("../x64/d3d11.dll", "EVIL").finish()},
      {"absolute path", TarWriter().file("/x64/d3d11.dll", "EVIL").finish()},
      {"size past the end", TarWriter().entry("x64/d3d11.dll", '0', "abc", "77777777777").finish(false)},
      {"huge size", TarWriter().entry("x64/d3d11.dll", '0', "abc", "777777777777").finish()},
      {"size not octal", TarWriter().entry("x64/d3d11.dll", '0', "abc", "0000000009").finish()},
      {"empty size", TarWriter().entry("x64/d3d11.dll", '0', "abc", " ").finish()},
      {"entry after the end blocks", TarWriter().finish() + TarWriter().file("x64/d3d11.dll", "LATE").finish()},
      {"too short", std::string(511, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(tar_find(c.tar, "x64/d3d11.dll"));
  }
}

}  // namespace
}  // namespace tl
