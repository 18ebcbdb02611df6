#include "core/numbers.h"

#include <charconv>

namespace tl {

std::optional<double> parse_float(std::string_view t) {
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t.front() == '+' || t.front() == '-') return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (end != t.data() + t.size()) return std::nullopt;
  // Out of range reads as the infinity or zero it tends to.
  if (ec != std::errc() && ec != std::errc::result_out_of_range) return std::nullopt;
  return negative ? -v : v;
}

}  // namespace tl
