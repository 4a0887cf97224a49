#pragma once
// Reflection: each component type registers by name the fields content may set and the
// methods that may be called by name (invocations, animation events, UI bindings, scripts).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Template.h"
#include "platform/core/Value.h"

namespace fm {

class SceneObject;
class Transform;

// Bad content: the message names the file and the field.
class ContentError : public std::runtime_error {
 public:
  explicit ContentError(const std::string& what) : std::runtime_error(what) {}
};

// "Soldier" for fm::Soldier: readable type names for messages.
std::string ReadableTypeName(const std::type_info& t);

// Where a field of an object under construction points: an index into the objects being
// built, or a live object (script writes into a running scene).
struct ObjectSlot {
  int index = -1;
  Ref<SceneObject> live;
};

// Reading content values into typed fields: error reporting and lookups.
class CompileContext {
 public:
  virtual ~CompileContext() = default;
  // An object path relative to the file's root space; fails naming the field when missing.
  virtual ObjectSlot ResolvePath(const std::string& path) = 0;
  // Fails unless the object holds a component for which has() is true.
  virtual void RequireComponent(const ObjectSlot& slot,
                                const std::function<bool(const Component&)>& has,
                                const std::string& typeName) = 0;
  virtual Template LoadTemplate(const std::string& name) = 0;
  // A template that a component being compiled instantiates by itself (see Instantiated()):
  // content files record these to refuse a template that makes copies of itself.
  virtual void NoteInstantiation(const std::string& templateName) { (void)templateName; }
  // Asset kinds of other modules (clips, sprites) read files through this.
  virtual std::string ContentFile() const = 0;
  [[noreturn]] void Fail(const std::string& problem) const;

  std::string file;                  // for messages, relative to the content dir
  std::string where;                 // the field being read, e.g. "components[1] (Soldier).Health"
  class Content* content = nullptr;  // where assets named in fields are read from
};

// The objects of one instantiation, for resolving slots.
struct ApplyContext {
  std::vector<SceneObject*>* objects = nullptr;
  int base = 0;
  SceneObject* Object(const ObjectSlot& s) const;
};

// Per field type: how content becomes a value, and how a value shows in a probe.
template <class T, class Enable = void>
struct FieldTraits;

#define FM_PLAIN_FIELD_TRAITS(T, NAME)                             \
  template <>                                                      \
  struct FieldTraits<T> {                                          \
    using Parsed = T;                                              \
    static std::string Name() { return NAME; }                     \
    static Parsed Parse(const Value& v, CompileContext& ctx);      \
    static T Resolve(const Parsed& p, ApplyContext&) { return p; } \
    static Value ToValue(const T& v);                              \
  };
FM_PLAIN_FIELD_TRAITS(bool, "boolean")
FM_PLAIN_FIELD_TRAITS(int, "integer")
FM_PLAIN_FIELD_TRAITS(float, "number")
FM_PLAIN_FIELD_TRAITS(double, "number")
FM_PLAIN_FIELD_TRAITS(std::string, "string")
FM_PLAIN_FIELD_TRAITS(Vec3, "vector [x, y, z]")
FM_PLAIN_FIELD_TRAITS(Vec2, "vector [x, y]")
FM_PLAIN_FIELD_TRAITS(Color, "colour [r, g, b(, a)] or \"#rrggbb\"")
FM_PLAIN_FIELD_TRAITS(Template, "template name")
#undef FM_PLAIN_FIELD_TRAITS

SceneObject* SlotObject(const ObjectSlot& s, ApplyContext& ctx);
ObjectSlot ParseObjectPath(const Value& v, CompileContext& ctx);
Value ObjectNameValue(const SceneObject* o);
Transform* TransformOf(SceneObject* o);

template <class X>
struct FieldTraits<Ref<X>> {
  using Parsed = ObjectSlot;
  static std::string Name() { return "reference to " + ReadableTypeName(typeid(X)); }
  static Parsed Parse(const Value& v, CompileContext& ctx) {
    ObjectSlot s = ParseObjectPath(v, ctx);
    // Any component will do for a reference to Component itself.
    if constexpr (!std::is_same_v<X, SceneObject> && !std::is_same_v<X, Transform> &&
                  !std::is_base_of_v<X, Component>) {
      if (s.index >= 0 || s.live)
        ctx.RequireComponent(
            s, [](const Component& c) { return dynamic_cast<const X*>(&c) != nullptr; },
            ReadableTypeName(typeid(X)));
    }
    return s;
  }
  static Ref<X> Resolve(const Parsed& p, ApplyContext& ctx);
  static Value ToValue(const Ref<X>& r);
};

template <class E>
struct FieldTraits<std::vector<E>> {
  using Parsed = std::vector<typename FieldTraits<E>::Parsed>;
  static std::string Name() { return "list of " + FieldTraits<E>::Name(); }
  static Parsed Parse(const Value& v, CompileContext& ctx) {
    if (!v.IsArray()) ctx.Fail(std::string("expected an array, got ") + v.KindName());
    Parsed out;
    std::string where = ctx.where;
    for (std::size_t i = 0; i < v.AsArray().size(); ++i) {
      ctx.where = where + "[" + std::to_string(i) + "]";
      out.push_back(FieldTraits<E>::Parse(v.AsArray()[i], ctx));
    }
    ctx.where = where;
    return out;
  }
  static std::vector<E> Resolve(const Parsed& p, ApplyContext& ctx) {
    std::vector<E> out;
    out.reserve(p.size());
    for (const auto& e : p) out.push_back(FieldTraits<E>::Resolve(e, ctx));
    return out;
  }
  static Value ToValue(const std::vector<E>& v) { return Value(static_cast<int64_t>(v.size())); }
};

// What is wrong with a field's content value, or "" when it is fine.
using FieldRule = std::function<std::string(const Value&, CompileContext&)>;

// A compiled field value, applied to each new instance.
class FieldApplier {
 public:
  virtual ~FieldApplier() = default;
  virtual void Apply(Component& c, ApplyContext& ctx) const = 0;
};

struct FieldInfo {
  std::string name;
  std::string typeName;
  std::function<std::unique_ptr<FieldApplier>(const Value&, CompileContext&)> compile;
  std::function<Value(const Component&)> get;
};

struct MethodInfo {
  std::string name;
  std::vector<std::string> argTypes;
  std::function<void(Component&, const std::vector<Value>&)> call;
  // Empty when args fit; otherwise what is wrong.
  std::string CheckArgs(const std::vector<Value>& args) const;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  int id = -1;  // Component::TypeId() of this type
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;
  // A default-constructed instance, for asking what the type implements.
  const Component& Sample() const;
  template <class X>
  bool Implements() const {
    return dynamic_cast<const X*>(&Sample()) != nullptr;
  }

 private:
  mutable std::unique_ptr<Component> sample_;
};

// An integer that fits an int.
bool IsIntValue(const Value& v);

template <class A>
struct ArgTraits;
template <>
struct ArgTraits<int> {
  static const char* Name() { return "integer"; }
  static bool Fits(const Value& v) { return IsIntValue(v); }
  static int Get(const Value& v) { return static_cast<int>(v.AsInt()); }
};
template <>
struct ArgTraits<float> {
  static const char* Name() { return "number"; }
  static bool Fits(const Value& v) { return v.IsNumber(); }
  static float Get(const Value& v) { return static_cast<float>(v.AsNumber()); }
};
template <>
struct ArgTraits<bool> {
  static const char* Name() { return "boolean"; }
  static bool Fits(const Value& v) { return v.IsBool(); }
  static bool Get(const Value& v) { return v.AsBool(); }
};
template <>
struct ArgTraits<std::string> {
  static const char* Name() { return "string"; }
  static bool Fits(const Value& v) { return v.IsString(); }
  static std::string Get(const Value& v) { return v.AsString(); }
};

class Registry {
 public:
  template <class T>
  static bool Register(std::string name);
  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Find(std::type_index type);
  static std::vector<const TypeInfo*> All();
  // The type id of any component type: a registered type's own, else one given at first ask.
  static int IdOf(std::type_index type);

 private:
  static TypeInfo& Add(std::string name, std::type_index type);
};

template <class T>
class Schema {
 public:
  explicit Schema(TypeInfo& info) : info_(info) {}

  template <class M, class C>
  Schema& Field(std::string name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    using Traits = FieldTraits<std::remove_cv_t<M>>;
    struct Applier : FieldApplier {
      M C::*member;
      typename Traits::Parsed parsed;
      void Apply(Component& c, ApplyContext& ctx) const override {
        static_cast<T&>(c).*member = Traits::Resolve(parsed, ctx);
      }
    };
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = Traits::Name();
    f.compile = [member](const Value& v, CompileContext& ctx) -> std::unique_ptr<FieldApplier> {
      auto a = std::make_unique<Applier>();
      a->member = member;
      a->parsed = Traits::Parse(v, ctx);
      return a;
    };
    f.get = [member](const Component& c) {
      return Traits::ToValue(static_cast<const T&>(c).*member);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A rule for the field declared last, checked on its content value after its type.
  Schema& Check(FieldRule rule) {
    FieldInfo& f = info_.fields.back();
    f.compile = [compile = std::move(f.compile), rule = std::move(rule)](
                    const Value& v, CompileContext& ctx) -> std::unique_ptr<FieldApplier> {
      auto applier = compile(v, ctx);
      if (std::string problem = rule(v, ctx); !problem.empty()) ctx.Fail(problem);
      return applier;
    };
    return *this;
  }

  template <class C, class R, class... A>
  Schema& Method(std::string name, R (C::*fn)(A...)) {
    static_assert(std::is_base_of_v<C, T>);
    MethodInfo m;
    m.name = std::move(name);
    (m.argTypes.push_back(ArgTraits<std::decay_t<A>>::Name()), ...);
    m.call = [fn](Component& c, const std::vector<Value>& args) {
      CallWith(static_cast<T&>(c), fn, args, std::index_sequence_for<A...>{});
    };
    info_.methods.push_back(std::move(m));
    return *this;
  }

 private:
  template <class C, class R, class... A, std::size_t... I>
  static void CallWith(T& self, R (C::*fn)(A...), const std::vector<Value>& args,
                       std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) throw std::invalid_argument("wrong number of arguments");
    ((ArgTraits<std::decay_t<A>>::Fits(args[I])
          ? void()
          : throw std::invalid_argument(std::string("argument ") + std::to_string(I + 1) +
                                        " must be " + ArgTraits<std::decay_t<A>>::Name())),
     ...);
    (self.*fn)(ArgTraits<std::decay_t<A>>::Get(args[I])...);
  }
  TypeInfo& info_;
};

// Field rules for Schema::Check.
FieldRule AtLeastItems(std::size_t n);
// An integer from lo to hi.
FieldRule InRange(int64_t lo, int64_t hi);
// A count the component goes on increasing: 0 to 10^9, far from where an int overflows.
FieldRule Counter();
// A template field whose template the component instantiates by itself (at start, on a
// timer): refused when that template holds the component, directly or through the
// templates it instantiates in turn, since every copy would make copies.
FieldRule Instantiated();

template <class T>
concept Describable = requires(Schema<T>& s) {
  T::Describe(s);
};

template <class T>
bool Registry::Register(std::string name) {
  TypeInfo& info = Add(std::move(name), typeid(T));
  info.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
  if constexpr (Describable<T>) {
    Schema<T> s(info);
    T::Describe(s);
  }
  return true;
}

// In a component's .cpp, at namespace scope: FM_COMPONENT(Soldier);
#define FM_COMPONENT(T) \
  [[maybe_unused]] static const bool fm_registered_##T = ::fm::Registry::Register<T>(#T)

}  // namespace fm

#include "platform/core/SceneObject.h"

namespace fm {

template <class X>
Ref<X> FieldTraits<Ref<X>>::Resolve(const ObjectSlot& p, ApplyContext& ctx) {
  SceneObject* o = SlotObject(p, ctx);
  if (!o) return Ref<X>();
  if constexpr (std::is_same_v<X, SceneObject>) {
    return Ref<X>(o);
  } else if constexpr (std::is_same_v<X, Transform>) {
    return Ref<X>(&o->GetTransform());
  } else {
    return Ref<X>(o->GetComponent<X>());
  }
}

template <class X>
Value FieldTraits<Ref<X>>::ToValue(const Ref<X>& r) {
  X* p = r.Get();
  if (!p) return Value();
  if constexpr (std::is_same_v<X, SceneObject>) {
    return ObjectNameValue(p);
  } else if constexpr (std::is_same_v<X, Transform>) {
    return ObjectNameValue(&p->Owner());
  } else {
    auto* c = dynamic_cast<const Component*>(p);
    return c ? ObjectNameValue(&c->Owner()) : Value();
  }
}

template <class T>
bool Template::Has() const {
  if (!proto_) return false;
  for (const TypeInfo* t : RootTypes())
    if (t->Implements<T>()) return true;
  return false;
}

}  // namespace fm
