/*
 * Holds a scene's objects and takes their components from creation through start and updates to
 * destruction. Objects come from CreateObject or Build; a component that becomes active is queued
 * for OnStart, and once started it joins the update lists. Destruction first runs callbacks and
 * empties list slots, and RunDestructions later frees memory and closes the holes. Beside this,
 * components are indexed by type in creation order for lookups. Callbacks can add or destroy
 * things in the middle of a pass, so the loops rely on slot indexes, batches taken out beforehand
 * and weak references.
 */
#include "platform/core/Scene.h"

#include <algorithm>
#include <functional>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/core/Prototype.h"

namespace fm {

namespace {
// Keeping the index by type up to date, for the benchmarks' share of it.
ProbeRegion indexProbe("index");
}  // namespace

Scene::Scene(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

Scene::~Scene() {
  DestroyAll();
}

SceneObject& Scene::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
  ++liveObjects_;
  SceneObject& o = *objects_.back();
  // Objects are only appended and their numbers only rise, so objects_ stays sorted by this
  // number. The binary search in RunDestructions depends on it.
  o.creationOrder_ = ++objectsMade_;
  if (parent) o.GetTransform().SetParent(parent, false);
  return o;
}

std::size_t Scene::ObjectCount() const {
  return liveObjects_;
}

SceneObject* Scene::FindObject(std::string_view name) const {
  // Objects already destroyed stay in the list until the end of the destruction phase, so they are
  // skipped here. Of several with the name, the oldest wins.
  for (const auto& o : objects_)
    if (!o->gone_ && o->Name() == name) return o.get();
  return nullptr;
}

SceneObject* Scene::FindPath(std::string_view path) const {
  auto slash = path.find('/');
  // Without a slash this is the whole path. "a/b/c" looks for a root called a, then for "b/c"
  // below it; if that fails, the next root called a is tried.
  std::string_view head = path.substr(0, slash);
  for (const auto& o : objects_) {
    if (o->gone_ || o->GetTransform().Parent() || o->Name() != head) continue;
    if (slash == std::string_view::npos) return o.get();
    if (Transform* t = o->GetTransform().Find(path.substr(slash + 1))) return &t->Owner();
  }
  return nullptr;
}

// Works in three passes because a field may refer to an object later in the prototype, and a
// callback may read any field. Returns only the roots of the copy.
std::vector<SceneObject*> Scene::Build(const Prototype& proto, Transform* parent,
                                       const Vec3* worldPosition, const Quat* worldRotation) {
  // Checked before anything is made, so a refused prototype leaves the scene as it was.
  if (liveObjects_ + proto.objects.size() > kMaxObjects)
    throw ContentError(proto.file + ": instantiating its " + std::to_string(proto.objects.size()) +
                       " object(s) would pass the limit of " + std::to_string(kMaxObjects) +
                       " objects in a scene (it holds " + std::to_string(liveObjects_) + ")");
  std::vector<SceneObject*> built;
  built.reserve(proto.objects.size());
  std::vector<SceneObject*> roots;
  // Pass 1: objects and components, no callbacks yet.
  for (const ProtoObject& po : proto.objects) {
    objects_.push_back(std::make_unique<SceneObject>(*this, po.name));
    ++liveObjects_;
    SceneObject& o = *objects_.back();
    o.creationOrder_ = ++objectsMade_;
    o.activeSelf_ = po.active;
    o.activeInHierarchy_ = false;  // settled below, which runs the callbacks
    o.layer_ = po.layer;
    o.tag_ = po.tag;
    Transform& t = o.transform_;
    t.localPosition_ = po.position;
    t.localRotation_ = po.rotation;
    t.localScale_ = po.scale;
    // A prototype's parents come before their children, so built already holds this one. A
    // negative index marks a root, which goes under the caller's parent, if given.
    Transform* p = po.parent >= 0 ? &built[po.parent]->transform_ : parent;
    if (p) {
      t.parent_ = p;
      p->children_.push_back(&t);
    }
    if (po.parent < 0) {
      roots.push_back(&o);
      // Done after the parent is linked, since the local position that gives this world position
      // depends on the parent. It replaces the prototype's own position.
      if (worldPosition) t.SetPosition(*worldPosition);
      if (worldRotation) t.SetRotation(*worldRotation);
    }
    o.components_.reserve(po.components.size());
    // The order matters: pass 2 matches the values of component k with components_[k].
    for (const ProtoComponent& pc : po.components) o.Attach(pc.type->create(), pc.type, false);
    built.push_back(&o);
  }
  // Pass 2: field values, with references into this copy.
  ApplyContext ctx;
  ctx.objects = &built;
  for (std::size_t i = 0; i < proto.objects.size(); ++i) {
    const ProtoObject& po = proto.objects[i];
    for (std::size_t k = 0; k < po.components.size(); ++k) {
      Component& c = *built[i]->components_[k];
      for (const auto& [applier, base] : po.components[k].fields) {
        // Object slots in a field count from its base, which can differ from field to field.
        ctx.base = base;
        applier->Apply(c, ctx);
      }
    }
  }
  // Pass 3: activity, which creates the components of active objects in order.
  for (SceneObject* r : roots) {
    // A root without a parent counts as being under an active one.
    Transform* p = r->transform_.parent_;
    r->RefreshActive(p ? p->Owner().activeInHierarchy_ : true);
  }
  return roots;
}

void Scene::ComponentCreated(Component& c) {
  if (c.created_ || c.destroying_) return;
  // Set before the callback, so a nested call cannot run OnCreate twice. Until it is set,
  // ComponentActivityChanged ignores the component.
  c.created_ = true;
  Engine::Guard(c, "OnCreate", [&] { c.OnCreate(); });
  ComponentActivityChanged(c);
}

void Scene::ComponentActivityChanged(Component& c) {
  if (!c.created_ || c.destroying_) return;
  bool on = c.enabled_ && c.owner_->ActiveInHierarchy();
  if (on != c.effectiveEnabled_) {
    // Recorded before the callback, so if OnEnable or OnDisable switches the component again, the
    // nested call compares with the new state.
    c.effectiveEnabled_ = on;
    if (on) {
      Engine::Guard(c, "OnEnable", [&] { c.OnEnable(); });
    } else {
      Engine::Guard(c, "OnDisable", [&] { c.OnDisable(); });
      Untrack(c);
    }
  }
  // OnEnable may have switched the component off since on was worked out. Queuing it does no harm
  // then: StartOne checks again and drops it.
  if (on && !c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    pendingStarts_.push_back(Ref<Component>(&c));
  }
  c.RefreshLive();
}

namespace {
// Rounds of the loops that callbacks can feed, so a runaway chain cannot hang the frame.
constexpr int kMaxStartRounds = 64;
constexpr int kMaxDestroyRounds = 8;
}  // namespace

void Scene::RunStarts() {
  // New components queued by OnStart start in the same pass.
  for (int round = 0; !pendingStarts_.empty(); ++round) {
    if (round == kMaxStartRounds) {
      Log::Error("Scene: the pending-start loop was capped at ", kMaxStartRounds,
                 " rounds (each OnStart makes more components); the rest start next frame");
      break;
    }
    // Taken out whole, so an OnStart can queue more without disturbing this loop. Components freed
    // meanwhile read as empty refs.
    auto batch = std::move(pendingStarts_);
    pendingStarts_.clear();
    for (auto& r : batch)
      if (Component* c = r.Get()) StartOne(*c);
  }
}

// Starts one object's components ahead of the general pass. Their entries stay in pendingStarts_,
// where StartOne later finds them started and returns.
void Scene::StartQueued(SceneObject& object) {
  // OnStart may add components: look at the list afresh each time.
  for (std::size_t i = 0; i < object.Components().size(); ++i) {
    Component& c = *object.Components()[i];
    if (c.startQueued_ && !c.started_) StartOne(c);
  }
}

void Scene::StartOne(Component& c) {
  // Cleared even when the start is refused below, so that a component switched off now is queued
  // again when it is next switched on.
  c.startQueued_ = false;
  if (c.started_ || c.destroying_ || !c.enabled_ || !c.owner_->ActiveInHierarchy()) return;
  c.started_ = true;
  Engine::Guard(c, "OnStart", [&] { c.OnStart(); });
  // OnStart may destroy its own component, which has then already left the lists; adding it again
  // would leave a pointer to freed memory.
  if (!c.destroying_) AddToUpdateLists(c);
  c.RefreshLive();
}

// A negative index means not in that list, so a second call adds nothing. The stored index lets
// RemoveFromLists find the slot without searching.
void Scene::AddToUpdateLists(Component& c) {
  if (c.wantsUpdate_ && c.updateIndex_ < 0) {
    c.updateIndex_ = static_cast<int>(updaters_.size());
    updaters_.push_back(&c);
  }
  if (c.wantsLateUpdate_ && c.lateIndex_ < 0) {
    c.lateIndex_ = static_cast<int>(lateUpdaters_.size());
    lateUpdaters_.push_back(&c);
  }
  if (c.wantsFixedUpdate_ && c.fixedIndex_ < 0) {
    c.fixedIndex_ = static_cast<int>(fixedUpdaters_.size());
    fixedUpdaters_.push_back(&c);
  }
}

void Scene::RemoveFromLists(Component& c) {
  if (c.updateIndex_ >= 0) {
    // Emptied rather than erased: RunList may be walking this list, and the other components'
    // stored indexes must stay right.
    updaters_[c.updateIndex_] = nullptr;
    c.updateIndex_ = -1;
    updatersDirty_ = true;
  }
  if (c.lateIndex_ >= 0) {
    lateUpdaters_[c.lateIndex_] = nullptr;
    c.lateIndex_ = -1;
    lateDirty_ = true;
  }
  if (c.fixedIndex_ >= 0) {
    fixedUpdaters_[c.fixedIndex_] = nullptr;
    c.fixedIndex_ = -1;
    fixedDirty_ = true;
  }
  Untrack(c);
  Unindex(c);
}

void Scene::IndexComponent(Component& c) {
  FM_PROBE(indexProbe);
  const auto id = static_cast<std::size_t>(c.typeId_);
  if (id >= index_.size()) index_.resize(id + 1);
  // Taken after the resize, which may move the lists.
  TypeList& list = index_[id];
  if (!list.Seen) {
    list.Seen = true;
    // Each type is entered once, in the order first seen, so TypesOf can continue from where it
    // last stopped.
    indexedTypes_.push_back(c.typeId_);
  }
  c.indexed_ = true;
  ++list.Attached;
  const Indexed entry{c.owner_->creationOrder_, c.ordinal_, &c};
  auto& items = list.Items;
  // The usual case: the newest object gets the component, so the entry belongs at the end.
  if (items.empty() || items.back().Before(entry)) {
    items.push_back(entry);
    return;
  }
  // Added at run time to an older object: into its place.
  auto at = std::lower_bound(items.begin(), items.end(), entry, Indexed::Earlier);
  const auto i = static_cast<std::size_t>(at - items.begin());
  items.insert(at, entry);
  // The insertion pushes a hole at or after i one place on: with the first hole at 3, inserting at
  // 1 makes it 4, while inserting at 5 leaves it.
  if (list.FirstHole != kNoHole && list.FirstHole >= i) ++list.FirstHole;
}

void Scene::Unindex(Component& c) {
  if (!c.indexed_) return;
  FM_PROBE(indexProbe);
  c.indexed_ = false;
  TypeList& list = index_[static_cast<std::size_t>(c.typeId_)];
  // Found by its key (holes keep theirs), so nothing has to know where it sits.
  const Indexed key{c.owner_->creationOrder_, c.ordinal_, &c};
  auto at = std::lower_bound(list.Items.begin(), list.Items.end(), key, Indexed::Earlier);
  if (at == list.Items.end() || at->C != &c) return;
  at->C = nullptr;
  const auto i = static_cast<std::size_t>(at - list.Items.begin());
  // Only the first hole adds the type, so dirtyTypes_ names it once until RunDestructions sweeps
  // it.
  if (list.FirstHole == kNoHole) dirtyTypes_.push_back(c.typeId_);
  list.FirstHole = std::min(list.FirstHole, i);
}

// Keeps, for each lookup number, the component types that satisfy it, so each type is settled
// once. The result refers into lookups_, which a call with a higher number may reallocate; use it
// before calling again.
const std::vector<int>& Scene::TypesOf(int lookup, bool (*is)(Component&),
                                       CastState (*known)(int)) const {
  const auto at = static_cast<std::size_t>(lookup);
  if (at >= lookups_.size()) lookups_.resize(at + 1);
  Lookup& l = lookups_[at];
  // False while the type's answer is unknown and none of its components is left to ask.
  auto settle = [&](int id) {
    CastState s = known(id);
    if (s == CastState::Unknown) {
      Component* any = nullptr;
      for (const Indexed& e : index_[static_cast<std::size_t>(id)].Items)
        if ((any = e.C)) break;
      if (!any) return false;
      // One component answers for its whole type.
      s = is(*any) ? CastState::Yes : CastState::No;
    }
    if (s == CastState::Yes) l.Types.push_back(id);
    return true;
  };
  // Types left without an answer are asked again on every call, until known has one or a component
  // of theirs is there to ask.
  if (!l.Unsure.empty()) std::erase_if(l.Unsure, settle);
  for (; l.Checked < indexedTypes_.size(); ++l.Checked)
    if (int id = indexedTypes_[l.Checked]; !settle(id)) l.Unsure.push_back(id);
  return l.Types;
}

// Finds the oldest component whose object is active, over several sorted lists. Each list is read
// only as far as its first active entry or until it passes the best so far.
Component* Scene::FirstIn(const std::vector<int>& types) const {
  const Indexed* best = nullptr;
  for (int id : types)
    for (const Indexed& e : index_[static_cast<std::size_t>(id)].Items) {
      if (best && !e.Before(*best)) break;  // the rest of this list comes later still
      if (e.C && e.C->owner_->activeInHierarchy_) {
        best = &e;
        break;
      }
    }
  return best ? best->C : nullptr;
}

void Scene::AllIn(const std::vector<int>& types, FindOptions options,
                  std::vector<Component*>& out) const {
  auto wanted = [&](const Indexed& e) {
    return e.C && (options.IncludeInactive || e.C->owner_->activeInHierarchy_);
  };
  // Each list is in creation order already; several are merged.
  std::vector<Indexed> merged;
  const std::vector<Indexed>* items = nullptr;
  if (types.size() == 1) {
    // A single type's list is used in place, without a copy or a sort.
    items = &index_[static_cast<std::size_t>(types[0])].Items;
  } else {
    for (int id : types)
      for (const Indexed& e : index_[static_cast<std::size_t>(id)].Items)
        if (wanted(e)) merged.push_back(e);
    std::sort(merged.begin(), merged.end(), Indexed::Earlier);
    items = &merged;
  }
  const Indexed* last = nullptr;
  for (const Indexed& e : *items) {
    if (!wanted(e)) continue;
    // The order is by object first, so components of one object are neighbours and comparing with
    // the last one taken is enough.
    if (options.OnePerObject && last && last->Object == e.Object) continue;
    out.push_back(e.C);
    last = &e;
  }
}

uint64_t Scene::AttachedIn(const std::vector<int>& types) const {
  uint64_t n = 0;
  // Unindex leaves Attached alone, so for the same types an unchanged sum means that nothing was
  // added, even if something went.
  for (int id : types) n += index_[static_cast<std::size_t>(id)].Attached;
  return n;
}

void Scene::Track(Component& c, std::type_index type) {
  // A component is in at most one tracked list at a time; a second call is ignored until Untrack.
  if (c.trackedList_ >= 0 || c.destroying_) return;
  auto it = std::find_if(tracked_.begin(), tracked_.end(),
                         [&](const Tracked& t) { return t.Type == type; });
  if (it == tracked_.end()) it = tracked_.insert(tracked_.end(), Tracked{type, {}});
  // Lists are added at the end and stay until DestroyAll, so this number keeps naming the same
  // list.
  c.trackedList_ = static_cast<int>(it - tracked_.begin());
  c.trackedIndex_ = static_cast<int>(it->Items.size());
  it->Items.push_back(&c);
}

void Scene::Untrack(Component& c) {
  if (c.trackedList_ < 0) return;
  // A hole keeps the others in order; compacted with the update lists.
  tracked_[c.trackedList_].Items[c.trackedIndex_] = nullptr;
  c.trackedList_ = c.trackedIndex_ = -1;
  trackedDirty_ = true;
}

// Null when nothing of this type was ever tracked. The list can hold null entries until the next
// compaction.
const std::vector<Component*>* Scene::TrackedList(std::type_index type) const {
  for (const Tracked& t : tracked_)
    if (t.Type == type) return &t.Items;
  return nullptr;
}

// Up to the first hole every component already sits at its index: only those after it move,
// so only they are touched (the list can hold thousands, most of them long-lived).
void Scene::Compact(std::vector<Component*>& list, int Component::*index) {
  // Closes the gaps in order: A, null, B, C becomes A, B, C, with B now at 1 and C at 2.
  std::size_t w = 0;
  for (std::size_t r = 0; r < list.size(); ++r) {
    Component* c = list[r];
    if (!c) continue;
    if (r != w) {
      c->*index = static_cast<int>(w);
      list[w] = c;
    }
    ++w;
  }
  list.resize(w);
}

// One pass over an update list. The base callback says the type has none: the component
// leaves the list (its slot may have been cleared by the callback itself, so look again).
template <void (Component::*Callback)(), bool Component::*Wants, int Component::*Index>
void Scene::RunList(std::vector<Component*>& list, bool& dirty, const char* name) {
  // Fixed at the start: components that join during the pass are first called in the next one. The
  // list may be reallocated meanwhile, so it is read by index.
  const std::size_t n = list.size();
  // The components and their objects lie all over the heap: each component is fetched a few
  // steps before its call, and its object (which most callbacks touch) once the component is in.
  constexpr std::size_t kAhead = 4;
  for (std::size_t i = 0; i < n; ++i) {
    // At step i this fetches component i + 8 and, below, the object of component i + 4, which was
    // itself fetched four steps ago.
    if (i + 2 * kAhead < n) {
      if (Component* next = list[i + 2 * kAhead]) __builtin_prefetch(next);
    }
    if (i + kAhead < n) {
      if (Component* next = list[i + kAhead]; next && next->owner_) next->owner_->Prefetch();
    }
    Component* c = list[i];
    if (!c || !c->live_) continue;
    Engine::Guard(*c, name, [c] { (c->*Callback)(); });
    if (!(c->*Wants) && list[i] == c) {
      list[i] = nullptr;
      c->*Index = -1;
      dirty = true;
    }
  }
  // Closed only after the loop, as moving components down during it would make some miss their
  // call.
  if (dirty) {
    Compact(list, Index);
    dirty = false;
  }
}

void Scene::RunUpdates() {
  RunList<&Component::OnUpdate, &Component::wantsUpdate_, &Component::updateIndex_>(
      updaters_, updatersDirty_, "OnUpdate");
}

void Scene::RunFixedUpdates() {
  RunList<&Component::OnFixedUpdate, &Component::wantsFixedUpdate_, &Component::fixedIndex_>(
      fixedUpdaters_, fixedDirty_, "OnFixedUpdate");
}

void Scene::RunLateUpdates() {
  RunList<&Component::OnLateUpdate, &Component::wantsLateUpdate_, &Component::lateIndex_>(
      lateUpdaters_, lateDirty_, "OnLateUpdate");
}

void Scene::Schedule(Component& c, const MethodInfo& m, float delay, std::vector<Value> args) {
  // A negative delay counts as zero. The life block shows later whether the target still exists
  // without reading the target. m is kept by address and must outlive the entry.
  invocations_.push(Invocation{engine_->Now() + std::max(0.0f, delay), invocationSeq_++, &c,
                               c.Life(), &m, std::move(args)});
}

bool Scene::HasInvocations(const Component& c) const {
  // The queue is not iterable; copy is fine for this rare query.
  auto copy = invocations_;
  while (!copy.empty()) {
    const Invocation& i = copy.top();
    // The address alone is not enough: a dead component's entry can carry the address of a newer
    // one, so its life block must be alive too.
    if (i.target == &c && i.life->alive && !c.destroying_) return true;
    copy.pop();
  }
  return false;
}

// A priority queue cannot drop entries from its middle, so it is emptied and the others go back
// with their due time and number unchanged.
void Scene::CancelInvocations(const Component& c) {
  std::vector<Invocation> keep;
  while (!invocations_.empty()) {
    if (invocations_.top().target != &c) keep.push_back(invocations_.top());
    invocations_.pop();
  }
  for (auto& i : keep) invocations_.push(std::move(i));
}

void Scene::RunInvocations() {
  const uint64_t seqLimit = invocationSeq_;  // ones scheduled now wait for the next frame
  std::vector<Invocation> later;
  while (!invocations_.empty() && invocations_.top().due <= engine_->Now()) {
    // Copied and popped before the call, because the method may schedule or cancel invocations and
    // so change the queue.
    Invocation inv = invocations_.top();
    invocations_.pop();
    if (inv.seq >= seqLimit) {
      // Set aside until the loop ends; pushed back at once, it would come up again immediately.
      later.push_back(std::move(inv));
      continue;
    }
    // The life block is tested first, since a dead target's memory may be freed.
    if (!inv.life->alive || inv.target->destroying_) continue;
    Component& c = *inv.target;
    Engine::Guard(c, inv.method->name.c_str(), [&] { inv.method->call(c, inv.args); });
  }
  for (auto& i : later) invocations_.push(std::move(i));
}

void Scene::AddRoutineOwner(Component& c) {
  if (c.inRoutineList_) return;
  c.inRoutineList_ = true;
  routineOwners_.push_back(Ref<Component>(&c));
}

void Scene::RunRoutines() {
  const uint64_t frame = engine_->Frame();
  const double now = engine_->Now();
  // Owners added by a routine wait for the next call. Nothing is erased until the loops are done,
  // so the indexes hold.
  const std::size_t n = routineOwners_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = routineOwners_[i].Get();
    if (!c || c->destroying_ || !c->owner_->ActiveInHierarchy() || c->owner_->IsBeingDestroyed())
      continue;
    for (std::size_t k = 0; k < c->routines_.size(); ++k) {
      // A copy of the handle, as the resumed routine may start others on this component and
      // reallocate routines_.
      Routine::Handle h = c->routines_[k].GetHandle();
      if (!h || h.done()) continue;
      auto& p = h.promise();
      // A routine that suspended in frame 10 resumes in frame 11 at the earliest, even when its
      // wake time has already come.
      if (p.cancelled || p.suspendFrame >= frame || p.wakeFrame > frame || p.wakeTime > now)
        continue;
      h.resume();
      c->ReportRoutineError(h);
      if (c->destroying_ || c->owner_->IsBeingDestroyed()) break;
    }
  }
  // Drop finished routines and owners without any.
  std::size_t w = 0;
  for (std::size_t i = 0; i < routineOwners_.size(); ++i) {
    Component* c = routineOwners_[i].Get();
    if (!c) continue;
    auto& rs = c->routines_;
    rs.erase(std::remove_if(
                 rs.begin(), rs.end(),
                 [](const Routine& r) { return r.Done() || r.GetHandle().promise().cancelled; }),
             rs.end());
    if (rs.empty()) {
      // Cleared so that AddRoutineOwner can list the component again when it next starts a
      // routine.
      c->inRoutineList_ = false;
      continue;
    }
    routineOwners_[w++] = std::move(routineOwners_[i]);
  }
  routineOwners_.resize(w);
}

void Scene::ScheduleDestroy(SceneObject& obj, float delay) {
  obj.destroyScheduled_ = true;
  // Even without a delay, the object is only marked here; its callbacks run in RunDestructions.
  if (delay <= 0) obj.destroyThisFrame_ = true;
  destroys_.push_back(TimedDestroy{engine_->Now() + std::max(0.0f, delay), destroySeq_++,
                                   Ref<SceneObject>(&obj), Ref<Component>()});
  // With std::greater the heap keeps the entry that sorts first at the front, which is where
  // RunDestructions looks for due ones.
  std::push_heap(destroys_.begin(), destroys_.end(), std::greater<>());
}

void Scene::ScheduleDestroy(Component& c, float delay) {
  if (c.destroying_) return;
  if (delay <= 0) {
    // At once: no more callbacks, invocations or routine steps; freed at the frame's end.
    if (c.effectiveEnabled_) {
      // Cleared before the callback, so OnDisable is not run again by a nested call.
      c.effectiveEnabled_ = false;
      Engine::Guard(c, "OnDisable", [&] { c.OnDisable(); });
    }
    c.destroying_ = true;
    c.RefreshLive();
    RemoveFromLists(c);
    componentsToFree_.push_back(Ref<Component>(&c));
    return;
  }
  destroys_.push_back(
      TimedDestroy{engine_->Now() + delay, destroySeq_++, Ref<SceneObject>(), Ref<Component>(&c)});
  std::push_heap(destroys_.begin(), destroys_.end(), std::greater<>());
}

// Lists each parent before its children.
void Scene::CollectTree(SceneObject& obj, std::vector<SceneObject*>& out) {
  out.push_back(&obj);
  for (Transform* t : obj.transform_.Children()) CollectTree(t->Owner(), out);
}

void Scene::DestroyComponentNow(Component& c) {
  if (!c.destroying_) ScheduleDestroy(c, 0);
  if (c.created_) Engine::Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
  c.created_ = false;
  auto& list = c.owner_->components_;
  auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
  if (it != list.end()) list.erase(it);  // frees c
}

void Scene::DestroyObjectNow(SceneObject& root) {
  if (root.gone_) return;  // already went with its parent this frame
  std::vector<SceneObject*> tree;
  CollectTree(root, tree);
  // Every OnDisable and OnDestroy of the tree first, then the memory.
  for (SceneObject* o : tree) {
    for (auto& c : o->components_) {
      if (c->destroying_) continue;
      if (c->effectiveEnabled_) {
        c->effectiveEnabled_ = false;
        Engine::Guard(*c, "OnDisable", [&] { c->OnDisable(); });
      }
      // From here ComponentActivityChanged, Track and StartOne ignore the component, so a callback
      // further on in the tree cannot bring it back.
      c->destroying_ = true;
      c->RefreshLive();
      RemoveFromLists(*c);
    }
  }
  for (SceneObject* o : tree)
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.created_) {
        // Cleared first, so OnDestroy runs once; a component that never had OnCreate gets no
        // OnDestroy.
        c.created_ = false;
        Engine::Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
      }
    }
  // Only the root has a parent outside the tree, so only it must be taken out of a list that lives
  // on.
  root.transform_.DetachFromParent();
  for (SceneObject* o : tree) {
    o->transform_.children_.clear();
    o->transform_.parent_ = nullptr;
  }
  // Freed when the list is compacted at the end of the destruction phase.
  for (SceneObject* o : tree) {
    o->gone_ = true;
    // The count drops now, though the memory stays until the sweep, so ObjectCount can be smaller
    // than the list.
    --liveObjects_;
    firstGone_ = std::min(firstGone_, o->creationOrder_);
  }
}

void Scene::RunDestructions() {
  const double now = engine_->Now();
  // Entries added while destroying (OnDestroy may destroy more) go in the next round.
  auto workLeft = [&] {
    return !componentsToFree_.empty() || (!destroys_.empty() && destroys_.front().due <= now);
  };
  for (int round = 0; workLeft(); ++round) {
    if (round == kMaxDestroyRounds) {
      Log::Error("Scene: the destruction loop was capped at ", kMaxDestroyRounds,
                 " rounds (each OnDestroy destroys more); the rest go next frame");
      break;
    }
    // Taken out before any callback runs, since callbacks push to the same heap.
    std::vector<TimedDestroy> due;
    while (!destroys_.empty() && destroys_.front().due <= now) {
      std::pop_heap(destroys_.begin(), destroys_.end(), std::greater<>());
      due.push_back(std::move(destroys_.back()));
      destroys_.pop_back();
    }
    // The heap gives them by due time; they are destroyed in the order asked for. If request 5 is
    // due at 3.0 and request 6 at 2.9, a frame at 3.0 handles 5 first.
    std::sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.seq < b.seq; });
    for (auto& d : due) {
      if (SceneObject* o = d.object.Get())
        DestroyObjectNow(*o);
      else if (Component* c = d.component.Get())
        ScheduleDestroy(*c, 0);
    }
    // Includes the components whose delay ended just above, so they are freed in the same round.
    // What their OnDestroy adds lands in the emptied list for the next one.
    auto toFree = std::move(componentsToFree_);
    componentsToFree_.clear();
    for (auto& r : toFree)
      if (Component* c = r.Get()) DestroyComponentNow(*c);
  }
  if (firstGone_ != kNoneGone) {
    // The list is in creation order and most objects are long-lived: the walk starts at the
    // oldest one gone.
    auto from = std::lower_bound(objects_.begin(), objects_.end(), firstGone_,
                                 [](const std::unique_ptr<SceneObject>& p, uint64_t order) {
                                   return p->creationOrder_ < order;
                                 });
    // Frees the objects. The rest keep their order, so the list stays sorted.
    objects_.erase(std::remove_if(from, objects_.end(), [](auto& p) { return p->gone_; }),
                   objects_.end());
    firstGone_ = kNoneGone;
  }
  if (updatersDirty_) {
    Compact(updaters_, &Component::updateIndex_);
    updatersDirty_ = false;
  }
  if (lateDirty_) {
    Compact(lateUpdaters_, &Component::lateIndex_);
    lateDirty_ = false;
  }
  if (fixedDirty_) {
    Compact(fixedUpdaters_, &Component::fixedIndex_);
    fixedDirty_ = false;
  }
  if (trackedDirty_) {
    // One flag serves all tracked lists, so all are gone through; those without holes come out
    // unchanged.
    for (Tracked& t : tracked_) Compact(t.Items, &Component::trackedIndex_);
    trackedDirty_ = false;
  }
  FM_PROBE(indexProbe);
  for (int id : dirtyTypes_) {
    TypeList& list = index_[static_cast<std::size_t>(id)];
    auto& items = list.Items;
    // Nothing before the first hole needs moving, so the sweep starts there.
    items.erase(std::remove_if(items.begin() + static_cast<std::ptrdiff_t>(list.FirstHole),
                               items.end(), [](const Indexed& e) { return !e.C; }),
                items.end());
    list.FirstHole = kNoHole;
  }
  dirtyTypes_.clear();
}

void Scene::DestroyAll() {
  std::vector<SceneObject*> roots;
  for (auto& o : objects_)
    if (!o->gone_ && !o->transform_.parent_) roots.push_back(o.get());
  // Objects stay allocated until the list is cleared below, so a root that a callback has already
  // destroyed is still readable and is skipped by its gone_ mark.
  for (SceneObject* r : roots) DestroyObjectNow(*r);
  // Parentless leftovers (should be none) and the lists.
  index_.clear();
  indexedTypes_.clear();
  dirtyTypes_.clear();
  lookups_.clear();
  objects_.clear();
  liveObjects_ = 0;
  firstGone_ = kNoneGone;
  updaters_.clear();
  lateUpdaters_.clear();
  fixedUpdaters_.clear();
  tracked_.clear();
  pendingStarts_.clear();
  while (!invocations_.empty()) invocations_.pop();
  routineOwners_.clear();
  destroys_.clear();
  componentsToFree_.clear();
}

}  // namespace fm

namespace fm {
// True from the moment the object's tree is destroyed until its memory is freed in the sweep.
bool Scene::IsGone(const SceneObject& o) {
  return o.gone_;
}
}  // namespace fm
