/*
 * Parses a bounded decimal number strictly, refusing text that from_chars alone would take, such
 * as 010 or the 12 in 12x.
 */
#include "platform/core/Decimal.h"

#include <charconv>

namespace fm {

std::optional<uint64_t> ParseDecimal(std::string_view s, uint64_t min, uint64_t max) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return std::nullopt;
  return v;
}

}  // namespace fm
