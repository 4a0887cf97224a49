/*
 * Formats trace events as single lines of JSON and sends them to a string, standard output or a
 * file. Write gets its text from Line, which shares the value conversion with ToJsonText. The
 * first failure stays in error_ and stops further output to the file.
 */
#include "platform/script/TraceWriter.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace fm {

namespace {
// Recurses through arrays and objects; whatever passes the earlier tests is taken as an object.
nlohmann::ordered_json ToJson(const Value& v) {
  if (v.IsNull()) return nullptr;
  if (v.IsBool()) return v.AsBool();
  if (v.IsInt()) return v.AsInt();
  if (v.IsDouble()) {
    double d = v.AsNumber();
    // JSON has no NaN or infinity, so these are written as null.
    if (!std::isfinite(d)) return nullptr;
    return d;
  }
  if (v.IsString()) return v.AsString();
  if (v.IsArray()) {
    auto a = nlohmann::ordered_json::array();
    for (const auto& e : v.AsArray()) a.push_back(ToJson(e));
    return a;
  }
  auto o = nlohmann::ordered_json::object();
  for (const auto& [k, e] : v.AsObject()) o[k] = ToJson(e);
  return o;
}
}  // namespace

std::string ToJsonText(const Value& v) {
  // An indent of -1 keeps the text on one line, and the replace handler substitutes invalid UTF-8
  // where the default would throw.
  return ToJson(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TraceWriter::TraceWriter(const std::string& path, const OutputGuard& guard) {
  if (path == "-") {
    file_ = stdout;
  } else {
    file_ = guard.Open(path, error_);
    owns_ = file_ != nullptr;
  }
}

TraceWriter::TraceWriter() : toString_(true) {}

TraceWriter::~TraceWriter() {
  Close();
}

void TraceWriter::Fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
}

bool TraceWriter::Close() {
  if (file_) {
    if (owns_ ? std::fclose(file_) != 0 : std::fflush(file_) != 0) Fail("cannot write");
    // With the pointer cleared, a second Close, such as the destructor's, only reports the state.
    file_ = nullptr;
    owns_ = false;
  }
  return Ok();
}

std::string TraceWriter::Line(uint64_t frame, double time, std::string_view ev,
                              const Value::Object& fields) {
  nlohmann::ordered_json j;
  j["frame"] = frame;
  // Rounds to six decimals: 0.01666666 becomes 0.016667.
  j["t"] = std::round(time * 1e6) / 1e6;
  j["ev"] = std::string(ev);
  for (const auto& [k, v] : fields) j[k] = ToJson(v);
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void TraceWriter::Write(uint64_t frame, double time, std::string_view ev,
                        const Value::Object& fields) {
  std::string line = Line(frame, time, ev, fields);
  line += '\n';
  if (toString_) {
    text_ += line;
    return;
  }
  if (!file_ || !Ok()) return;
  // Cleared so that Fail does not report the reason of an older error.
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
    Fail("cannot write");
}

}  // namespace fm
