/*
 * Runs a button's click: Click checks the state, emits the event, plays the sound and then invokes
 * the listeners. OnClick turns content bindings into listeners on first use, and Click goes
 * through it too, so bindings work even if no code ever asked for the list.
 */
#include "platform/ui/Button.h"

#include "platform/audio/Audio.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/ui/RectTransform.h"

namespace fm {

FM_COMPONENT(Button);

void Button::Describe(Schema<Button>& s) {
  s.Field("Interactable", &Button::Interactable)
      .Field("OnClick", &Button::OnClickBindings)
      .Field("Shortcut", &Button::Shortcut)
      .Field("PressedTint", &Button::PressedTint)
      .Field("DisabledTint", &Button::DisabledTint)
      .Field("PressedScale", &Button::PressedScale)
      .Field("Greyed", &Button::Greyed)
      .Field("ClickSound", &Button::ClickSound)
      .Method("Click", &Button::Click);
}

void Button::OnCreate() {
  if (!GetComponent<RectTransform>()) Owner().AddComponent<RectTransform>();
}

UiEvent<>& Button::OnClick() {
  if (!bindingsAdded_) {
    bindingsAdded_ = true;
    for (const UiBinding& b : OnClickBindings) {
      // The listener keeps its own copy of the binding and a Ref instead of a bare pointer, and
      // does nothing when Get returns null.
      Ref<Button> self(this);
      onClick_.AddListener([b, self] {
        if (Button* me = self.Get()) b.Call(*me, "Button '" + Printable(me->Owner().Name()) + "'");
      });
    }
  }
  return onClick_;
}

bool Button::Click() {
  // A refused click emits no event and makes no sound. Greyed is not tested, so a greyed button
  // still clicks.
  if (!IsActiveAndEnabled() || !Interactable) return false;
  Owner().GetScene().GetEngine().Emit("click", {{"object", Owner().Name()}});
  // The tap's own feedback, traced with the click, before whatever the listeners do.
  if (ClickSound) Audio::PlayOneShot(ClickSound);
  OnClick().Invoke("Button '" + Printable(Owner().Name()) + "'");
  return true;
}

}  // namespace fm
