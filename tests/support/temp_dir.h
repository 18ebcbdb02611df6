#pragma once
// A fresh folder per test, removed with everything in it at the end.
#include <filesystem>
#include <string_view>

namespace tl::test {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

  // Writes a file (creating parent folders) and returns its path.
  std::filesystem::path write(std::string_view rel, std::string_view bytes) const;

private:
  std::filesystem::path path_;
};

std::string read_all(const std::filesystem::path& p);  // "" when missing

}  // namespace tl::test
