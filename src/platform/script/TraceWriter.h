#pragma once
#include <cstdio>
#include <string>

#include "platform/core/Engine.h"

namespace fm {

// The trace as JSON lines, each flushed when written so a cut-short trace stays valid.
class TraceWriter : public TraceSink {
 public:
  // "-" is standard output.
  explicit TraceWriter(const std::string& path);
  // Writes into a string (tests).
  TraceWriter();
  ~TraceWriter() override;
  bool Ok() const { return file_ != nullptr || toString_; }
  void Write(uint64_t frame, double time, std::string_view ev,
             const Value::Object& fields) override;
  const std::string& Text() const { return text_; }

  static std::string Line(uint64_t frame, double time, std::string_view ev,
                          const Value::Object& fields);

 private:
  FILE* file_ = nullptr;
  bool owns_ = false;
  bool toString_ = false;
  std::string text_;
};

// JSON text of a value (for messages and tests).
std::string ToJsonText(const Value& v);

}  // namespace fm
