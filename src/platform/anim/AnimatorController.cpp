/*
 * Reads animator controllers from JSON, with their states, clips and transitions, and caches those
 * loaded from files. ParseAnimatorController builds the layers through ReadLayer, which turns
 * state names into indices, and then gathers the trigger names. AnimatorController::Load adds the
 * cache on top: an entry is reused only while the stamps of the controller file and of every clip
 * file it read are unchanged. FieldTraits::Parse is the way in for a controller named inside other
 * content.
 */
#include "platform/anim/AnimatorController.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm {

namespace {

class ControllerReader : public CompileContext {
 public:
  explicit ControllerReader(const std::string& f) { file = f; }
  ObjectSlot ResolvePath(const std::string&) override {
    Fail("controllers cannot refer to objects");
  }
  // No slot can exist to be checked, as ResolvePath fails.
  void RequireComponent(const ObjectSlot&, const std::function<bool(const Component&)>&,
                        const std::string&) override {}
  Template LoadTemplate(const std::string&) override { Fail("controllers cannot name templates"); }
  std::string ContentFile() const override { return file; }
};

// Expects v to be an object, which callers check first, and where to point at it already.
void OnlyKeys(ControllerReader& r, const Value& v, std::initializer_list<const char*> keys) {
  for (const auto& [k, x] : v.AsObject()) {
    bool ok = false;
    for (const char* a : keys) ok = ok || k == a;
    if (!ok) r.Fail("unknown key '" + k + "'");
  }
}

// States are read first, because the default and the transitions name them and are stored as
// indices. An empty at means the layer is written directly at the top of the file, so where is
// "states[1].clip" instead of "layers[0].states[1].clip".
AnimLayer ReadLayer(ControllerReader& r, const Value& v, const std::string& at,
                    const ClipLoader& clips, const std::string& file) {
  AnimLayer layer;
  auto where = [&](const std::string& s) { r.where = at.empty() ? s : at + "." + s; };
  if (const Value* n = v.Find("name")) {
    where("name");
    layer.Name = FieldTraits<std::string>::Parse(*n, r);
  }
  where("states");
  const Value* states = v.Find("states");
  if (!states || !states->IsArray() || states->AsArray().empty())
    r.Fail("expected a non-empty array of states");
  for (std::size_t i = 0; i < states->AsArray().size(); ++i) {
    const Value& s = states->AsArray()[i];
    std::string sat = "states[" + std::to_string(i) + "]";
    where(sat);
    if (!s.IsObject()) r.Fail(std::string("expected an object, got ") + s.KindName());
    OnlyKeys(r, s, {"name", "clip", "speed"});
    AnimState st;
    where(sat + ".name");
    const Value* n = s.Find("name");
    if (!n) r.Fail("missing");
    st.Name = FieldTraits<std::string>::Parse(*n, r);
    // "any" is reserved: a transition uses it in "from" to mean every state.
    if (st.Name.empty() || st.Name == "any") r.Fail("a state needs a name other than \"any\"");
    // FindState returns the first match, so a second state of the same name could never be reached
    // by name.
    if (layer.FindState(st.Name) >= 0) r.Fail("state '" + st.Name + "' named twice");
    if (const Value* c = s.Find("clip")) {
      where(sat + ".clip");
      // A clip may be an object written in place, which takes the state's name and this file for
      // its messages, or a name handed to the loader. Null or no key leaves the state without a
      // clip.
      if (c->IsObject()) {
        try {
          st.Clip = ParseAnimationClip(*c, st.Name, file);
        } catch (const ContentError& e) {
          // Fails again through this reader, so that the message also names the state in the
          // controller that wanted the clip.
          r.Fail(std::string("inline clip: ") + e.what());
        }
      } else if (!c->IsNull()) {
        std::string clipName = FieldTraits<std::string>::Parse(*c, r);
        try {
          st.Clip = clips(clipName);
        } catch (const ContentError& e) {
          r.Fail("clip '" + clipName + "' could not be loaded: " + e.what());
        }
      }
    }
    if (const Value* sp = s.Find("speed")) {
      where(sat + ".speed");
      st.Speed = FieldTraits<float>::Parse(*sp, r);
    }
    layer.States.push_back(std::move(st));
  }
  if (const Value* d = v.Find("default")) {
    where("default");
    std::string name = FieldTraits<std::string>::Parse(*d, r);
    layer.Default = layer.FindState(name);
    if (layer.Default < 0) r.Fail("no state '" + name + "'");
  }
  if (const Value* ts = v.Find("transitions")) {
    where("transitions");
    if (!ts->IsArray()) r.Fail(std::string("expected an array, got ") + ts->KindName());
    // Kept apart so that transitions from any state can go first, since the animator takes the
    // first that fits. File order holds within each group: own A, any B, own C become B, A, C.
    std::vector<AnimTransition> any, own;
    for (std::size_t i = 0; i < ts->AsArray().size(); ++i) {
      const Value& t = ts->AsArray()[i];
      std::string tat = "transitions[" + std::to_string(i) + "]";
      where(tat);
      if (!t.IsObject()) r.Fail(std::string("expected an object, got ") + t.KindName());
      OnlyKeys(r, t, {"from", "to", "trigger", "exitTime"});
      AnimTransition tr;
      where(tat + ".from");
      const Value* from = t.Find("from");
      if (!from) r.Fail("missing (a state name or \"any\")");
      std::string fromName = FieldTraits<std::string>::Parse(*from, r);
      // For "any" the index is not set; below, and in the animator, a From under 0 means any
      // state.
      if (fromName != "any") {
        tr.From = layer.FindState(fromName);
        if (tr.From < 0) r.Fail("no state '" + fromName + "'");
      }
      where(tat + ".to");
      const Value* to = t.Find("to");
      if (!to) r.Fail("missing");
      std::string toName = FieldTraits<std::string>::Parse(*to, r);
      tr.To = layer.FindState(toName);
      if (tr.To < 0) r.Fail("no state '" + toName + "'");
      if (const Value* tg = t.Find("trigger")) {
        where(tat + ".trigger");
        tr.Trigger = FieldTraits<std::string>::Parse(*tg, r);
        // An empty trigger marks a transition by time, so it cannot serve as a name.
        if (tr.Trigger.empty()) r.Fail("a trigger needs a name");
      }
      if (const Value* et = t.Find("exitTime")) {
        where(tat + ".exitTime");
        tr.ExitTime = FieldTraits<float>::Parse(*et, r);
        if (tr.ExitTime < 0) r.Fail("must be >= 0");
      }
      where(tat);
      if (tr.Trigger.empty() && tr.ExitTime < 0)
        r.Fail("a transition needs a trigger or an exitTime");
      // By time alone it would apply in every state, its own target included.
      if (tr.From < 0 && tr.Trigger.empty()) r.Fail("a transition from any state needs a trigger");
      (tr.From < 0 ? any : own).push_back(std::move(tr));
    }
    layer.Transitions = std::move(any);
    layer.Transitions.insert(layer.Transitions.end(), own.begin(), own.end());
  }
  return layer;
}

// A cache entry. Key is the stamp of the controller file when it was read, and Data is shared with
// the controllers handed out.
struct Stamped {
  std::string Key;
  std::shared_ptr<const void> Data;
  std::vector<std::string> Clips;  // keys of the clip files a controller read
};

// Joins path and modification time as "path@ticks", so a rewritten file gets a different string.
// An error, such as a missing file, gives 0 instead of throwing.
std::string StampKey(const std::filesystem::path& p) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(p, ec);
  return p.string() + "@" + std::to_string(ec ? 0 : t.time_since_epoch().count());
}

std::map<std::string, Stamped>& Cache() {
  static std::map<std::string, Stamped> c;
  return c;
}

}  // namespace

// Returns the index of the state, or -1 when no state has the name.
int AnimLayer::FindState(std::string_view name) const {
  for (std::size_t i = 0; i < States.size(); ++i)
    if (States[i].Name == name) return static_cast<int>(i);
  return -1;
}

bool AnimatorControllerData::HasTrigger(std::string_view name) const {
  return std::find(Triggers.begin(), Triggers.end(), name) != Triggers.end();
}

const std::string& AnimatorController::Name() const {
  static const std::string empty;
  return data_ ? data_->Name : empty;
}

std::shared_ptr<const AnimatorControllerData> ParseAnimatorController(const Value& v,
                                                                      const std::string& name,
                                                                      const std::string& file,
                                                                      const ClipLoader& clips) {
  ControllerReader r(file);
  if (!v.IsObject()) r.Fail(std::string("a controller is an object, got ") + v.KindName());
  auto c = std::make_shared<AnimatorControllerData>();
  c->Name = name;
  c->File = file;
  if (const Value* m = v.Find("updateMode")) {
    r.where = "updateMode";
    std::string mode = FieldTraits<std::string>::Parse(*m, r);
    if (mode != "scaled" && mode != "unscaled") r.Fail("expected \"scaled\" or \"unscaled\"");
    c->UnscaledTime = mode == "unscaled";
  }
  // The two forms allow different keys, so unknown keys are checked only once the form is known.
  // With "layers", a "name" or "states" at the top is an error; without it, the whole object is
  // read as a single layer.
  if (const Value* ls = v.Find("layers")) {
    OnlyKeys(r, v, {"updateMode", "layers"});
    r.where = "layers";
    if (!ls->IsArray() || ls->AsArray().empty()) r.Fail("expected a non-empty array of layers");
    for (std::size_t i = 0; i < ls->AsArray().size(); ++i) {
      const Value& l = ls->AsArray()[i];
      std::string at = "layers[" + std::to_string(i) + "]";
      r.where = at;
      if (!l.IsObject()) r.Fail(std::string("expected an object, got ") + l.KindName());
      OnlyKeys(r, l, {"name", "default", "states", "transitions"});
      c->Layers.push_back(ReadLayer(r, l, at, clips, file));
    }
  } else {
    OnlyKeys(r, v, {"updateMode", "name", "default", "states", "transitions"});
    c->Layers.push_back(ReadLayer(r, v, "", clips, file));
  }
  // Lists each trigger name once, over all layers. Animator::SetTrigger refuses names that are not
  // in this list.
  for (const auto& l : c->Layers)
    for (const auto& t : l.Transitions)
      if (!t.Trigger.empty() && !c->HasTrigger(t.Trigger)) c->Triggers.push_back(t.Trigger);
  return c;
}

AnimatorController AnimatorController::Load(const std::string& name) {
  return Load(name, Engine::Current().GetContent());
}

AnimatorController AnimatorController::Load(const std::string& name, Content& content) {
  std::string rel = "anims/" + name + ".controller.json";
  // Stamped before the file is read: if it changes in between, the stored stamp is the older one
  // and the next Load reads again.
  std::string key = StampKey(content.Resolve(rel));
  auto& cache = Cache();
  // The content root is part of the key, so equal names under two roots do not share an entry.
  if (auto it = cache.find(rel + "|" + content.Root().string()); it != cache.end()) {
    bool fresh = it->second.Key == key;
    for (const auto& ck : it->second.Clips) {
      auto sep = ck.rfind('@');
      fresh = fresh && StampKey(ck.substr(0, sep)) == ck;
    }
    if (fresh)
      return AnimatorController(
          std::static_pointer_cast<const AnimatorControllerData>(it->second.Data));
  }
  std::vector<std::string> clipKeys;
  // Notes the stamp of each clip file as the parser asks for it. Inline clips do not come through
  // here; the controller file's own stamp covers them.
  ClipLoader loadClip = [&](const std::string& clipName) {
    std::string crel = "anims/" + clipName + ".clip.json";
    clipKeys.push_back(StampKey(content.Resolve(crel)));
    return ParseAnimationClip(content.ReadJson(crel), clipName, crel);
  };
  auto data = ParseAnimatorController(content.ReadJson(rel), name, rel, loadClip);
  // Reached only if everything parsed, so a failed load leaves the cache as it was. A reload
  // stores a new data object and does not alter the old one.
  cache[rel + "|" + content.Root().string()] = Stamped{key, data, clipKeys};
  return AnimatorController(data);
}

// Null gives an empty controller, which is not an error. The context's own content is preferred,
// with the current engine's as fallback; if there is neither, this fails before Load would ask for
// an engine. Load errors are raised again through ctx, so they name the place that refers to the
// controller.
AnimatorController FieldTraits<AnimatorController>::Parse(const Value& v, CompileContext& ctx) {
  if (v.IsNull()) return AnimatorController();
  if (!v.IsString())
    ctx.Fail(std::string("expected an animator controller name, got ") + v.KindName());
  if (!ctx.content && !Engine::CurrentOrNull()) ctx.Fail("no engine to read content with");
  try {
    return ctx.content ? AnimatorController::Load(v.AsString(), *ctx.content)
                       : AnimatorController::Load(v.AsString());
  } catch (const ContentError& e) {
    ctx.Fail("animator controller '" + v.AsString() + "' could not be loaded: " + e.what());
  }
}

}  // namespace fm
