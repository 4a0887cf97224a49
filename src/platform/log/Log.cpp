/*
 * Sends each line to stderr, then to the sinks, through one state the whole process shares. Sinks
 * hear it in the order they were added, as ids only rise and the map sorts by them.
 */
#include "platform/log/Log.h"

#include <cstdio>
#include <map>

namespace fm {

namespace {
struct LogState {
  std::map<int, Log::Sink> sinks;
  int nextId = 1;
  bool toStderr = true;
  bool writing = false;
};
LogState& State() {
  static LogState s;
  return s;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, or UTF-8 bytes from 0x80 up could be negative and pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  if (s.toStderr) {
    // The precision bounds the read, as a view need not end in NUL.
    std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(text.size()),
                 text.data());
  }
  if (s.writing) return;  // a sink that logs must not recurse
  s.writing = true;
  for (auto& [id, sink] : s.sinks) {
    // A throw must not skip the later sinks or leave writing set, which would silence them all.
    try {
      sink(level, text);
    } catch (...) {
    }
  }
  s.writing = false;
}

int Log::AddSink(Sink sink) {
  LogState& s = State();
  int id = s.nextId++;
  s.sinks.emplace(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  State().sinks.erase(id);
}
void Log::SetStderr(bool on) {
  State().toStderr = on;
}

}  // namespace fm
