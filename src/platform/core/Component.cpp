/*
 * Implements what components have in common: whether they are active, calls of registered methods
 * after a delay, and coroutine routines. Delayed calls are checked here and then kept by the
 * scene, while routines are kept by the component and the scene is only told that it has some.
 * Until a component has an owner, nothing is scheduled and no routine starts.
 */
#include "platform/core/Component.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Schema.h"
#include "platform/log/Log.h"

namespace fm {

Component::~Component() {
  // Routine frames die with their component.
  routines_.clear();
}

Transform& Component::GetTransform() const {
  return owner_->GetTransform();
}

std::string Component::TypeName() const {
  return type_ ? type_->name : ReadableTypeName(typeid(*this));
}

bool Component::IsActiveAndEnabled() const {
  return owner_ && enabled_ && !destroying_ && owner_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Before creation the new state is only stored, and the scene is not told.
  if (owner_ && created_) owner_->GetScene().ComponentActivityChanged(*this);
}

void Component::RefreshLive() {
  live_ = started_ && enabled_ && !destroying_ && owner_ && owner_->ActiveInHierarchy();
}

const MethodInfo& MethodName::For(const Component& c) const {
  // The cast turns an id of -1 into a huge index, so both uses of the table test the sign of the
  // id first.
  const auto id = static_cast<std::size_t>(c.TypeId());
  if (c.TypeId() >= 0 && id < byType_.size() && byType_[id]) return *byType_[id];
  const MethodInfo* m = c.Type() ? c.Type()->FindMethod(name_) : nullptr;
  if (!m) throw std::logic_error(c.TypeName() + " registers no method named " + name_);
  if (c.TypeId() >= 0) {
    if (id >= byType_.size()) byType_.resize(id + 1, nullptr);
    byType_[id] = m;
  }
  return *m;
}

void Component::Invoke(std::string_view method, float delay, std::vector<Value> args) {
  const MethodInfo* m = type_ ? type_->FindMethod(method) : nullptr;
  if (!m) {
    Log::Error(TypeName(), ".Invoke: no method named ", method);
    return;
  }
  Schedule(*m, delay, std::move(args));
}

void Component::Invoke(const MethodName& method, float delay, std::vector<Value> args) {
  Schedule(method.For(*this), delay, std::move(args));
}

void Component::Schedule(const MethodInfo& m, float delay, std::vector<Value> args) {
  // Checked now and not when the delay is over, so a bad call is logged as it is made.
  std::string bad = m.CheckArgs(args);
  if (!bad.empty()) {
    Log::Error(TypeName(), ".Invoke(", m.name, "): ", bad);
    return;
  }
  if (destroying_ || !owner_) return;
  owner_->GetScene().Schedule(*this, m, delay, std::move(args));
}

void Component::CancelInvoke() {
  if (owner_) owner_->GetScene().CancelInvocations(*this);
}

bool Component::IsInvoking() const {
  return owner_ && owner_->GetScene().HasInvocations(*this);
}

uint64_t Component::StartRoutine(Routine routine) {
  if (routine.Done() || destroying_ || !owner_ || owner_->IsBeingDestroyed()) return 0;
  const uint64_t id = ++lastRoutineId_;
  routine.GetHandle().promise().id = id;
  routines_.push_back(std::move(routine));
  std::size_t index = routines_.size() - 1;
  owner_->GetScene().AddRoutineOwner(*this);
  // The handle is copied out before resuming because the routine may itself start another, which
  // can grow routines_ and invalidate references into it.
  Routine::Handle h = routines_[index].GetHandle();
  h.resume();
  ReportRoutineError(h);
  return id;
}

void Component::ReportRoutineError(Routine::Handle h) {
  auto& p = h.promise();
  if (!p.error) return;
  // The error is moved out of the promise, so a second call for the same routine reports nothing.
  auto err = std::exchange(p.error, nullptr);
  p.cancelled = true;  // a routine that threw never resumes
  Engine::Guard(*this, "routine", [&] { std::rethrow_exception(err); });
}

void Component::StopRoutine(uint64_t id) {
  // Marked, not destroyed: the caller may be that routine.
  for (auto& r : routines_)
    if (r.GetHandle() && r.GetHandle().promise().id == id) r.GetHandle().promise().cancelled = true;
}

void Component::StopAllRoutines() {
  // Marked, not destroyed: the caller may be one of these routines.
  for (auto& r : routines_)
    if (r.GetHandle()) r.GetHandle().promise().cancelled = true;
}

std::size_t Component::RunningRoutines() const {
  std::size_t n = 0;
  // A cancelled routine can still be in the list, so the list's size would count too many.
  for (const auto& r : routines_)
    if (!r.Done() && !r.GetHandle().promise().cancelled) ++n;
  return n;
}

}  // namespace fm
