#pragma once
#include <cstdio>
#include <string>

#include "platform/core/EngineSystem.h"
#include "platform/core/OutputGuard.h"

namespace fm {

// The trace as JSON lines, each flushed when written so a cut-short trace stays valid. The
// first failed open, write or close is kept: later lines are dropped and Ok() turns false.
class TraceWriter : public TraceSink {
 public:
  // "-" is standard output; a file is opened through `guard`.
  explicit TraceWriter(const std::string& path, const OutputGuard& guard = OutputGuard());
  // Writes into a string (tests).
  TraceWriter();
  ~TraceWriter() override;
  bool Ok() const { return error_.empty(); }
  // What failed (with the system's reason), or empty.
  const std::string& Error() const { return error_; }
  // Closes the file (flushes standard output); false when anything failed.
  bool Close();
  void Write(uint64_t frame, double time, std::string_view ev,
             const Value::Object& fields) override;
  const std::string& Text() const { return text_; }

  static std::string Line(uint64_t frame, double time, std::string_view ev,
                          const Value::Object& fields);

 private:
  void Fail(const char* what);

  FILE* file_ = nullptr;
  bool owns_ = false;
  std::string error_;
  bool toString_ = false;
  std::string text_;
};

// JSON text of a value (for messages and tests).
std::string ToJsonText(const Value& v);

}  // namespace fm
