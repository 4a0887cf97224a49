/*
 * Turns content values into typed fields and back, and holds the table of component types that
 * content can name. A parser checks the kind of value first, then its range, and reports trouble
 * through CompileContext::Fail, which throws with the file and field. Object references stay slots
 * after parsing and become objects only when an ApplyContext resolves them. Registered and
 * unregistered types draw their ids from one shared counter in the registry.
 */
#include "platform/core/Schema.h"

#include <cxxabi.h>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "platform/core/Prototype.h"
#include "platform/core/SceneObject.h"

namespace fm {

// A registered name wins; otherwise the demangled C++ name is used, or the raw one if demangling
// fails.
std::string ReadableTypeName(const std::type_info& t) {
  if (const TypeInfo* info = Registry::Find(std::type_index(t))) return info->name;
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string s = (status == 0 && d) ? d : t.name();
  // __cxa_demangle allocates with malloc, so the caller must free the buffer; freeing null does
  // nothing.
  std::free(d);
  for (const char* prefix : {"(anonymous namespace)::", "fm::"}) {
    std::string p(prefix);
    // Searches again after each erase, so nested names are shortened too: "fm::Ref<fm::Soldier>"
    // becomes "Ref<Soldier>".
    for (auto pos = s.find(p); pos != std::string::npos; pos = s.find(p)) s.erase(pos, p.size());
  }
  return s;
}

namespace {
constexpr int64_t kIntMin = std::numeric_limits<int>::min();
constexpr int64_t kIntMax = std::numeric_limits<int>::max();

std::string RangeText(int64_t lo, int64_t hi) {
  return "from " + std::to_string(lo) + " to " + std::to_string(hi);
}

// An integer as written, also one too large for 64 bits (read as a double).
std::string IntegerText(const Value& v) {
  if (v.IsInt()) return std::to_string(v.AsInt());
  std::ostringstream s;
  const double d = v.AsNumber();
  // Whole digits while they stay readable (2^70 prints as written), else scientific.
  if (std::fabs(d) < 1e25)
    s << std::fixed << std::setprecision(0) << d;
  else
    s << std::setprecision(17) << d;
  return s.str();
}
}  // namespace

bool IsIntValue(const Value& v) {
  return v.IsInt() && v.AsInt() >= kIntMin && v.AsInt() <= kIntMax;
}

FieldRule AtLeastItems(std::size_t n) {
  return [n](const Value& v, CompileContext&) -> std::string {
    // Anything but an array counts as zero entries, so the rule gives a message rather than
    // reading a wrong kind.
    const std::size_t have = v.IsArray() ? v.AsArray().size() : 0;
    if (have >= n) return "";
    return "needs at least " + std::to_string(n) + " entries, has " + std::to_string(have);
  };
}

// Both ends are allowed. InRange(1, 5) given 7 answers "must be an integer from 1 to 5, got 7"; a
// value of another kind is reported by its kind name.
FieldRule InRange(int64_t lo, int64_t hi) {
  return [lo, hi](const Value& v, CompileContext&) -> std::string {
    if (v.IsInt() && v.AsInt() >= lo && v.AsInt() <= hi) return "";
    return "must be an integer " + RangeText(lo, hi) + ", got " +
           (v.IsNumber() ? IntegerText(v) : std::string(v.KindName()));
  };
}

FieldRule Counter() {
  return InRange(0, 1000000000);
}

FieldRule Instantiated() {
  return [](const Value& v, CompileContext& ctx) -> std::string {
    // Only records the name and never reports a problem itself; what follows is up to the
    // context's NoteInstantiation. A null field names no template and is passed over.
    if (v.IsString()) ctx.NoteInstantiation(v.AsString());
    return "";
  };
}

// Builds "file: where: problem", leaving out the middle part when no field is being read. It
// always throws, so parsers need no return after it.
void CompileContext::Fail(const std::string& problem) const {
  std::string msg = file;
  if (!where.empty()) msg += ": " + where;
  throw ContentError(msg + ": " + problem);
}

SceneObject* ApplyContext::Object(const ObjectSlot& s) const {
  // A live object takes precedence over the index.
  if (s.live) return s.live.Get();
  if (s.index < 0 || !objects) return nullptr;
  // Slot indices count from the start of one instantiation, and base is where that one begins in
  // the shared list: base 10 and index 2 give entry 12. An entry past the end yields null.
  std::size_t i = static_cast<std::size_t>(base + s.index);
  return i < objects->size() ? (*objects)[i] : nullptr;
}

SceneObject* SlotObject(const ObjectSlot& s, ApplyContext& ctx) {
  return ctx.Object(s);
}

ObjectSlot ParseObjectPath(const Value& v, CompileContext& ctx) {
  // Null is a valid "no object": the default slot has index -1 and no live object, so it resolves
  // to null.
  if (v.IsNull()) return ObjectSlot{};
  if (!v.IsString())
    ctx.Fail(std::string("expected an object path (string) or null, got ") + v.KindName());
  return ctx.ResolvePath(v.AsString());
}

Value ObjectNameValue(const SceneObject* o) {
  return o ? Value(o->Name()) : Value();
}
Transform* TransformOf(SceneObject* o) {
  return o ? &o->GetTransform() : nullptr;
}

namespace {
[[noreturn]] void Expected(CompileContext& ctx, const char* what, const Value& v) {
  ctx.Fail(std::string("expected ") + what + ", got " + v.KindName());
}
// Checks only that the value is a number. Range is left to the caller: the colour parser tests
// 0..1 afterwards.
float Component01(CompileContext& ctx, const Value& v) {
  if (!v.IsNumber()) Expected(ctx, "a number", v);
  return static_cast<float>(v.AsNumber());
}
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool FieldTraits<bool>::Parse(const Value& v, CompileContext& ctx) {
  if (!v.IsBool()) Expected(ctx, "true or false", v);
  return v.AsBool();
}
Value FieldTraits<bool>::ToValue(const bool& v) {
  return Value(v);
}

int FieldTraits<int>::Parse(const Value& v, CompileContext& ctx) {
  // A whole number beyond 64 bits reads as a double: out of range, not "not an integer".
  const bool huge = v.IsDouble() && std::fabs(v.AsNumber()) > static_cast<double>(kIntMax);
  if (!v.IsInt() && !huge) Expected(ctx, "an integer", v);
  // 3000000000 fits 64 bits but not an int, so it is refused here, as is 2^70 through huge; 2.5
  // was already refused above as not an integer. Only values that passed this test reach the
  // narrowing cast.
  if (!IsIntValue(v))
    ctx.Fail("integer out of range: must be " + RangeText(kIntMin, kIntMax) + ", got " +
             IntegerText(v));
  return static_cast<int>(v.AsInt());
}
Value FieldTraits<int>::ToValue(const int& v) {
  return Value(v);
}

float FieldTraits<float>::Parse(const Value& v, CompileContext& ctx) {
  if (!v.IsNumber()) Expected(ctx, "a number", v);
  double d = v.AsNumber();
  // Tested as a double before the cast, because converting a value beyond float's range is
  // undefined behaviour.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
    ctx.Fail("number out of range: must be finite and within ±3.4e38");
  return static_cast<float>(d);
}
Value FieldTraits<float>::ToValue(const float& v) {
  return Value(v);
}

double FieldTraits<double>::Parse(const Value& v, CompileContext& ctx) {
  if (!v.IsNumber()) Expected(ctx, "a number", v);
  return v.AsNumber();
}
Value FieldTraits<double>::ToValue(const double& v) {
  return Value(v);
}

std::string FieldTraits<std::string>::Parse(const Value& v, CompileContext& ctx) {
  if (!v.IsString()) Expected(ctx, "a string", v);
  return v.AsString();
}
Value FieldTraits<std::string>::ToValue(const std::string& v) {
  return Value(v);
}

Vec3 FieldTraits<Vec3>::Parse(const Value& v, CompileContext& ctx) {
  if (!v.IsArray() || v.AsArray().size() != 3) Expected(ctx, "[x, y, z]", v);
  const auto& a = v.AsArray();
  return Vec3(Component01(ctx, a[0]), Component01(ctx, a[1]), Component01(ctx, a[2]));
}
Value FieldTraits<Vec3>::ToValue(const Vec3& v) {
  return Value(Value::Array{v.x, v.y, v.z});
}

Vec2 FieldTraits<Vec2>::Parse(const Value& v, CompileContext& ctx) {
  if (!v.IsArray() || v.AsArray().size() != 2) Expected(ctx, "[x, y]", v);
  const auto& a = v.AsArray();
  return Vec2(Component01(ctx, a[0]), Component01(ctx, a[1]));
}
Value FieldTraits<Vec2>::ToValue(const Vec2& v) {
  return Value(Value::Array{v.x, v.y});
}

Color FieldTraits<Color>::Parse(const Value& v, CompileContext& ctx) {
  if (v.IsString()) {
    const std::string& s = v.AsString();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      // Alpha starts at 1, so "#rrggbb" is opaque.
      float c[4] = {1, 1, 1, 1};
      bool ok = true;
      // Each pass reads the two digits after s[i], skipping the '#'. "#ff8000" gives 255, 128 and
      // 0, that is 1, about 0.502 and 0, with i / 2 choosing the component.
      for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0)
          ok = false;
        else
          c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      if (ok) return Color{c[0], c[1], c[2], c[3]};
    }
    // A string never falls through to the array form: a bad length, a missing '#' or a bad digit
    // all end here.
    ctx.Fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\", got \"" + s + "\"");
  }
  if (!v.IsArray() || (v.AsArray().size() != 3 && v.AsArray().size() != 4))
    Expected(ctx, "a colour [r, g, b] or [r, g, b, a]", v);
  const auto& a = v.AsArray();
  Color c{Component01(ctx, a[0]), Component01(ctx, a[1]), Component01(ctx, a[2]),
          a.size() == 4 ? Component01(ctx, a[3]) : 1.0f};
  for (float x : {c.r, c.g, c.b, c.a})
    if (x < 0 || x > 1) ctx.Fail("colour components must be in 0..1");
  return c;
}
Value FieldTraits<Color>::ToValue(const Color& c) {
  return Value(Value::Array{c.r, c.g, c.b, c.a});
}

Template FieldTraits<Template>::Parse(const Value& v, CompileContext& ctx) {
  // Null gives an empty handle, which ToValue turns back into null.
  if (v.IsNull()) return Template();
  if (!v.IsString()) Expected(ctx, "a template name", v);
  return ctx.LoadTemplate(v.AsString());
}
Value FieldTraits<Template>::ToValue(const Template& t) {
  return t ? Value(t.Name()) : Value();
}

// Reports the first mismatch only, numbering arguments from 1. The type words compared here must
// match those of ArgTraits::Name(), which fills argTypes; a word not listed here would refuse
// every value.
std::string MethodInfo::CheckArgs(const std::vector<Value>& args) const {
  if (args.size() != argTypes.size())
    return name + " takes " + std::to_string(argTypes.size()) + " argument(s), got " +
           std::to_string(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& t = argTypes[i];
    const Value& a = args[i];
    // Comes before the general test, which would accept any 64-bit integer as "integer".
    if (t == "integer" && a.IsInt() && !IsIntValue(a))
      return name + ": argument " + std::to_string(i + 1) + " must be an integer " +
             RangeText(kIntMin, kIntMax) + ", got " + IntegerText(a);
    bool ok = (t == "integer" && a.IsInt()) || (t == "number" && a.IsNumber()) ||
              (t == "boolean" && a.IsBool()) || (t == "string" && a.IsString());
    if (!ok) return name + ": argument " + std::to_string(i + 1) + " must be " + t;
  }
  return {};
}

// The result points into the fields vector, so adding a field afterwards can invalidate it.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (const auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

const Component& TypeInfo::Sample() const {
  // Built on the first request and then kept, so a type's constructor also runs for this instance,
  // which is not attached to an object here.
  if (!sample_) sample_ = create();
  return *sample_;
}

namespace {
struct RegistryData {
  // Owns the TypeInfo objects; byType only points at them. They sit on the heap, so those pointers
  // survive later insertions. std::less<> permits lookup by string_view without building a string.
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName;
  std::map<std::type_index, TypeInfo*> byType;
  std::map<std::type_index, int> unregistered;  // ids of types attached without registering
  int nextId = 0;
};
RegistryData& Data() {
  // Created on first use, because FM_COMPONENT registers from static initialisers in several
  // source files, whose relative order is not fixed.
  static RegistryData d;
  return d;
}
}  // namespace

TypeInfo& Registry::Add(std::string name, std::type_index type) {
  auto& d = Data();
  // Checked before anything is changed. Thrown from an FM_COMPONENT initialiser, this ends the
  // program at startup.
  if (d.byName.count(name)) throw std::logic_error("component type registered twice: " + name);
  auto info = std::make_unique<TypeInfo>();
  info->name = name;
  info->type = type;
  // A type attached before it registered keeps the id it had.
  auto known = d.unregistered.find(type);
  // Components may already carry the earlier id, so it must not change. If ids 0 to 4 are taken
  // and this type got 3 from IdOf, it stays 3 and nextId stays 5.
  info->id = known != d.unregistered.end() ? known->second : d.nextId++;
  TypeInfo& ref = *info;
  d.byType[type] = &ref;
  d.byName.emplace(std::move(name), std::move(info));
  return ref;
}

const TypeInfo* Registry::Find(std::string_view name) {
  auto& d = Data();
  auto it = d.byName.find(name);
  return it == d.byName.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::Find(std::type_index type) {
  auto& d = Data();
  auto it = d.byType.find(type);
  return it == d.byType.end() ? nullptr : it->second;
}

int Registry::IdOf(std::type_index type) {
  auto& d = Data();
  if (auto it = d.byType.find(type); it != d.byType.end()) return it->second->id;
  // The 0 is a placeholder that is replaced at once for a new type; a type seen before keeps its
  // id and uses up no number.
  auto [it, fresh] = d.unregistered.try_emplace(type, 0);
  if (fresh) it->second = d.nextId++;
  return it->second;
}

std::vector<const TypeInfo*> Registry::All() {
  std::vector<const TypeInfo*> out;
  // The map is ordered, so types come out sorted by name, not in registration order.
  for (auto& [n, t] : Data().byName) out.push_back(t.get());
  return out;
}

const std::string& Template::Name() const {
  // Static because the function returns a reference, which must outlive the call even for an empty
  // handle.
  static const std::string empty;
  return proto_ ? proto_->name : empty;
}

const std::vector<const TypeInfo*>& Template::RootTypes() const {
  // Needs a valid handle; Has() tests proto_ before calling this.
  return proto_->rootTypes;
}

}  // namespace fm
