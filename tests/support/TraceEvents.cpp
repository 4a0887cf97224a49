/*
 * Turns trace text into event objects and counts those that match a name and a set of fields.
 * Counting parses the whole text on each call, then skips the events before a given index. Broken
 * lines are reported as test failures without stopping the parse.
 */
#include "support/TraceEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/Content.h"

namespace fm::test {

namespace {
// Whether `a` (from the trace) holds what `wanted` asks: numbers by value, an object by
// every key asked for (others may stand beside them), anything else equal.
bool SameValue(const Value& a, const Value& wanted) {
  const Value& b = wanted;
  if (a.IsObject() && b.IsObject()) {
    for (const auto& [key, w] : b.AsObject()) {
      const Value* have = a.Find(key);
      if (!have || !SameValue(*have, w)) return false;
    }
    return true;
  }
  if (a.IsNumber() && b.IsNumber()) {
    const double x = a.AsNumber(), y = b.AsNumber();
    // The tolerance is relative for large numbers and absolute below 1: 1000 and 1000.0000005
    // differ by 5e-7, within the allowed 1e-6, so they match.
    return std::abs(x - y) <= 1e-9 * std::max({1.0, std::abs(x), std::abs(y)});
  }
  // Arrays end up here too, so the tolerance and the allowance for extra keys do not reach inside
  // them.
  return a == b;
}
}  // namespace

std::vector<Value::Object> ParseTrace(std::string_view text) {
  std::vector<Value::Object> events;
  std::size_t start = 0;
  int line = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its newline; it then runs to the end of the text.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view s = text.substr(start, end - start);
    start = end + 1;
    // Counted before empty lines are skipped, so the number in a failure message fits the text.
    ++line;
    if (s.empty()) continue;
    Value v;
    try {
      v = Content::ParseJson(s, "trace line " + std::to_string(line));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    if (!v.IsObject()) {
      ADD_FAILURE() << "trace line " << line << " is not an object: " << s;
      continue;
    }
    events.push_back(v.AsObject());
  }
  return events;
}

bool EventMatches(const Value::Object& event, std::string_view ev, const Value::Object& fields) {
  auto name = event.find("ev");
  if (name == event.end() || !name->second.IsString() || name->second.AsString() != ev)
    return false;
  for (const auto& [key, wanted] : fields) {
    auto it = event.find(key);
    if (it == event.end() || !SameValue(it->second, wanted)) return false;
  }
  return true;
}

int CountEvents(std::string_view text, std::string_view ev, const Value::Object& fields,
                std::size_t from) {
  const auto events = ParseTrace(text);
  int n = 0;
  // With `from` at 5, events 0 to 4 are passed over; an index past the end gives 0.
  for (std::size_t i = from; i < events.size(); ++i) n += EventMatches(events[i], ev, fields);
  return n;
}

std::size_t TraceLines(std::string_view text) {
  // Counts newlines, so it equals the number of events only while each line holds one event and
  // ends in a newline.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace fm::test
