#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <queue>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeCast.h"
#include "platform/core/Value.h"

namespace fm {

class Component;
class Engine;
class SceneObject;
class Transform;
struct Prototype;
struct MethodInfo;

// Render and physics settings a scene file carries.
struct SceneSettings {
  Color fogColor{0.62f, 0.74f, 0.86f, 1};
  bool fog = true;
  float fogStart = 30;
  float fogEnd = 140;
  Color ambient{0.45f, 0.47f, 0.52f, 1};
  Vec3 lightDirection{-0.4f, -1.0f, 0.5f};
  Color lightColor{1, 0.97f, 0.9f, 1};
  Vec3 gravity{0, -9.81f, 0};
};

// The enabled components of one type in a scene, in the order they were enabled. Safe to walk
// while components join or leave: leavers are skipped, joiners wait for the next walk.
template <class T>
class EnabledRange {
 public:
  class Iterator {
   public:
    Iterator(const std::vector<Component*>* list, std::size_t i, std::size_t end)
        : list_(list), i_(i), end_(end) {
      Skip();
    }
    T* operator*() const { return static_cast<T*>((*list_)[i_]); }
    Iterator& operator++() {
      ++i_;
      Skip();
      return *this;
    }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }

   private:
    // Components that left since the list was last compacted leave a hole.
    void Skip() {
      while (i_ < end_ && !(*list_)[i_]) ++i_;
    }
    const std::vector<Component*>* list_;
    std::size_t i_, end_;
  };

  explicit EnabledRange(const std::vector<Component*>* list)
      : list_(list), size_(list ? list->size() : 0) {}
  Iterator begin() const { return Iterator(list_, 0, size_); }
  Iterator end() const { return Iterator(list_, size_, size_); }

 private:
  const std::vector<Component*>* list_;
  std::size_t size_;  // as the walk began
};

// Which components a search over the scene returns.
struct FindOptions {
  bool IncludeInactive = false;  // also those on objects inactive in the hierarchy
  bool OnePerObject = false;     // only an object's first match, in component order
};

// Everything of one loaded scene: its objects in creation order and the per-frame lists.
class Scene {
 public:
  Scene(Engine& engine, std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The most objects a scene holds at once, so no content can exhaust memory by making
  // copies (real levels peak near 5 000). An instantiation that would pass it is refused.
  static constexpr std::size_t kMaxObjects = 100000;

  const std::string& Name() const { return name_; }
  Engine& GetEngine() const { return *engine_; }
  SceneSettings& Settings() { return settings_; }

  SceneObject& CreateObject(std::string name, Transform* parent = nullptr);
  // Builds a prototype's objects; returns the roots. Callbacks run after all fields are set.
  // The roots go under parent; a given world pose replaces the template root's own.
  // Throws ContentError naming the template's file when the scene would pass kMaxObjects.
  std::vector<SceneObject*> Build(const Prototype& proto, Transform* parent,
                                  const Vec3* worldPosition = nullptr,
                                  const Quat* worldRotation = nullptr);
  void ScheduleDestroy(SceneObject& obj, float delay);
  void ScheduleDestroy(Component& c, float delay);

  // Objects in creation order (destroyed ones are gone after the frame ends).
  template <class F>
  void ForEachObject(F&& f) const {
    for (std::size_t i = 0; i < objects_.size(); ++i)
      if (!IsGone(*objects_[i])) f(*objects_[i]);
  }
  std::size_t ObjectCount() const;
  SceneObject* FindObject(std::string_view name) const;
  SceneObject* FindPath(std::string_view path) const;  // "Root/Child/Grandchild"

  // Components by type, derived types and interfaces included, from the scene's index of
  // every attached component that is not being destroyed. Creation order: by the objects'
  // creation order, then on each object in component order. A component counts from the
  // moment it is attached until it is destroyed (at once by Destroy(component), at the end of
  // the frame by Destroy(object)).
  // The first one on an active object.
  template <class T>
  T* FirstOf() const {
    FM_PROBE(gLookupProbe);
    return TypeCast<T>::From(FirstIn(TypesOf<T>()));
  }
  template <class T>
  std::vector<T*> AllOf(FindOptions options = {}) const {
    FM_PROBE(gLookupProbe);
    std::vector<Component*> found;
    AllIn(TypesOf<T>(), options, found);
    std::vector<T*> out;
    out.reserve(found.size());
    for (Component* c : found) out.push_back(TypeCast<T>::From(c));
    return out;
  }

  // How many components of type T have been attached to the scene so far. It only grows, so a
  // list taken with AllOf holds every T there is until it changes; those gone since are the
  // ones whose Ref is empty or IsDestroying().
  template <class T>
  uint64_t AttachedSoFar() const {
    FM_PROBE(gLookupProbe);
    return AttachedIn(TypesOf<T>());
  }

  // Enabled components by type, for systems that walk them every frame (renderers, cameras).
  // A component joins from its OnEnable with TrackEnabled(*this), under its static type, and
  // leaves when it is disabled or destroyed: the scene sees to that.
  template <class T>
  void TrackEnabled(T& c) {
    Track(c, typeid(T));
  }
  template <class T>
  EnabledRange<T> EnabledOf() const {
    return EnabledRange<T>(TrackedList(typeid(T)));
  }

  // Frame phases, in the order the engine runs them.
  void RunStarts();
  // The queued OnStarts of the object's components, now: physics runs them before it hands
  // the object to anyone (a contact delivered to it, a sphere query that finds it).
  void StartQueued(SceneObject& object);
  void RunUpdates();
  void RunInvocations();
  void RunRoutines();
  void RunLateUpdates();
  void RunFixedUpdates();
  void RunDestructions();

  // Lifecycle plumbing used by SceneObject and Component.
  void ComponentCreated(Component& c);  // runs OnCreate, OnEnable and queues OnStart
  void ComponentActivityChanged(Component& c);
  void Schedule(Component& c, const MethodInfo& m, float delay, std::vector<Value> args);
  bool HasInvocations(const Component& c) const;
  void CancelInvocations(const Component& c);
  void AddRoutineOwner(Component& c);
  void IndexComponent(Component& c);  // when attached
  void DestroyAll();

 private:
  struct Invocation {
    double due;
    uint64_t seq;
    Component* target;
    std::shared_ptr<LifeBlock> life;
    const MethodInfo* method;
    std::vector<Value> args;
    bool operator>(const Invocation& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  struct TimedDestroy {
    double due;
    uint64_t seq;
    Ref<SceneObject> object;
    Ref<Component> component;
    bool operator>(const TimedDestroy& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };

  struct Tracked {
    std::type_index Type;
    std::vector<Component*> Items;
  };

  // The index: per type id, that type's components in creation order. A destroyed one leaves
  // a hole (its key stays, so the list stays sorted) until the end of the frame.
  struct Indexed {
    uint64_t Object, Ordinal;
    Component* C;
    bool Before(const Indexed& o) const {
      return Object != o.Object ? Object < o.Object : Ordinal < o.Ordinal;
    }
    static bool Earlier(const Indexed& a, const Indexed& b) { return a.Before(b); }
  };
  struct TypeList {
    std::vector<Indexed> Items;
    bool Seen = false;
    std::size_t FirstHole = kNoHole;  // compaction moves only what lies after it
    uint64_t Attached = 0;            // ever, destroyed ones included
  };
  static constexpr std::size_t kNoHole = static_cast<std::size_t>(-1);
  // The type ids a lookup type matches, learnt as types come into the scene. A type whose
  // components are all gone before the lookup could look at one waits in Unsure.
  struct Lookup {
    std::size_t Checked = 0;  // of indexedTypes_
    std::vector<int> Types, Unsure;
  };
  template <class T>
  const std::vector<int>& TypesOf() const {
    return TypesOf(TypeCast<T>::LookupId(), &TypeCast<T>::Is, &TypeCast<T>::Known);
  }
  const std::vector<int>& TypesOf(int lookup, bool (*is)(Component&),
                                  CastState (*known)(int)) const;
  Component* FirstIn(const std::vector<int>& types) const;
  void AllIn(const std::vector<int>& types, FindOptions options,
             std::vector<Component*>& out) const;
  uint64_t AttachedIn(const std::vector<int>& types) const;
  void Unindex(Component& c);

  static bool IsGone(const SceneObject& o);
  template <void (Component::*Callback)(), bool Component::*Wants, int Component::*Index>
  void RunList(std::vector<Component*>& list, bool& dirty, const char* name);
  void AddToUpdateLists(Component& c);
  void StartOne(Component& c);
  void RemoveFromLists(Component& c);
  void Track(Component& c, std::type_index type);
  void Untrack(Component& c);
  const std::vector<Component*>* TrackedList(std::type_index type) const;
  void DestroyObjectNow(SceneObject& obj);
  void DestroyComponentNow(Component& c);
  void CollectTree(SceneObject& obj, std::vector<SceneObject*>& out);
  static void Compact(std::vector<Component*>& list, int Component::*index);

  Engine* engine_;
  std::string name_;
  SceneSettings settings_;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::size_t liveObjects_ = 0;
  // The creation order of the oldest object gone since the list was last compacted.
  static constexpr uint64_t kNoneGone = static_cast<uint64_t>(-1);
  uint64_t firstGone_ = kNoneGone;
  std::vector<Component*> updaters_, lateUpdaters_, fixedUpdaters_;
  bool updatersDirty_ = false, lateDirty_ = false, fixedDirty_ = false;
  // A few types, so a scan beats hashing; a deque, so a walk's list stays put when another
  // type joins.
  std::deque<Tracked> tracked_;
  bool trackedDirty_ = false;
  std::vector<TypeList> index_;          // by type id
  std::vector<int> indexedTypes_;        // type ids, in the order they first came
  std::vector<int> dirtyTypes_;          // lists with holes
  mutable std::vector<Lookup> lookups_;  // by TypeCast<T>::LookupId()
  uint64_t objectsMade_ = 0;
  std::vector<Ref<Component>> pendingStarts_;
  std::priority_queue<Invocation, std::vector<Invocation>, std::greater<Invocation>> invocations_;
  uint64_t invocationSeq_ = 0;
  std::vector<Ref<Component>> routineOwners_;
  std::vector<TimedDestroy> destroys_;  // a heap, the earliest due first
  uint64_t destroySeq_ = 0;
  std::vector<Ref<Component>> componentsToFree_;
};

}  // namespace fm
