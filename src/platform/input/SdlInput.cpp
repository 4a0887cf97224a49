/*
 * Translates SDL events into calls on the touch source and the input system. A press, move or
 * release goes both to DeviceTouchSource, which is polled later, and to the pointer listeners at
 * once; keys and buttons become named actions. Steering takes another path: FeedSdlHeldInput reads
 * the arrow keys and controllers as they are held now, so their events need no work of their own.
 * GameControllers owns the open SDL handles and closes each when its device goes or when it is
 * destroyed itself.
 */
#include "platform/input/SdlInput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/input/DeviceTouchSource.h"

namespace fm {

namespace {
void Pointer(const SdlInputTarget& t, PointerPhase phase, int id, Vec2 pos) {
  if (t.Input) t.Input->DispatchPointer(PointerEvent{phase, id, pos});
}
void Action(const SdlInputTarget& t, const char* action) {
  if (t.Input && action) t.Input->DispatchAction(action);
}
}  // namespace

GameControllers::GameControllers() {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) Added(i);
}

GameControllers::~GameControllers() {
  for (auto& [id, pad] : open_) SDL_GameControllerClose(pad);
}

void GameControllers::Added(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  // The device index is only a place in SDL's current list and can shift as devices come and go;
  // the instance id stays with the device, so it is the key.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (const auto& o : open_)
    if (o.first == id) return;
  // One that cannot be opened (gone again already) is simply not there.
  if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) open_.emplace_back(id, pad);
}

void GameControllers::Removed(int32_t instanceId) {
  // The predicate closes the handle as it selects the entry, so no closed handle stays in the
  // list. An unknown id changes nothing.
  std::erase_if(open_, [&](const auto& o) {
    if (o.first != instanceId) return false;
    SDL_GameControllerClose(o.second);
    return true;
  });
}

float GameControllers::Steer() const {
  float steer = 0;
  for (const auto& [id, pad] : open_) {
    const bool left = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
    const bool right = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
    // With both d-pad sides held, neither wins and the stick decides.
    const float s = left != right
                        ? (left ? -1.0f : 1.0f)
                        : StickSteer(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
    // Compared by size, not sign: -0.8 beats 0.5. On a tie the controller opened first keeps its
    // lead.
    if (std::fabs(s) > std::fabs(steer)) steer = s;
  }
  return steer;
}

float StickSteer(int axis) {
  // The axis reaches -32768, a little past -1 after the division, hence the clamp.
  const float x = std::clamp(static_cast<float>(axis) / 32767.0f, -1.0f, 1.0f);
  const float beyond = std::fabs(x) - kStickDeadZone;
  if (beyond <= 0) return 0;
  // Rescaled so steering grows from 0 at the dead zone's edge without a jump: a share of 0.625
  // lies 0.375 beyond it, and 0.375 / 0.75 = 0.5.
  return std::copysign(beyond / (1 - kStickDeadZone), x);
}

const char* KeyAction(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_ESCAPE:
      return InputAction::Back;
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return InputAction::Primary;
    case SDL_SCANCODE_1:
      return InputAction::Ability1;
    case SDL_SCANCODE_2:
      return InputAction::Ability2;
    default:
      return nullptr;
  }
}

const char* ControllerButtonAction(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return InputAction::Primary;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_START:
      return InputAction::Back;
    case SDL_CONTROLLER_BUTTON_X:
      return InputAction::Ability1;
    case SDL_CONTROLLER_BUTTON_Y:
      return InputAction::Ability2;
    default:
      return nullptr;
  }
}

bool FeedSdlInputEvent(const SDL_Event& e, const SdlInputTarget& t) {
  // Touches has to be set; unlike Input and Controllers, it is used without a null test.
  DeviceTouchSource& touches = *t.Touches;
  switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // A mouse pretending to be a finger is already handled as the mouse.
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
      // SDL gives finger positions as shares of the window: 0.5 across a width of 540 is pixel
      // 270.
      Vec2 pos(e.tfinger.x * t.WindowSize.x, e.tfinger.y * t.WindowSize.y);
      int64_t dev = static_cast<int64_t>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        // The finger is never recorded, so its later motion and release find no id and are dropped
        // as well.
        if (t.UiWantsMouse) return true;
        touches.FingerDown(dev, pos, t.Input && t.Input->PressClaimed(pos));
        // The id exists only once FingerDown has recorded the finger, so the order matters.
        Pointer(t, PointerPhase::Press, touches.FingerIdOf(dev), pos);
      } else if (e.type == SDL_FINGERMOTION) {
        int id = touches.FingerIdOf(dev);
        if (id < 0) return true;
        touches.FingerMove(dev, pos);
        Pointer(t, PointerPhase::Move, id, pos);
      } else {
        // Looked up before FingerUp, which erases the contact and its id with it.
        int id = touches.FingerIdOf(dev);
        if (id < 0) return true;
        touches.FingerUp(dev);
        Pointer(t, PointerPhase::Release, id, pos);
      }
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Touch screens also send mouse events for the first finger: those are fingers already.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return true;
      Vec2 pos(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (t.UiWantsMouse) return true;
        touches.MouseDown(pos, t.Input && t.Input->PressClaimed(pos));
        Pointer(t, PointerPhase::Press, DeviceTouchSource::kMouseFingerId, pos);
      } else {
        // Not held back by UiWantsMouse, so a press that began outside the UI still ends when
        // released over it.
        touches.MouseUp();
        Pointer(t, PointerPhase::Release, DeviceTouchSource::kMouseFingerId, pos);
      }
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      Vec2 pos(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      touches.MouseMove(pos);
      // Sent with no button held too, so listeners also get plain hovering; MouseMove ignores it
      // then.
      Pointer(t, PointerPhase::Move, DeviceTouchSource::kMouseFingerId, pos);
      return true;
    }
    case SDL_KEYDOWN: {
      const char* action = KeyAction(e.key.keysym.scancode);
      if (!action) return false;
      // Auto-repeat counts as handled but fires nothing: one action per key press.
      if (!e.key.repeat) Action(t, action);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
      // A button without an action is still reported as handled; Action skips the null.
      Action(t, ControllerButtonAction(e.cbutton.button));
      return true;
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      return true;  // read as held state in FeedSdlHeldInput
    case SDL_CONTROLLERDEVICEADDED:
      if (t.Controllers) t.Controllers->Added(e.cdevice.which);
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      // Here "which" is an instance id, while in the added event it is a device index.
      if (t.Controllers) t.Controllers->Removed(e.cdevice.which);
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Releases that happen elsewhere never reach us: don't leave a finger stuck down. The
        // window sees the event too (the game counts as hidden while unfocused).
        touches.ReleaseAll();
        // False, so the caller goes on to handle the focus loss itself.
        return false;
      }
      return false;
    default:
      return false;
  }
}

void FeedSdlHeldInput(DeviceTouchSource& touches, const GameControllers* controllers) {
  // SDL owns this array, indexed by scancode; it reflects the events pumped so far.
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  touches.SetArrowKeys(keys[SDL_SCANCODE_LEFT] != 0, keys[SDL_SCANCODE_RIGHT] != 0);
  touches.SetControllerSteer(controllers ? controllers->Steer() : 0);
}

}  // namespace fm
