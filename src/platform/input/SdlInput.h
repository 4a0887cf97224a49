#pragma once
// SDL events to touches, pointer events and actions. Only the window's event loop calls this.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/Math.h"

union SDL_Event;
struct _SDL_GameController;

namespace fm {

class DeviceTouchSource;
class InputSystem;

// The game controllers plugged in (SDL's GameController API), opened as they come and closed
// as they go. Needs SDL's game-controller subsystem initialised for its whole life.
class GameControllers {
 public:
  // Opens every controller plugged in now.
  GameControllers();
  ~GameControllers();
  GameControllers(const GameControllers&) = delete;
  GameControllers& operator=(const GameControllers&) = delete;

  // SDL_CONTROLLERDEVICEADDED's device index (one already open is left as it is: SDL also
  // announces those plugged in at start).
  void Added(int deviceIndex);
  // SDL_CONTROLLERDEVICEREMOVED's instance id.
  void Removed(int32_t instanceId);
  int Count() const { return static_cast<int>(open_.size()); }
  // Their steering now, -1 (full left) to 1: per controller the d-pad (left or right held:
  // a full drag) or else the left stick's x (StickSteer); the strongest controller's.
  float Steer() const;

 private:
  std::vector<std::pair<int32_t, _SDL_GameController*>> open_;  // by instance id
};

// A stick's deflection beyond this share of its range steers.
inline constexpr float kStickDeadZone = 0.25f;
// A stick axis (SDL's -32768 to 32767) as a share of a full drag: 0 inside the dead zone,
// then evenly up to -1 or 1 at full deflection.
float StickSteer(int axis);

// The action of a key (an SDL scancode: the key's place, whatever the keyboard layout) or of
// a controller button (SDL_GameControllerButton); null when it has none.
const char* KeyAction(int scancode);
const char* ControllerButtonAction(int button);

struct SdlInputTarget {
  DeviceTouchSource* Touches = nullptr;
  InputSystem* Input = nullptr;            // pointer and action listeners; may be null
  GameControllers* Controllers = nullptr;  // may be null: controllers are not watched
  Vec2 WindowSize{540, 960};               // window pixels, for SDL's normalised finger positions
  bool UiWantsMouse = false;  // an ImGui window is under the pointer: don't start touches
};

// True when the event was a finger, mouse, action key or controller event (and was handled).
// Keys without an action (F3, F12) are left to the caller.
bool FeedSdlInputEvent(const SDL_Event& e, const SdlInputTarget& target);
// The arrow keys and the controllers' steering as held now.
void FeedSdlHeldInput(DeviceTouchSource& touches, const GameControllers* controllers);

}  // namespace fm
