#pragma once
// A trace's JSON lines read back as events, for assertions on their fields rather than on
// the text's key order or number format.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Value.h"

namespace fm::test {

// Every line of a trace as an object (frame, t, ev and the event's own fields). A line that
// is not a JSON object fails the test that reads it.
std::vector<Value::Object> ParseTrace(std::string_view text);

// True when the event is `ev` and has every given field with an equal value. Numbers compare
// by value (1 matches 1.0; a float given matches its shortest decimal as written); an object
// given matches an object holding at least its keys, each matching in the same way.
bool EventMatches(const Value::Object& event, std::string_view ev, const Value::Object& fields);

// Events `ev` having every given field, among the trace's events from the index `from` on.
int CountEvents(std::string_view text, std::string_view ev, const Value::Object& fields = {},
                std::size_t from = 0);

// How many events the trace holds so far: a mark for CountEvents' `from`.
std::size_t TraceLines(std::string_view text);

}  // namespace fm::test
