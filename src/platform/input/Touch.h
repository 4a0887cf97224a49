#pragma once
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/EngineSystem.h"
#include "platform/core/Math.h"

namespace fm {

struct TouchPoint {
  int FingerId = 0;
  Vec2 Position{0, 0};       // window pixels, +x right, +y down
  Vec2 DeltaPosition{0, 0};  // movement since the previous frame
};

// The touches of this frame, read once at its start from the active source.
class Touch {
 public:
  static int Count();
  static TouchPoint Get(int index);
};

// Where touches come from: a script, or (in a window) fingers, the mouse and the arrow keys.
class TouchSource {
 public:
  virtual ~TouchSource() = default;
  virtual void Poll(std::vector<TouchPoint>& out) = 0;
};

// A script's fingers: K touches, each moving by a fixed delta per frame, or the exact
// touches of one recorded frame.
class ScriptedTouchSource : public TouchSource {
 public:
  void Set(int count, Vec2 deltaPerFrame);
  void Clear() { Set(0, Vec2(0)); }
  // The next poll gives exactly these touches (and only that poll), instead of the fingers.
  void SetNextPoll(std::vector<TouchPoint> touches) { next_ = std::move(touches); }
  void Poll(std::vector<TouchPoint>& out) override;

 private:
  int count_ = 0;
  Vec2 delta_{0, 0};
  std::vector<Vec2> positions_;
  std::optional<std::vector<TouchPoint>> next_;
};

// Presses, moves and releases of a pointer (finger or mouse) in window pixels, as they
// happen: what UI buttons listen to. Moves come with or without a press.
enum class PointerPhase { Press, Move, Release };
struct PointerEvent {
  PointerPhase Phase = PointerPhase::Press;
  int PointerId = 0;  // 0 for the mouse, 1 + finger index for fingers
  Vec2 Position{0, 0};
};

// The actions of the fixed key and controller table (the window's keys, a game controller's
// buttons). Content binds buttons to these or to names of its own (Button's "Shortcut").
namespace InputAction {
inline constexpr const char* Back = "back";          // Esc, B / Circle, Start
inline constexpr const char* Primary = "primary";    // Space, Return, keypad Enter, A / Cross
inline constexpr const char* Ability1 = "ability1";  // 1, X / Square
inline constexpr const char* Ability2 = "ability2";  // 2, Y / Triangle
// Names longer than this are refused in scripts and recordings.
inline constexpr std::size_t kMaxNameLength = 64;
}  // namespace InputAction

// One event the input system hands to its listeners: a pointer event, the window hidden or
// shown again, or a named action pressed (a key, a controller button, a script's press).
struct InputEvent {
  enum class Kind { Pointer, Visibility, Action };
  Kind What = Kind::Pointer;
  PointerEvent Pointer;  // when What is Pointer
  bool Visible = true;   // when What is Visibility
  std::string Action{};  // when What is Action
};

// Where a source's touches come from. A player made of code (the autopilot) decides its
// touches from what it sees, so a recording leaves them out and a replay runs it again; its
// sources are polled after the others, so a replayed frame keeps the order of a played one.
enum class TouchOrigin { Input, Agent };

class InputSystem : public EngineSystem {
 public:
  using PointerListener = std::function<void(const PointerEvent&)>;
  using VisibilityListener = std::function<void(bool visible)>;
  using ActionListener = std::function<void(const std::string& action)>;

  using FrameListener = std::function<void(const InputSystem&)>;

  void BeginFrame(Engine&) override;
  // Sources are polled in order (input sources before agents); each adds its touches.
  void AddSource(TouchSource* source, TouchOrigin origin = TouchOrigin::Input);
  void RemoveSource(TouchSource* source);
  const std::vector<TouchPoint>& Touches() const { return touches_; }
  // This frame's touches from input sources (devices and scripts): the first of Touches().
  std::span<const TouchPoint> InputTouches() const {
    return std::span(touches_).first(inputTouches_);
  }

  // Runs at the start of each frame before the sources are polled (the window's event
  // loop), so touches are fresh whatever order the systems were added in.
  void SetEventPump(std::function<void()> pump) { pump_ = std::move(pump); }

  // Listeners stay until removed by the id they were given.
  int AddPointerListener(PointerListener listener);
  void RemovePointerListener(int id);
  void DispatchPointer(const PointerEvent& e);

  // Delivered to the listeners in the next BeginFrame, right after the event pump, where a
  // window's own events are delivered (a replayed frame's events).
  void QueueEvent(const InputEvent& e) { queued_.push_back(e); }
  void Dispatch(const InputEvent& e);

  // Called at the end of every BeginFrame, once the frame's events are delivered and its
  // touches polled. Listeners stay until removed by the id they were given.
  int AddFrameListener(FrameListener listener);
  void RemoveFrameListener(int id);

  // Whether a press at this window point belongs to something other than the game's touches
  // (a UI button): such a press still reaches pointer listeners but is not a touch.
  void SetPressClaim(std::function<bool(Vec2)> claim) { claim_ = std::move(claim); }
  bool PressClaimed(Vec2 position) const { return claim_ && claim_(position); }

  // The window was minimised (false) or restored (true).
  int AddVisibilityListener(VisibilityListener listener);
  void RemoveVisibilityListener(int id);
  void DispatchVisibility(bool visible);

  // A named action was pressed (once per press: key repeat is not a press).
  int AddActionListener(ActionListener listener);
  void RemoveActionListener(int id);
  void DispatchAction(const std::string& action);

 private:
  template <class F>
  struct Listener {
    int Id;
    F Call;
  };
  std::vector<std::pair<TouchSource*, TouchOrigin>> sources_;
  std::vector<TouchPoint> touches_;
  std::size_t inputTouches_ = 0;
  std::vector<InputEvent> queued_;
  std::function<void()> pump_;
  std::function<bool(Vec2)> claim_;
  std::vector<Listener<PointerListener>> pointerListeners_;
  std::vector<Listener<VisibilityListener>> visibilityListeners_;
  std::vector<Listener<ActionListener>> actionListeners_;
  std::vector<Listener<FrameListener>> frameListeners_;
  int nextListener_ = 1;
};

}  // namespace fm
