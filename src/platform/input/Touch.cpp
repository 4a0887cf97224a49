/*
 * Runs the input side of a frame: BeginFrame pumps, delivers queued events, gathers touches from
 * the sources and then calls the frame listeners. Touch::Count and Touch::Get read that gathered
 * list through the current engine, so it stays the same between frames. The four kinds of listener
 * share one id counter and the same add, remove and call pattern. ScriptedTouchSource supplies
 * touches without a device.
 */
#include "platform/input/Touch.h"

#include <algorithm>

#include "platform/core/Engine.h"

namespace fm {

namespace {
template <class L>
void RemoveById(L& list, int id) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& l) { return l.Id == id; }),
             list.end());
}
// A copy, so listeners may add or remove listeners while being called.
template <class L, class... A>
void CallAll(const L& list, const A&... args) {
  // A listener removed during the round is still called in it, and one added waits for the next.
  auto copy = list;
  for (auto& l : copy) l.Call(args...);
}
}  // namespace

void ScriptedTouchSource::Set(int count, Vec2 deltaPerFrame) {
  count_ = std::max(0, count);
  delta_ = deltaPerFrame;
  // A new gesture starts from the screen's lower middle, fingers side by side.
  positions_.assign(count_, Vec2(0));
  // Three fingers start at x = 270, 310 and 350, all at y = 720.
  for (int i = 0; i < count_; ++i) positions_[i] = Vec2(270.0f + 40.0f * i, 720.0f);
}

void ScriptedTouchSource::Poll(std::vector<TouchPoint>& out) {
  // A frame set in next_ replaces the steady gesture for one poll; the gesture's positions stand
  // still meanwhile.
  if (next_) {
    out.insert(out.end(), next_->begin(), next_->end());
    next_.reset();
    return;
  }
  for (int i = 0; i < count_; ++i) {
    // Moved before being reported, so the first report already lies one delta from the start.
    positions_[i] += delta_;
    out.push_back(TouchPoint{100 + i, positions_[i], delta_});
  }
}

void InputSystem::BeginFrame(Engine&) {
  if (pump_) pump_();
  // Taken out before dispatch: events that listeners queue meanwhile land in the emptied queue and
  // wait for the next frame.
  auto queued = std::move(queued_);
  queued_.clear();
  for (const InputEvent& e : queued) Dispatch(e);
  // Cleared only after dispatch, so listeners called for queued events still see the previous
  // frame's touches.
  touches_.clear();
  for (TouchOrigin origin : {TouchOrigin::Input, TouchOrigin::Agent}) {
    for (auto [s, o] : sources_)
      if (o == origin) s->Poll(touches_);
    // Input touches are gathered first, so this count is also the index where the Agent ones
    // begin.
    if (origin == TouchOrigin::Input) inputTouches_ = touches_.size();
  }
  CallAll(frameListeners_, *this);
}

void InputSystem::AddSource(TouchSource* source, TouchOrigin origin) {
  sources_.emplace_back(source, origin);
}

void InputSystem::RemoveSource(TouchSource* source) {
  // Drops every entry of this source, whatever its origin. The source itself is not deleted.
  std::erase_if(sources_, [&](const auto& s) { return s.first == source; });
}

int InputSystem::AddPointerListener(PointerListener listener) {
  // The id is stored here and the counter moves on in the return, so the caller gets the same
  // number RemoveById looks for.
  pointerListeners_.push_back({nextListener_, std::move(listener)});
  return nextListener_++;
}
void InputSystem::RemovePointerListener(int id) {
  RemoveById(pointerListeners_, id);
}
void InputSystem::DispatchPointer(const PointerEvent& e) {
  CallAll(pointerListeners_, e);
}

void InputSystem::Dispatch(const InputEvent& e) {
  switch (e.What) {
    case InputEvent::Kind::Pointer:
      DispatchPointer(e.Pointer);
      break;
    case InputEvent::Kind::Visibility:
      DispatchVisibility(e.Visible);
      break;
    case InputEvent::Kind::Action:
      DispatchAction(e.Action);
      break;
  }
}

int InputSystem::AddFrameListener(FrameListener listener) {
  frameListeners_.push_back({nextListener_, std::move(listener)});
  return nextListener_++;
}
void InputSystem::RemoveFrameListener(int id) {
  RemoveById(frameListeners_, id);
}

int InputSystem::AddVisibilityListener(VisibilityListener listener) {
  visibilityListeners_.push_back({nextListener_, std::move(listener)});
  return nextListener_++;
}
void InputSystem::RemoveVisibilityListener(int id) {
  RemoveById(visibilityListeners_, id);
}
void InputSystem::DispatchVisibility(bool visible) {
  CallAll(visibilityListeners_, visible);
}

int InputSystem::AddActionListener(ActionListener listener) {
  actionListeners_.push_back({nextListener_, std::move(listener)});
  return nextListener_++;
}
void InputSystem::RemoveActionListener(int id) {
  RemoveById(actionListeners_, id);
}
void InputSystem::DispatchAction(const std::string& action) {
  CallAll(actionListeners_, action);
}

int Touch::Count() {
  auto* in = Engine::Current().GetSystem<InputSystem>();
  // Without an input system there are no touches, so a loop up to Count never reaches Get, which
  // would throw.
  return in ? static_cast<int>(in->Touches().size()) : 0;
}

TouchPoint Touch::Get(int index) {
  auto* in = Engine::Current().GetSystem<InputSystem>();
  if (!in || index < 0 || index >= static_cast<int>(in->Touches().size()))
    throw std::out_of_range("Touch::Get: no touch " + std::to_string(index));
  return in->Touches()[index];
}

}  // namespace fm
