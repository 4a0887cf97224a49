#pragma once
// Writes a played session as a script that plays it again: the session header, then per
// frame what the input layer received ({"input": ...}; runs of frames without input as one
// {"frames": N}), and the script steps that ran between frames as themselves.
//
// The file is a JSON array with one step a line, rewritten at its end after every frame, so
// it reads as a whole script at any moment (a crash leaves the session up to its last frame).
// The first failed open, write or close is kept: later writes are dropped and Ok() turns false.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/core/OutputGuard.h"
#include "platform/core/Value.h"
#include "platform/script/InputFrame.h"
#include "platform/script/SessionHeader.h"

namespace fm {

class Engine;
class InputSystem;
class ScriptRunner;

class SessionRecorder {
 public:
  // The file is opened through `guard`.
  explicit SessionRecorder(const std::string& path, const OutputGuard& guard = OutputGuard());
  // Finishes the file; it does not touch the engine or runner (they may be gone by then).
  ~SessionRecorder();
  SessionRecorder(const SessionRecorder&) = delete;
  SessionRecorder& operator=(const SessionRecorder&) = delete;

  bool Ok() const { return error_.empty(); }
  // What failed (with the system's reason), or empty.
  const std::string& Error() const { return error_; }

  // Writes the header: the first step. Before any other.
  void Begin(const SessionHeader& header);
  // Records every frame of the engine's input system and every between-frames step of the
  // runner, until Close.
  void Attach(Engine& engine, ScriptRunner& runner);

  // One frame's input (an empty one is an idle frame).
  void Frame(const InputFrame& frame);
  // A step that ran between frames, as itself.
  void Step(const Value& step);

  // Stops listening (the engine and runner must still be alive, or the recorder must outlive
  // them), writes the last idle frames and closes the file; false when anything failed.
  bool Close();

 private:
  void Capture(const InputSystem& input);
  void WriteIdle();
  void Write(const Value& step);
  void WriteEnd();
  bool Finish();
  void Fail(const char* what);

  FILE* file_ = nullptr;
  std::string error_;
  long end_ = 0;                    // where the text after the last written step starts
  bool any_ = false;                // a step was written (the next one needs a comma)
  bool tooLong_ = false;            // past what a script may hold
  int64_t idle_ = 0;                // frames without input since the last written step
  std::vector<InputEvent> events_;  // since the last frame was captured
  Engine* engine_ = nullptr;
  InputSystem* input_ = nullptr;
  ScriptRunner* runner_ = nullptr;
  int listeners_[4] = {0, 0, 0, 0};
  Vec2 window_{0, 0};  // the UI's window as last recorded
  bool windowed_ = false;
};

}  // namespace fm
