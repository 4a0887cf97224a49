#pragma once
// A registered method named in content ("UI.StartGame"), checked when the content loads.
#include <string>
#include <vector>

#include "platform/core/Schema.h"

namespace fm {

struct UiBinding {
  const TypeInfo* Type = nullptr;
  const MethodInfo* Method = nullptr;
  std::vector<Value> Args;
  Ref<SceneObject> Target;  // empty: see Call
  bool HasTarget = false;

  std::string Text() const;  // "Type.Method"
  // Calls the method on Target's component of the type; without a target, on the caller's own
  // object when it has one, else on the first active component of the type in the scene.
  // Failures are logged, naming `context`.
  void Call(const Component& from, std::string_view context) const;
};

// Content: "Type.Method", or {"call": "Type.Method", "args": [...], "target": "Object/Path"}.
template <>
struct FieldTraits<UiBinding> {
  struct Parsed {
    const TypeInfo* type = nullptr;
    const MethodInfo* method = nullptr;
    std::vector<Value> args;
    ObjectSlot target;
    bool hasTarget = false;
  };
  static std::string Name() { return "method binding \"Type.Method\""; }
  static Parsed Parse(const Value& v, CompileContext& ctx);
  static UiBinding Resolve(const Parsed& p, ApplyContext& ctx);
  static Value ToValue(const UiBinding& b) { return Value(b.Text()); }
};

// The first component of a registered type in a scene: active ones first.
Component* FirstComponentOfType(const Scene& scene, const TypeInfo& type);

}  // namespace fm
