#pragma once
// A clickable element: a press and release over it, a script `tap`, its shortcut's action
// (a key, a controller button, a script `press`: UiSystem::PressAction), or Click() from code.
// Each click plays ClickSound, when content gives one, through the listener volume.
// Content bindings ("OnClick": ["UI.StartGame"]) become listeners the first time the click
// list is used, so RemoveAllListeners() clears them along with those added in code.
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/ComponentApi.h"
#include "platform/ui/UiBinding.h"
#include "platform/ui/UiEvent.h"

namespace fm {

class Button : public Component {
 public:
  bool Interactable = true;
  std::vector<UiBinding> OnClickBindings;         // content: "OnClick"
  std::string Shortcut;                           // content: an action's name; empty: none
  AudioClip ClickSound;                           // none: a silent button
  fm::Color PressedTint{0.75f, 0.75f, 0.75f, 1};  // multiplies the images while held
  fm::Color DisabledTint{0.6f, 0.6f, 0.6f, 0.6f};
  float PressedScale = 0.94f;  // the button and what it holds shrink about the pivot while held
  // Drawn as disabled but still clicked: a control that can say why it does nothing now.
  bool Greyed = false;

  static void Describe(Schema<Button>& s);
  void OnCreate() override;

  UiEvent<>& OnClick();
  // Plays the click sound and runs the listeners now, if the button is active and
  // interactable; true when it did.
  bool Click();
  // Held down by the pointer (the pressed look).
  bool IsPressed() const { return pressed_; }

 private:
  friend class UiSystem;
  UiEvent<> onClick_;
  bool bindingsAdded_ = false;
  bool pressed_ = false;
};

}  // namespace fm
