#pragma once
// Fallible calls return Result<T>; the error is the user-facing Portuguese text.
#include <expected>
#include <string>

namespace tl {

template <class T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace tl
