#pragma once
// Whole numbers written by people and files: decimal digits only.
#include <cstdint>
#include <optional>
#include <string_view>

namespace fm {

// The number s holds in decimal digits only: no sign, no leading zero (010 is neither octal 8
// nor a typo for 10), within [min, max]; nullopt otherwise.
std::optional<uint64_t> ParseDecimal(std::string_view s, uint64_t min, uint64_t max);

}  // namespace fm
