/*
 * Turns "Type.Method" text from content into a checked call and carries it out at run time. Parse
 * looks up the type and method and checks the arguments, so that a wrong name fails while content
 * loads. Resolve copies the result into a UiBinding and turns the target slot into an object
 * reference. Call picks the receiving component anew each time, so the receiver can change as the
 * scene does.
 */
#include "platform/ui/UiBinding.h"

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm {

namespace {
// Matches the exact registered type and passes over components being destroyed; the first match in
// the object's component order wins.
Component* OnObject(const SceneObject& o, const TypeInfo& t) {
  for (const auto& c : o.Components())
    if (c->Type() == &t && !c->IsDestroying()) return c.get();
  return nullptr;
}
}  // namespace

// Remembers the first inactive match as a fallback while looking for an active one: with A
// inactive and B and C active, in that order, B is returned. Only the first match on each object
// is considered.
Component* FirstComponentOfType(const Scene& scene, const TypeInfo& type) {
  Component* active = nullptr;
  Component* any = nullptr;
  scene.ForEachObject([&](SceneObject& o) {
    if (active) return;
    Component* c = OnObject(o, type);
    if (!c) return;
    if (c->IsActiveAndEnabled())
      active = c;
    else if (!any)
      any = c;
  });
  return active ? active : any;
}

std::string UiBinding::Text() const {
  if (!Type || !Method) return {};
  return Type->name + "." + Method->name;
}

void UiBinding::Call(const Component& from, std::string_view context) const {
  if (!Type || !Method) return;
  Component* target = nullptr;
  // A target that was named but has gone is an error; it must not fall back to some other
  // component of the type.
  if (HasTarget) {
    SceneObject* o = Target.Get();
    if (!o) {
      Log::Error(context, ": ", Text(), ": the target object is gone");
      return;
    }
    target = OnObject(*o, *Type);
  } else {
    target = OnObject(from.Owner(), *Type);
    if (!target) target = FirstComponentOfType(from.Owner().GetScene(), *Type);
  }
  if (!target) {
    Log::Error(context, ": ", Text(), ": no ", Type->name, " in the scene");
    return;
  }
  const MethodInfo* m = Method;
  const std::vector<Value>& args = Args;
  Engine::Guard(*target, m->name.c_str(), [&] { m->call(*target, args); });
}

FieldTraits<UiBinding>::Parsed FieldTraits<UiBinding>::Parse(const Value& v, CompileContext& ctx) {
  Parsed p;
  const Value* call = nullptr;
  if (v.IsString()) {
    call = &v;
  } else if (v.IsObject()) {
    // Refused up front, since a misspelt "target" would otherwise turn into a binding without one.
    for (const auto& [k, x] : v.AsObject())
      if (k != "call" && k != "args" && k != "target") ctx.Fail("unknown key '" + k + "'");
    call = v.Find("call");
    if (!call || !call->IsString()) ctx.Fail("a binding needs \"call\": \"Type.Method\"");
    if (const Value* a = v.Find("args")) {
      if (!a->IsArray()) ctx.Fail(std::string("\"args\" must be an array, got ") + a->KindName());
      p.args = a->AsArray();
    }
  } else {
    ctx.Fail(std::string("expected \"Type.Method\" or {\"call\": ...}, got ") + v.KindName());
  }
  const std::string& text = call->AsString();
  auto dot = text.find('.');
  // Splits at the first dot, with text needed on both sides: "UI.StartGame" gives "UI" and
  // "StartGame", while ".StartGame" and "UI." are refused.
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size())
    ctx.Fail("expected \"Type.Method\", got \"" + text + "\"");
  std::string typeName = text.substr(0, dot), methodName = text.substr(dot + 1);
  p.type = Registry::Find(typeName);
  if (!p.type) ctx.Fail("unknown component type '" + typeName + "' in \"" + text + "\"");
  p.method = p.type->FindMethod(methodName);
  if (!p.method) ctx.Fail(typeName + " has no method '" + methodName + "'");
  std::string bad = p.method->CheckArgs(p.args);
  if (!bad.empty()) ctx.Fail(bad);
  if (v.IsObject())
    if (const Value* t = v.Find("target")) {
      p.target = ParseObjectPath(*t, ctx);
      // A slot with neither an index nor a live object counts as no target, and Call then searches
      // for a receiver.
      p.hasTarget = p.target.index >= 0 || static_cast<bool>(p.target.live);
      if (p.hasTarget) {
        std::type_index want = p.type->type;
        ctx.RequireComponent(
            p.target, [want](const Component& c) { return std::type_index(typeid(c)) == want; },
            typeName);
      }
    }
  return p;
}

UiBinding FieldTraits<UiBinding>::Resolve(const Parsed& p, ApplyContext& ctx) {
  UiBinding b;
  b.Type = p.type;
  b.Method = p.method;
  b.Args = p.args;
  b.HasTarget = p.hasTarget;
  if (p.hasTarget) b.Target = Ref<SceneObject>(SlotObject(p.target, ctx));
  return b;
}

}  // namespace fm
