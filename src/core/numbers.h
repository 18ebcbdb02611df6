#pragma once
#include <optional>
#include <string_view>

namespace tl {

// A decimal floating-point number as the usual text-to-number reading takes
// it: optional sign, fraction, exponent, "inf", "nan". Nothing else around it.
std::optional<double> parse_float(std::string_view text);

}  // namespace tl
