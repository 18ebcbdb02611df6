#pragma once
// A file read at any offset, shared with a writer that still appends to it
// (a clip the engine is saving). Errors are the system's own texts.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/result.h"

namespace tl {

class RandomReadFile {
public:
  // Opens p for reading. Any thread.
  static Result<RandomReadFile> open(const std::filesystem::path& p);

  RandomReadFile(RandomReadFile&&) noexcept;
  RandomReadFile& operator=(RandomReadFile&&) noexcept;
  ~RandomReadFile();

  Result<std::uint64_t> size() const;
  // Reads up to n bytes at offset; fewer only where the file ends.
  Result<std::size_t> read_at(std::uint64_t offset, void* out, std::size_t n) const;

private:
  explicit RandomReadFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

}  // namespace tl
