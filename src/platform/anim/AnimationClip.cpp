/*
 * Turns the JSON of a clip into a checked AnimationClip and samples its curves. ParseAnimationClip
 * reads curves, then events, then length and loop, moving the reader's where along so that an
 * error names the key at fault. Within a curve, ReadProperty has to run before the keys are read,
 * because ReadKeyValue picks the form of a value from the Property and Width it sets. Keys leave
 * the parser in time order, which AnimCurve::Evaluate needs for its binary search.
 */
#include "platform/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Schema.h"

namespace fm {

namespace {

// Labels errors with the clip file and the key being read.
class ClipReader : public CompileContext {
 public:
  explicit ClipReader(const std::string& f) { file = f; }
  ObjectSlot ResolvePath(const std::string&) override { Fail("clips name children by path"); }
  // Nothing to check: ResolvePath fails, so no slot of a clip ever comes this far.
  void RequireComponent(const ObjectSlot&, const std::function<bool(const Component&)>&,
                        const std::string&) override {}
  Template LoadTemplate(const std::string&) override { Fail("clips cannot name templates"); }
  std::string ContentFile() const override { return file; }
};

struct PropertyName {
  const char* Name;
  AnimProperty Property;
  int Width;
};
constexpr PropertyName kProperties[] = {
    {"position", AnimProperty::Position, 3},    {"rotation", AnimProperty::Rotation, 3},
    {"scale", AnimProperty::Scale, 3},          {"rect.position", AnimProperty::RectPosition, 2},
    {"rect.scale", AnimProperty::RectScale, 2}, {"rect.size", AnimProperty::RectSize, 2},
    {"active", AnimProperty::Active, 1},        {"alpha", AnimProperty::Alpha, 1},
    {"color", AnimProperty::Color, 4}};

// Sets Property, Width and, for a suffixed name, Axis. Whole names are tried first because some
// contain a dot themselves: "rect.position" matches the table as it is and is not split.
void ReadProperty(ClipReader& r, const std::string& text, AnimCurve& c) {
  for (const auto& p : kProperties)
    if (text == p.Name) {
      c.Property = p.Property;
      c.Width = p.Width;
      return;
    }
  auto dot = text.rfind('.');
  if (dot != std::string::npos && dot + 2 == text.size()) {
    std::string base = text.substr(0, dot);
    int axis = text[dot + 1] == 'x' ? 0 : text[dot + 1] == 'y' ? 1 : text[dot + 1] == 'z' ? 2 : -1;
    // The base must be a vector that has the axis. "position.x" gives Position, axis 0, width 1;
    // "rect.size.z" fails because axis 2 is not below width 2, and "color.x" fails because a width
    // of 4 is not accepted.
    for (const auto& p : kProperties)
      if (base == p.Name && (p.Width == 2 || p.Width == 3) && axis >= 0 && axis < p.Width) {
        c.Property = p.Property;
        c.Axis = axis;
        c.Width = 1;
        return;
      }
  }
  r.Fail("unknown property '" + text +
         "' (position, rotation, scale, rect.position, rect.scale, rect.size, active, alpha, "
         "color; vectors may take .x, .y or .z)");
}

// Packs any kind of value into four floats, with the unused ones left at 0. Active is tested
// before the width because it also has width 1 and would otherwise be read as a number instead of
// true or false. A single component always lands in slot 0, whatever its axis.
std::array<float, 4> ReadKeyValue(ClipReader& r, const Value& v, const AnimCurve& c) {
  std::array<float, 4> out{};
  if (c.Property == AnimProperty::Active) {
    out[0] = FieldTraits<bool>::Parse(v, r) ? 1.0f : 0.0f;
  } else if (c.Property == AnimProperty::Color) {
    Color col = FieldTraits<Color>::Parse(v, r);
    out = {col.r, col.g, col.b, col.a};
  } else if (c.Width == 1) {
    out[0] = FieldTraits<float>::Parse(v, r);
  } else if (c.Width == 2) {
    Vec2 x = FieldTraits<Vec2>::Parse(v, r);
    out = {x.x, x.y, 0, 0};
  } else {
    Vec3 x = FieldTraits<Vec3>::Parse(v, r);
    out = {x.x, x.y, x.z, 0};
  }
  return out;
}

// Looks for one registered type whose method has this name and accepts the argument. An empty
// result of CheckArgs means the arguments fit. The flag named separates an unknown name from a
// known one with the wrong arguments, so that the message can say which it was.
bool SomeTypeHasMethod(const AnimEvent& e, std::string& why) {
  std::vector<Value> args;
  if (e.HasArgument) args.push_back(Value(e.Argument));
  bool named = false;
  for (const TypeInfo* t : Registry::All()) {
    const MethodInfo* m = t->FindMethod(e.Method);
    if (!m) continue;
    named = true;
    if (m->CheckArgs(args).empty()) return true;
  }
  why = named ? "no component type has a method '" + e.Method + "' taking " +
                    (e.HasArgument ? "one integer" : "no arguments")
              : "no component type has a method '" + e.Method + "'";
  return false;
}

}  // namespace

std::array<float, 4> AnimCurve::Evaluate(float t) const {
  if (Keys.empty()) return {};
  if (t <= Keys.front().Time) return Keys.front().Value;
  if (t >= Keys.back().Time) return Keys.back().Value;
  // The two returns above leave t strictly between the first and last key, so the search finds
  // neither begin nor end and both neighbours exist. Of several keys at one time the last becomes
  // a, which makes a jump: with keys at 0, 0.5, 0.5 and 1, t = 0.5 starts from the third.
  auto next = std::upper_bound(Keys.begin(), Keys.end(), t,
                               [](float x, const AnimKey& k) { return x < k.Time; });
  const AnimKey& b = *next;
  const AnimKey& a = *(next - 1);
  // Active holds the earlier key's value; the time test also keeps the division below from a zero
  // span. Otherwise keys of 0 at time 0 and 300 at time 1 give 75 at t = 0.25.
  if (Property == AnimProperty::Active || b.Time <= a.Time) return a.Value;
  float f = (t - a.Time) / (b.Time - a.Time);
  std::array<float, 4> out{};
  for (int i = 0; i < 4; ++i) out[i] = a.Value[i] + (b.Value[i] - a.Value[i]) * f;
  return out;
}

std::shared_ptr<const AnimationClip> ParseAnimationClip(const Value& v, const std::string& name,
                                                        const std::string& file) {
  ClipReader r(file);
  if (!v.IsObject()) r.Fail(std::string("a clip is an object, got ") + v.KindName());
  for (const auto& [k, x] : v.AsObject())
    if (k != "length" && k != "loop" && k != "curves" && k != "events") {
      r.where = k;
      r.Fail("unknown key");
    }
  auto clip = std::make_shared<AnimationClip>();
  clip->Name = name;
  clip->File = file;
  // The latest time of any key or event, used for the default length and to check a given one.
  float last = 0;

  if (const Value* cs = v.Find("curves")) {
    r.where = "curves";
    if (!cs->IsArray()) r.Fail(std::string("expected an array, got ") + cs->KindName());
    for (std::size_t i = 0; i < cs->AsArray().size(); ++i) {
      const Value& e = cs->AsArray()[i];
      std::string at = "curves[" + std::to_string(i) + "]";
      r.where = at;
      if (!e.IsObject()) r.Fail(std::string("expected an object, got ") + e.KindName());
      for (const auto& [k, x] : e.AsObject())
        if (k != "path" && k != "property" && k != "keys") r.Fail("unknown key '" + k + "'");
      AnimCurve c;
      if (const Value* p = e.Find("path")) {
        r.where = at + ".path";
        c.Path = FieldTraits<std::string>::Parse(*p, r);
      }
      r.where = at + ".property";
      const Value* prop = e.Find("property");
      if (!prop) r.Fail("missing");
      ReadProperty(r, FieldTraits<std::string>::Parse(*prop, r), c);
      r.where = at + ".keys";
      const Value* keys = e.Find("keys");
      if (!keys || !keys->IsArray() || keys->AsArray().empty())
        r.Fail("expected a non-empty array of [time, value]");
      for (std::size_t k = 0; k < keys->AsArray().size(); ++k) {
        const Value& kv = keys->AsArray()[k];
        r.where = at + ".keys[" + std::to_string(k) + "]";
        if (!kv.IsArray() || kv.AsArray().size() != 2) r.Fail("expected [time, value]");
        AnimKey key;
        key.Time = FieldTraits<float>::Parse(kv.AsArray()[0], r);
        if (key.Time < 0) r.Fail("time must be >= 0");
        // Equal times pass, so two keys at one time can make a value jump.
        if (!c.Keys.empty() && key.Time < c.Keys.back().Time) r.Fail("keys must be in time order");
        key.Value = ReadKeyValue(r, kv.AsArray()[1], c);
        last = std::max(last, key.Time);
        c.Keys.push_back(key);
      }
      clip->Curves.push_back(std::move(c));
    }
  }

  if (const Value* es = v.Find("events")) {
    r.where = "events";
    if (!es->IsArray()) r.Fail(std::string("expected an array, got ") + es->KindName());
    for (std::size_t i = 0; i < es->AsArray().size(); ++i) {
      const Value& e = es->AsArray()[i];
      std::string at = "events[" + std::to_string(i) + "]";
      r.where = at;
      if (!e.IsObject()) r.Fail(std::string("expected an object, got ") + e.KindName());
      for (const auto& [k, x] : e.AsObject())
        if (k != "time" && k != "method" && k != "int") r.Fail("unknown key '" + k + "'");
      AnimEvent ev;
      r.where = at + ".time";
      const Value* t = e.Find("time");
      if (!t) r.Fail("missing");
      ev.Time = FieldTraits<float>::Parse(*t, r);
      if (ev.Time < 0) r.Fail("time must be >= 0");
      r.where = at + ".method";
      const Value* m = e.Find("method");
      if (!m) r.Fail("missing");
      ev.Method = FieldTraits<std::string>::Parse(*m, r);
      if (const Value* a = e.Find("int")) {
        r.where = at + ".int";
        ev.Argument = FieldTraits<int>::Parse(*a, r);
        ev.HasArgument = true;
      }
      // Points back at the method, since reading "int" may have moved where.
      r.where = at + ".method";
      std::string why;
      if (!SomeTypeHasMethod(ev, why)) r.Fail(why);
      last = std::max(last, ev.Time);
      clip->Events.push_back(std::move(ev));
    }
    // Events may stand in any order in the file, unlike keys. The sort is stable, so events at the
    // same time keep their file order.
    std::stable_sort(clip->Events.begin(), clip->Events.end(),
                     [](const AnimEvent& a, const AnimEvent& b) { return a.Time < b.Time; });
  }

  // A clip whose keys and events all lie at 0, or that has none, gets length 1, because the
  // animator divides by the length.
  clip->Length = last > 0 ? last : 1;
  if (const Value* l = v.Find("length")) {
    r.where = "length";
    clip->Length = FieldTraits<float>::Parse(*l, r);
    // Written as a negation so that NaN is refused too.
    if (!(clip->Length > 0)) r.Fail("length must be > 0");
    if (clip->Length < last) r.Fail("a key or event lies past the length");
  }
  if (const Value* l = v.Find("loop")) {
    r.where = "loop";
    clip->Loop = FieldTraits<bool>::Parse(*l, r);
  }
  return clip;
}

}  // namespace fm
