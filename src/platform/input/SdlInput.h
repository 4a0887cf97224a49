#pragma once
// SDL events to touches and pointer events. Only the window's event loop calls this.
#include "platform/core/Math.h"

union SDL_Event;

namespace fm {

class DeviceTouchSource;
class InputSystem;

struct SdlInputTarget {
  DeviceTouchSource* Touches = nullptr;
  InputSystem* Input = nullptr;  // pointer listeners; may be null
  Vec2 WindowSize{540, 960};     // window pixels, for SDL's normalised finger positions
  bool UiWantsMouse = false;     // an ImGui window is under the pointer: don't start touches
};

// True when the event was a finger, mouse or focus event (and was handled).
bool FeedSdlInputEvent(const SDL_Event& e, const SdlInputTarget& target);
// The arrow keys as held now.
void FeedSdlKeyboardState(DeviceTouchSource& touches);

}  // namespace fm
