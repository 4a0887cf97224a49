/*
 * Member lookup, kind names for messages, and the float conversion that goes through decimal text.
 */
#include "platform/core/Value.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace fm {

double Value::FloatAsDouble(float f) {
  if (!std::isfinite(f)) return static_cast<double>(f);
  char buf[32];
  // to_chars writes no terminator, so the last byte is held back for the zero that strtod needs.
  auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
  *r.ptr = 0;
  return std::strtod(buf, nullptr);
}

// A value that is not an object gives nullptr too, just like a missing key.
const Value* Value::Find(const std::string& key) const {
  if (!IsObject()) return nullptr;
  const auto& o = AsObject();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

const char* Value::KindName() const {
  if (IsNull()) return "null";
  if (IsBool()) return "a boolean";
  if (IsInt()) return "an integer";
  if (IsDouble()) return "a number";
  if (IsString()) return "a string";
  if (IsArray()) return "an array";
  return "an object";
}

}  // namespace fm
