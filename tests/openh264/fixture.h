#pragma once
// The codec's download fixture: Debian's libopenh264.so.7 stands in for the
// vendor's DLL, its bzip2 is served by a local "vendor" server (not the
// maker's) and its digest is pinned through the test seam.
// The server's header first: on Windows it needs winsock2.h ahead of the
// windows.h that bzlib.h brings in.
#include "net/net_fixture.h"

#include <bzlib.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "openh264/openh264.h"
#include "patchlib/digest.h"
#include "platform/dynlib.h"

namespace tl {

namespace fs = std::filesystem;

inline std::string bzip2(std::string_view data) {
  std::string out(data.size() + data.size() / 100 + 1024, '\0');
  auto len = static_cast<unsigned>(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(data.data()),
                                     static_cast<unsigned>(data.size()), 9, 0, 0),
            BZ_OK);
  out.resize(len);
  return out;
}

inline const std::string& codec_bytes() {
  static const std::string bytes = [] {
    auto lib = system_openh264_library();
    return lib ? test::read_all(*lib) : std::string("not a codec, but bytes all the same");
  }();
  return bytes;
}

inline std::vector<std::string> part_files(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".part") out.push_back(e.path().filename().string());
  return out;
}

class Provisioning : public test::NetTest {
protected:
  Provisioning() {
    set_openh264_sha256_for_tests(sha256_hex(codec_bytes()));
    vendor.reply("/openh264-2.7.0-win64.dll.bz2", 200, bzip2(codec_bytes()), "application/x-bzip2");
    env.set("TAMBERLUNE_OPENH264_URL", vendor.url("/openh264-2.7.0-win64.dll.bz2"));
    env.set("TAMBERLUNE_OPENH264_PLAYER_URL", vendor.url("/openh264-2.7.0-win64.dll.bz2"));
    fs::create_directories(engine);
  }
  std::size_t requests() const { return vendor.count("/openh264-2.7.0-win64.dll.bz2"); }
  fs::path dll() const { return engine / kOpenH264DllName; }

  fs::path engine = data / "engine" / "bin";
  test::LocalServer vendor;  // the codec vendor's server: not the maker's
};

}  // namespace tl
