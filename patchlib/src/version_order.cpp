/*
 * Compares dotted versions piece by piece as numbers, so 1.10 is newer than 1.9, and a piece that
 * is not a plain number counts as 0.
 */
#include "patchlib/version_order.h"

#include <algorithm>

namespace tl {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::uint64_t piece_value(std::string_view p) {
  while (!p.empty() && is_blank(p.front())) p.remove_prefix(1);
  while (!p.empty() && is_blank(p.back())) p.remove_suffix(1);
  if (!p.empty() && p.front() == '+') p.remove_prefix(1);
  if (p.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return 0;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow wraps silently: after 1844674407370955161
    // a digit 5 still fits, a 6 does not.
    if (v > (UINT64_MAX - d) / 10) return 0;  // does not fit: counts as 0
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::vector<std::uint64_t> split_version(std::string_view text) {
  std::vector<std::uint64_t> out;
  // An empty piece keeps its place as 0: "1..2" gives 1, 0, 2.
  for (;;) {
    const std::size_t dot = text.find('.');
    out.push_back(piece_value(text.substr(0, dot)));
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return out;
}

bool is_newer_version(std::string_view candidate, std::string_view reference) {
  const auto a = split_version(candidate);
  const auto b = split_version(reference);
  // The shorter list is padded with zeros, so 1.2 and 1.2.0 are equal and neither is newer.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace tl
