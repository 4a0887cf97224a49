#pragma once
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace fm {

enum class LogLevel { Info, Warning, Error };
const char* LogLevelName(LogLevel level);

// `text` for a message: control characters and backslashes as escapes (a NUL as \u0000), so
// a name read from a file shows whole, on one line, even once the message is a C string.
std::string Printable(std::string_view text);

// The debug log: stderr, and every sink (the trace among them).
class Log {
 public:
  template <class... A>
  static void Info(const A&... parts) {
    Write(LogLevel::Info, Join(parts...));
  }
  template <class... A>
  static void Warning(const A&... parts) {
    Write(LogLevel::Warning, Join(parts...));
  }
  template <class... A>
  static void Error(const A&... parts) {
    Write(LogLevel::Error, Join(parts...));
  }
  static void Write(LogLevel level, std::string_view text);

  using Sink = std::function<void(LogLevel, std::string_view)>;
  // Returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // Tests silence stderr; sinks still see every line.
  static void SetStderr(bool on);

  // Runs f; a throw is logged as "<what> threw: ..." and swallowed, so the caller goes on.
  template <class F>
  static void Guarded(std::string_view what, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      Error(what, " threw: ", e.what());
    } catch (...) {
      Error(what, " threw an unknown exception");
    }
  }

 private:
  template <class... A>
  static std::string Join(const A&... parts) {
    std::ostringstream s;
    (s << ... << parts);
    return s.str();
  }
};

}  // namespace fm
