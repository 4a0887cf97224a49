#pragma once
// Casts from a component to what else it is (a base class, an interface) without a
// dynamic_cast each time: each target type keeps a table by component type id, filled once
// per pair from the first component of that type it meets.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Probe.h"

namespace fm {

// What the components of one type are to a target type; Unknown until one has been seen.
enum class CastState : uint8_t { Unknown, No, Yes };

namespace detail {
struct CastSlot {
  CastState State = CastState::Unknown;
  std::ptrdiff_t Offset = 0;  // from the Component part to the target's part
};
int NextLookupId();
}  // namespace detail

template <class T>
class TypeCast {
 public:
  // c as a T, or nullptr when it is none.
  static T* From(Component* c) {
    FM_PROBE(gLookupProbe);
    if (!c) return nullptr;
    const int id = c->TypeId();
    if (id < 0) return dynamic_cast<T*>(c);  // never attached, so never looked up in a frame
    const detail::CastSlot& s = Slot(id, *c);
    return s.State == CastState::Yes ? Apply(c, s) : nullptr;
  }
  // Whether c (an attached component) is a T; what it learns holds for its whole type.
  static bool Is(Component& c) { return Slot(c.TypeId(), c).State == CastState::Yes; }
  static CastState Known(int typeId) {
    const auto& t = Table();
    return static_cast<std::size_t>(typeId) < t.size() ? t[static_cast<std::size_t>(typeId)].State
                                                       : CastState::Unknown;
  }
  // A small number for T, for caches kept per lookup type.
  static int LookupId() {
    static const int id = detail::NextLookupId();
    return id;
  }

 private:
  static std::vector<detail::CastSlot>& Table() {
    static std::vector<detail::CastSlot> table;
    return table;
  }
  static const detail::CastSlot& Slot(int id, Component& c) {
    auto& t = Table();
    const auto i = static_cast<std::size_t>(id);
    if (i >= t.size()) t.resize(i + 1);
    detail::CastSlot& s = t[i];
    if (s.State == CastState::Unknown) Learn(c, s);
    return s;
  }
  // All components of one type id have one layout, so one cast answers for all of them.
  [[gnu::noinline]] static void Learn(Component& c, detail::CastSlot& s) {
    T* p = dynamic_cast<T*>(&c);
    s.State = p ? CastState::Yes : CastState::No;
    if (p) s.Offset = reinterpret_cast<char*>(p) - reinterpret_cast<char*>(&c);
  }
  static T* Apply(Component* c, const detail::CastSlot& s) {
    if constexpr (requires(Component * p) { static_cast<T*>(p); })
      return static_cast<T*>(c);
    else  // an interface beside Component: its part lies at the offset learnt
      return reinterpret_cast<T*>(reinterpret_cast<char*>(c) + s.Offset);
  }
};

}  // namespace fm
