#include "platform/script/SessionRecorder.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/input/Touch.h"
#include "platform/script/ScriptRunner.h"
#include "platform/script/TraceWriter.h"

namespace fm {

SessionRecorder::SessionRecorder(const std::string& path, const OutputGuard& guard) {
  file_ = guard.Open(path, error_);
  if (!file_) return;
  // An empty script at once, so a file that cannot be written fails before the session.
  errno = 0;
  if (std::fputs("[\n", file_) < 0) Fail("cannot write");
  end_ = 2;
  WriteEnd();
}

SessionRecorder::~SessionRecorder() {
  Finish();
}

void SessionRecorder::Fail(const char* what) {
  if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
}

void SessionRecorder::Begin(const SessionHeader& header) {
  Write(header.ToStep());
}

void SessionRecorder::Attach(Engine& engine, ScriptRunner& runner) {
  engine_ = &engine;
  runner_ = &runner;
  input_ = engine.GetSystem<InputSystem>();
  if (input_) {
    listeners_[0] = input_->AddPointerListener([this](const PointerEvent& e) {
      events_.push_back(InputEvent{InputEvent::Kind::Pointer, e, true});
    });
    listeners_[1] = input_->AddVisibilityListener([this](bool visible) {
      events_.push_back(InputEvent{InputEvent::Kind::Visibility, {}, visible});
    });
    listeners_[2] = input_->AddActionListener([this](const std::string& action) {
      events_.push_back(InputEvent{InputEvent::Kind::Action, {}, true, action});
    });
    listeners_[3] = input_->AddFrameListener([this](const InputSystem& in) { Capture(in); });
  }
  runner.SetStepListener([this](const Value& step) { Step(step); });
}

void SessionRecorder::Capture(const InputSystem& input) {
  InputFrame f;
  auto touches = input.InputTouches();
  f.Touches.assign(touches.begin(), touches.end());
  f.Events = std::move(events_);
  events_.clear();
  // The UI's window as this frame's input sees it: shown in a window, and of which size.
  const auto& shown = ScriptRunner::GetWindowLink().shown;
  if (std::optional<Vec2> size = shown ? shown(*engine_) : std::nullopt;
      size && (!windowed_ || *size != window_)) {
    windowed_ = true;
    window_ = *size;
    f.Window = window_;
  }
  Frame(f);
}

void SessionRecorder::Frame(const InputFrame& frame) {
  if (frame.Empty()) {
    ++idle_;
    WriteEnd();
    return;
  }
  Write(frame.ToStep());
}

void SessionRecorder::Step(const Value& step) {
  Write(step);
}

void SessionRecorder::WriteIdle() {
  if (idle_ == 0) return;
  const int64_t idle = idle_;
  idle_ = 0;
  Write(Value::Object{{"frames", Value(idle)}});
}

// The idle frames so far go first; the file then ends after the step.
void SessionRecorder::Write(const Value& step) {
  WriteIdle();
  if (!file_ || !Ok()) return;
  std::string text = (any_ ? ",\n" : "") + ToJsonText(step);
  errno = 0;
  if (std::fseek(file_, end_, SEEK_SET) != 0) return Fail("cannot write");
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) return Fail("cannot write");
  end_ += static_cast<long>(text.size());
  any_ = true;
  if (!tooLong_ && static_cast<std::uintmax_t>(end_) > ScriptRunner::kMaxSessionBytes) {
    tooLong_ = true;
    Log::Warning("recording: the session is past ", ScriptRunner::kMaxSessionBytes >> 20,
                 " MiB, more than --script reads; it is written on all the same");
  }
  WriteEnd();
}

// After the last step: the idle frames since (as they stand now) and the closing bracket. The
// text only grows from one call to the next, so nothing of an older end is left behind.
void SessionRecorder::WriteEnd() {
  if (!file_ || !Ok()) return;
  std::string text;
  if (idle_ > 0) text = (any_ ? ",\n" : "") + ToJsonText(Value::Object{{"frames", Value(idle_)}});
  text += "\n]\n";
  errno = 0;
  if (std::fseek(file_, end_, SEEK_SET) != 0 ||
      std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
    Fail("cannot write");
}

bool SessionRecorder::Close() {
  if (input_) {
    input_->RemovePointerListener(listeners_[0]);
    input_->RemoveVisibilityListener(listeners_[1]);
    input_->RemoveActionListener(listeners_[2]);
    input_->RemoveFrameListener(listeners_[3]);
    input_ = nullptr;
  }
  if (runner_) {
    runner_->SetStepListener(nullptr);
    runner_ = nullptr;
  }
  engine_ = nullptr;
  return Finish();
}

bool SessionRecorder::Finish() {
  if (file_) {
    WriteIdle();
    WriteEnd();
    errno = 0;
    if (std::fclose(file_) != 0) Fail("cannot write");
    file_ = nullptr;
  }
  return Ok();
}

}  // namespace fm
