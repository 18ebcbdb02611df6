#pragma once
// Files built into the executable from assets/embed/ (fonts, icon, images).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tl {

struct EmbeddedFile {
  const char* name;
  const std::uint8_t* data;
  std::size_t size;
};

// The bytes of assets/embed/<name>; empty when there is no such file.
std::span<const std::uint8_t> embedded_file(std::string_view name);

}  // namespace tl
