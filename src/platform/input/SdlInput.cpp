#include "platform/input/SdlInput.h"

#include <SDL.h>

#include "platform/input/DeviceTouchSource.h"

namespace fm {

namespace {
void Pointer(const SdlInputTarget& t, PointerPhase phase, int id, Vec2 pos) {
  if (t.Input) t.Input->DispatchPointer(PointerEvent{phase, id, pos});
}
}  // namespace

bool FeedSdlInputEvent(const SDL_Event& e, const SdlInputTarget& t) {
  DeviceTouchSource& touches = *t.Touches;
  switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // A mouse pretending to be a finger is already handled as the mouse.
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
      Vec2 pos(e.tfinger.x * t.WindowSize.x, e.tfinger.y * t.WindowSize.y);
      int64_t dev = static_cast<int64_t>(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        if (t.UiWantsMouse) return true;
        touches.FingerDown(dev, pos, t.Input && t.Input->PressClaimed(pos));
        Pointer(t, PointerPhase::Press, touches.FingerIdOf(dev), pos);
      } else if (e.type == SDL_FINGERMOTION) {
        int id = touches.FingerIdOf(dev);
        if (id < 0) return true;
        touches.FingerMove(dev, pos);
        Pointer(t, PointerPhase::Move, id, pos);
      } else {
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
        touches.MouseUp();
        Pointer(t, PointerPhase::Release, DeviceTouchSource::kMouseFingerId, pos);
      }
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
      Vec2 pos(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      touches.MouseMove(pos);
      Pointer(t, PointerPhase::Move, DeviceTouchSource::kMouseFingerId, pos);
      return true;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Releases that happen elsewhere never reach us: don't leave a finger stuck down. The
        // window sees the event too (the game counts as hidden while unfocused).
        touches.ReleaseAll();
        return false;
      }
      return false;
    default:
      return false;
  }
}

void FeedSdlKeyboardState(DeviceTouchSource& touches) {
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  touches.SetArrowKeys(keys[SDL_SCANCODE_LEFT] != 0, keys[SDL_SCANCODE_RIGHT] != 0);
}

}  // namespace fm
