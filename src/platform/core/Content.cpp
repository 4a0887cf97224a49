/*
 * Turns JSON files under a root folder into the prototypes of scenes and templates. Text goes
 * through Resolve, ReadText and ParseJson into a Value tree; FileCompiler then works in two
 * passes, first laying the objects out in one flat list, then compiling field values, which may
 * point at objects anywhere in that list. Templates are compiled on demand while another file is
 * being compiled, so nested compilations share templates_ and the loading_ stack, which decide
 * which cycles are allowed. Faults found while loading are thrown as ContentError.
 */
#include "platform/core/Content.h"

#include "platform/core/BoundedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/core/NamedLayer.h"
#include "platform/core/Prototype.h"
#include "platform/core/Schema.h"
#include "platform/log/Log.h"

namespace fm {

namespace {

// The root is depth 0, so a value inside 64 nested arrays still converts and one inside 65 throws.
// The bound limits this recursion and later ones over the same tree, such as AddEntry going
// through children.
constexpr int kMaxDepth = 64;

Value FromJson(const nlohmann::json& j, const std::string& file, int depth) {
  if (depth > kMaxDepth) throw ContentError(file + ": nested deeper than 64 levels");
  switch (j.type()) {
    case nlohmann::json::value_t::null:
      return Value();
    case nlohmann::json::value_t::boolean:
      return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return Value(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      uint64_t u = j.get<uint64_t>();
      // Value gets signed 64-bit integers, so a larger number becomes a double and may lose its
      // low digits: 9223372036854775809 turns into 9223372036854775808.
      if (u > static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<double>(u));
      return Value(static_cast<int64_t>(u));
    }
    case nlohmann::json::value_t::number_float:
      return Value(j.get<double>());
    case nlohmann::json::value_t::string:
      return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      Value::Array a;
      a.reserve(j.size());
      for (const auto& e : j) a.push_back(FromJson(e, file, depth + 1));
      return Value(std::move(a));
    }
    case nlohmann::json::value_t::object: {
      Value::Object o;
      for (auto it = j.begin(); it != j.end(); ++it)
        o.emplace(it.key(), FromJson(it.value(), file, depth + 1));
      return Value(std::move(o));
    }
    default:
      throw ContentError(file + ": unsupported JSON value");
  }
}

const std::vector<std::string> kObjectKeys = {"name",     "active",   "layer", "tag",
                                              "position", "rotation", "scale", "components",
                                              "children", "template", "fields"};

// Compiles one file's object entries into a prototype.
class FileCompiler : public CompileContext {
 public:
  FileCompiler(Content& content, Prototype& out, bool sceneSpace)
      : content_(content), out_(out), sceneSpace_(sceneSpace) {
    this->content = &content;
  }

  // Adds the object, or the template's objects, then its children depth first, and returns the
  // index of the first one added. A parent therefore stands before its descendants in
  // out_.objects, which FindBelow relies on. Component fields and overrides are only queued, as
  // pointers into the Value tree, so that tree must live until CompileFields has run.
  int AddEntry(const Value& e, int parent, const std::string& at) {
    where = at;
    if (!e.IsObject()) Fail(std::string("expected an object, got ") + e.KindName());
    for (const auto& [k, v] : e.AsObject())
      if (std::find(kObjectKeys.begin(), kObjectKeys.end(), k) == kObjectKeys.end()) {
        where = at;
        Fail("unknown key '" + k + "'");
      }
    int index;
    if (const Value* t = e.Find("template")) {
      where = Join(at, "template");
      if (!t->IsString()) Fail(std::string("expected a template name, got ") + t->KindName());
      index = AddInstance(t->AsString(), parent);
      if (const Value* f = e.Find("fields")) overrides_.push_back({index, f, Join(at, "fields")});
    } else {
      if (e.Find("fields")) {
        where = Join(at, "fields");
        Fail("'fields' only applies to a template instance");
      }
      index = static_cast<int>(out_.objects.size());
      CheckBudget(1);
      out_.objects.emplace_back();
      out_.objects.back().parent = parent;
      out_.objects.back().name = "Object";
    }
    // Runs after the template copy, so attributes written on the entry replace those of the
    // template's root, and attributes left out keep the template's values.
    ApplyAttributes(e, index, at);
    if (const Value* comps = e.Find("components")) {
      where = Join(at, "components");
      if (!comps->IsArray()) Fail(std::string("expected an array, got ") + comps->KindName());
      for (std::size_t i = 0; i < comps->AsArray().size(); ++i) {
        const Value& ce = comps->AsArray()[i];
        std::string cat = Join(at, "components[" + std::to_string(i) + "]");
        where = cat;
        if (!ce.IsObject()) Fail(std::string("expected an object, got ") + ce.KindName());
        const Value* type = ce.Find("type");
        if (!type || !type->IsString()) Fail("missing component \"type\"");
        const TypeInfo* info = Registry::Find(type->AsString());
        where = Join(cat, "type");
        if (!info) Fail("unknown component type '" + type->AsString() + "'");
        auto& protoComponents = out_.objects[index].components;
        protoComponents.push_back(ProtoComponent{info, {}});
        // Indices are queued because later entries can grow both vectors, which would leave
        // pointers to their elements dangling.
        pending_.push_back({index, static_cast<int>(protoComponents.size() - 1), &ce,
                            cat + " (" + info->name + ")"});
      }
    }
    if (const Value* ch = e.Find("children")) {
      where = Join(at, "children");
      if (!ch->IsArray()) Fail(std::string("expected an array, got ") + ch->KindName());
      for (std::size_t i = 0; i < ch->AsArray().size(); ++i)
        AddEntry(ch->AsArray()[i], index, Join(at, "children[" + std::to_string(i) + "]"));
    }
    return index;
  }

  // Field values, once every object of the file exists.
  void CompileFields() {
    // The 0 paired with each applier is an object offset: slots compiled here already number this
    // file's objects. AddInstance raises the offset when a finished template is copied into
    // another prototype.
    for (const auto& p : pending_) {
      ProtoComponent& pc = out_.objects[p.object].components[p.component];
      for (const auto& [key, v] : p.entry->AsObject()) {
        if (key == "type") continue;
        where = p.where + "." + key;
        const FieldInfo* f = pc.type->FindField(key);
        if (!f) Fail("unknown field '" + key + "' of " + pc.type->name);
        pc.fields.emplace_back(std::shared_ptr<const FieldApplier>(f->compile(v, *this)), 0);
      }
    }
    for (const auto& o : overrides_) {
      where = o.where;
      if (!o.fields->IsObject())
        Fail(std::string("expected an object, got ") + o.fields->KindName());
      for (const auto& [key, v] : o.fields->AsObject()) {
        where = o.where + "." + key;
        // The last slash ends the child path and the first dot after it parts type from field:
        // "Arm/Hand/Light.Range" gives path "Arm/Hand", type "Light" and field "Range". Without a
        // slash the path is empty and means the instance's root. Child names may contain dots,
        // since only the text behind the last slash is split.
        auto slash = key.rfind('/');
        std::string path = slash == std::string::npos ? "" : key.substr(0, slash);
        std::string tf = slash == std::string::npos ? key : key.substr(slash + 1);
        auto dot = tf.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == tf.size())
          Fail("expected \"Type.Field\" or \"Child/Path/Type.Field\"");
        std::string typeName = tf.substr(0, dot), fieldName = tf.substr(dot + 1);
        int obj = FindBelow(o.root, path);
        if (obj < 0) Fail("no child '" + Printable(path) + "' in the template instance");
        ProtoComponent* pc = nullptr;
        for (auto& c : out_.objects[obj].components)
          if (c.type->name == typeName) {
            pc = &c;
            break;
          }
        if (!pc)
          Fail("object '" + Printable(out_.objects[obj].name) + "' has no " + typeName +
               " component");
        const FieldInfo* f = pc->type->FindField(fieldName);
        if (!f) Fail("unknown field '" + fieldName + "' of " + typeName);
        // A path resolved while compiling this value goes through this compiler's ResolvePath, so
        // it starts from this file's objects and not from the instance's root.
        pc->fields.emplace_back(std::shared_ptr<const FieldApplier>(f->compile(v, *this)), 0);
      }
    }
  }

  // In a scene the first part names a root object, and the search goes on to the next root of that
  // name when the rest of the path is missing below the first. In a template the path starts below
  // object 0, and an empty path is that root itself. The result is an index into this file's list,
  // before any offset.
  ObjectSlot ResolvePath(const std::string& path) override {
    int found = -1;
    if (sceneSpace_) {
      auto slash = path.find('/');
      std::string head = path.substr(0, slash);
      for (std::size_t i = 0; i < out_.objects.size() && found < 0; ++i)
        if (out_.objects[i].parent < 0 && out_.objects[i].name == head)
          found = slash == std::string::npos
                      ? static_cast<int>(i)
                      : FindBelow(static_cast<int>(i), path.substr(slash + 1));
    } else if (!out_.objects.empty()) {
      found = FindBelow(0, path);
    }
    if (found < 0) Fail("no object at path '" + Printable(path) + "'");
    return ObjectSlot{found, {}};
  }

  // The check asks the type's sample instance, as the prototype holds only types and fields.
  // CompileFields starts after the whole file is laid out, so a component listed further down is
  // found too.
  void RequireComponent(const ObjectSlot& slot, const std::function<bool(const Component&)>& has,
                        const std::string& typeName) override {
    const ProtoObject& o = out_.objects[slot.index];
    for (const auto& c : o.components)
      if (has(c.type->Sample())) return;
    Fail("object '" + Printable(o.name) + "' has no " + typeName + " component");
  }

  // A field may name a template that is still loading, even the one being compiled: GetTemplate
  // hands out the published slot, which is filled in later. Nesting goes through
  // GetTemplateForInstance, which refuses that.
  Template LoadTemplate(const std::string& name) override {
    try {
      return content_.GetTemplate(name);
    } catch (const ContentError& e) {
      Fail(std::string("template '") + name + "' could not be loaded: " + e.what());
    }
  }

  std::string ContentFile() const override { return file; }

  void NoteInstantiation(const std::string& templateName) override {
    out_.instantiates.push_back({templateName, where});
  }

 private:
  struct PendingComponent {
    int object, component;
    const Value* entry;
    std::string where;
  };
  struct PendingOverride {
    int root;
    const Value* fields;
    std::string where;
  };

  static std::string Join(const std::string& a, const std::string& b) {
    return a.empty() ? b : a + "." + b;
  }

  // Follows the path one child name at a time and returns -1 when a part has no match. Empty and
  // "." parts are skipped, so "" and "." give start, and "A//B" equals "A/B". Among siblings of
  // one name the first is taken, without going back to try the others.
  int FindBelow(int start, const std::string& path) const {
    int cur = start;
    std::size_t pos = 0;
    while (pos <= path.size()) {
      auto slash = path.find('/', pos);
      std::string part =
          path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
      pos = slash == std::string::npos ? path.size() + 1 : slash + 1;
      if (part.empty() || part == ".") continue;
      int next = -1;
      // Children stand after their parent in the list, so nothing at or before cur can match.
      for (std::size_t i = cur + 1; i < out_.objects.size(); ++i)
        if (out_.objects[i].parent == cur && out_.objects[i].name == part) {
          next = static_cast<int>(i);
          break;
        }
      if (next < 0) return -1;
      cur = next;
    }
    return cur;
  }

  // One file compiles to no more objects than a scene may hold.
  void CheckBudget(std::size_t adding) const {
    if (out_.objects.size() + adding > Scene::kMaxObjects)
      Fail("makes more than " + std::to_string(Scene::kMaxObjects) +
           " objects, the most a scene may hold");
  }

  int AddInstance(const std::string& name, int parent) {
    Template t = content_.GetTemplateForInstance(name, *this);
    const Prototype& p = *t.Proto();
    CheckBudget(p.objects.size());
    // The copy's components instantiate what the template's do.
    for (const auto& i : p.instantiates)
      out_.instantiates.push_back({i.name, where + " (" + p.file + ": " + i.where + ")"});
    // The template's list is copied to the end of this one, and what refers to positions in it is
    // shifted. With 5 objects present, template parents -1, 0, 1 become parent, 5, 6, and a field
    // offset of 0 becomes 5, one of 2 becomes 7. The appliers themselves are shared between
    // copies; only the offset beside each is the copy's own.
    int offset = static_cast<int>(out_.objects.size());
    for (const ProtoObject& po : p.objects) {
      ProtoObject copy = po;
      copy.parent = po.parent < 0 ? parent : po.parent + offset;
      for (auto& c : copy.components)
        for (auto& f : c.fields) f.second += offset;
      out_.objects.push_back(std::move(copy));
    }
    return offset;
  }

  template <class T>
  T Read(const Value& v, const std::string& at) {
    where = at;
    return FieldTraits<T>::Parse(v, *this);
  }

  void ApplyAttributes(const Value& e, int index, const std::string& at) {
    ProtoObject& o = out_.objects[index];
    if (const Value* v = e.Find("name")) o.name = Read<std::string>(*v, Join(at, "name"));
    if (const Value* v = e.Find("active")) o.active = Read<bool>(*v, Join(at, "active"));
    if (const Value* v = e.Find("tag")) o.tag = Read<std::string>(*v, Join(at, "tag"));
    if (const Value* v = e.Find("position")) o.position = Read<Vec3>(*v, Join(at, "position"));
    if (const Value* v = e.Find("rotation"))
      o.rotation = Euler(Read<Vec3>(*v, Join(at, "rotation")));
    if (const Value* v = e.Find("scale")) o.scale = Read<Vec3>(*v, Join(at, "scale"));
    if (const Value* v = e.Find("layer")) {
      where = Join(at, "layer");
      if (v->IsString()) {
        int l = content_.LayerIndex(v->AsString());
        if (l < 0) Fail("unknown layer '" + v->AsString() + "' (see physics.json)");
        o.layer = l;
      } else {
        int l = Read<int>(*v, where);
        if (l < 0 || l >= static_cast<int>(content_.LayerNames().size()))
          Fail("layer number must be from 0 to " +
               std::to_string(content_.LayerNames().size() - 1) + " (the layers of physics.json)");
        o.layer = l;
      }
    }
  }

  Content& content_;
  Prototype& out_;
  bool sceneSpace_;
  std::vector<PendingComponent> pending_;
  std::vector<PendingOverride> overrides_;
};

}  // namespace

// Checks the name part by part between slashes. The loop still runs when start equals the size, so
// "a/" is refused for its empty last part. "a/../b" is refused for "..", while "a..b" passes, as
// dots are allowed inside a part. Backslashes, colons and non-ASCII bytes are outside the
// permitted set.
bool IsSafeContentName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    auto slash = name.find('/', start);
    std::string_view part =
        name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '-' || c == '.' || c == ' ';
      if (!ok) return false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

Content::Content(std::filesystem::path root) {
  SetRoot(std::move(root));
}

Content::~Content() {
  ReleaseTemplates();
}

// Templates may name each other (or themselves) in fields: clear their objects so the
// references between them don't keep each other alive.
void Content::ReleaseTemplates() {
  for (auto& [name, proto] : templates_) std::const_pointer_cast<Prototype>(proto)->objects.clear();
  templates_.clear();
  scenes_.clear();
}

void Content::SetRoot(std::filesystem::path root) {
  root_ = std::move(root);
  ReleaseTemplates();
  scenes_.clear();
  LoadLayers();
}

std::filesystem::path Content::Resolve(const std::string& relative) const {
  if (!IsSafeContentName(relative))
    throw ContentError(relative + ": not a valid path inside the content directory");
  std::filesystem::path full = root_ / relative;
  std::error_code ec;
  // weakly_canonical follows symbolic links in the part of the path that exists and accepts a
  // missing rest, so a link leading elsewhere shows in the comparison, and an absent file is left
  // for ReadText to report.
  auto canonRoot = std::filesystem::weakly_canonical(root_, ec);
  auto canonFull = std::filesystem::weakly_canonical(full, ec);
  if (!ec) {
    auto r = canonRoot.lexically_normal().string();
    auto f = canonFull.lexically_normal().string();
    if (f.compare(0, r.size(), r) != 0 || (f.size() > r.size() && f[r.size()] != '/'))
      throw ContentError(relative + ": leaves the content directory");
  }
  return full;
}

std::string Content::ReadText(const std::string& relative) const {
  auto path = Resolve(relative);
  std::string text;
  auto error = ReadBoundedFile(path, kMaxFileBytes, text);
  if (!error) return text;
  using Kind = FileReadError::Kind;
  switch (error->What) {
    case Kind::CannotOpen:
      throw ContentError(relative + ": cannot read " + path.string() + ": " + error->Reason);
    case Kind::Folder:
    case Kind::NotRegular:
      throw ContentError(relative + ": not a regular file");
    case Kind::TooLarge:
      throw ContentError(relative + ": larger than " + std::to_string(kMaxFileBytes >> 20) +
                         " MiB, the limit for a content file");
    case Kind::CannotRead:
      break;
  }
  throw ContentError(relative + ": cannot read: " + error->Reason);
}

Value Content::ParseJson(std::string_view text, const std::string& file) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    throw ContentError(file + ": malformed JSON at byte " + std::to_string(e.byte) + ": " +
                       e.what());
  } catch (const nlohmann::json::exception& e) {
    // Numbers too large for a double land here.
    throw ContentError(file + ": malformed JSON: " + e.what());
  }
  return FromJson(j, file, 0);
}

Value Content::ReadJson(const std::string& relative) const {
  return ParseJson(ReadText(relative), relative);
}

// Without physics.json, or without "layers" in it, the list is just "Default" as layer 0. The
// numbers cached by LayerOf are dropped with the old list, since the same name may stand elsewhere
// in the new one.
void Content::LoadLayers() {
  layers_ = {"Default"};
  namedLayers_.clear();
  std::error_code ec;
  if (!std::filesystem::exists(root_ / "physics.json", ec)) return;
  Value v = ReadJson("physics.json");
  const Value* l = v.Find("layers");
  if (!l) return;
  if (!l->IsArray() || l->AsArray().empty() || l->AsArray().size() > 32)
    throw ContentError("physics.json: layers: expected an array of 1 to 32 names");
  layers_.clear();
  for (std::size_t i = 0; i < l->AsArray().size(); ++i) {
    const Value& n = l->AsArray()[i];
    std::string at = "physics.json: layers[" + std::to_string(i) + "]";
    if (!n.IsString() || n.AsString().empty()) throw ContentError(at + ": expected a name");
    if (std::find(layers_.begin(), layers_.end(), n.AsString()) != layers_.end())
      throw ContentError(at + ": layer '" + n.AsString() + "' named twice");
    layers_.push_back(n.AsString());
  }
}

int Content::LayerIndex(std::string_view name) const {
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i] == name) return static_cast<int>(i);
  return -1;
}

int Content::LayerOf(const NamedLayer& layer) const {
  // -2 marks a layer not asked for yet, while -1 is a stored miss. An unknown name is therefore
  // searched and logged once, and later calls return -1 straight away until LoadLayers clears the
  // table.
  constexpr int kNotLookedUp = -2;
  const auto id = static_cast<std::size_t>(layer.Id());
  if (id >= namedLayers_.size()) namedLayers_.resize(id + 1, kNotLookedUp);
  int& number = namedLayers_[id];
  if (number == kNotLookedUp) {
    number = LayerIndex(layer.Name());
    if (number < 0) Log::Error("physics.json: layers: no layer named '", layer.Name(), "'");
  }
  return number;
}

const std::string& Content::LayerName(int index) const {
  static const std::string none;
  return index >= 0 && index < static_cast<int>(layers_.size()) ? layers_[index] : none;
}

std::shared_ptr<const Prototype> Content::CompileTemplate(const Value& root,
                                                          const std::string& name,
                                                          const std::string& file) {
  auto proto = std::make_shared<Prototype>();
  proto->name = name;
  proto->file = file;
  FileCompiler c(*this, *proto, false);
  c.file = file;
  c.AddEntry(root, -1, "");
  c.CompileFields();
  for (const auto& pc : proto->objects[0].components) proto->rootTypes.push_back(pc.type);
  // Looks for a loop of templates that instantiate each other. If A instantiates B and B
  // instantiates A, loading A loads B first; B sees A's slot still empty and passes. Then A is
  // checked, finds B leading to A and fails with the path 'B' -> 'A'.
  std::set<std::string> seen;
  for (const auto& i : proto->instantiates) {
    std::vector<std::string> chain;
    if (!LeadsBackTo(i, name, chain, seen)) continue;
    std::string path;
    for (const auto& n : chain) path += (path.empty() ? "'" : " -> '") + n + "'";
    c.where = i.where;
    c.Fail("instantiates " + path + ", which holds this field: every copy would make more");
  }
  return proto;
}

// Depth-first search over the instantiates lists of loaded templates. On success chain holds the
// names from the start to target, as each failed branch takes its own name off again. seen is kept
// across calls, so a template already searched in vain is not searched twice, and loops that miss
// target end.
bool Content::LeadsBackTo(const InstantiatedTemplate& from, const std::string& target,
                          std::vector<std::string>& chain, std::set<std::string>& seen) const {
  chain.push_back(from.name);
  if (from.name == target) return true;
  if (seen.insert(from.name).second)
    if (auto it = templates_.find(from.name); it != templates_.end())
      for (const auto& next : it->second->instantiates)
        if (LeadsBackTo(next, target, chain, seen)) return true;
  chain.pop_back();
  return false;
}

Template Content::GetTemplate(const std::string& name) {
  auto it = templates_.find(name);
  if (it != templates_.end()) return Template(it->second);
  std::string file = "templates/" + name + ".json";
  if (!IsSafeContentName(name)) throw ContentError(file + ": not a valid template name");
  // Published before compiling, so a template may refer to itself in a field.
  auto slot = std::make_shared<Prototype>();
  templates_[name] = slot;
  loading_.push_back(name);
  try {
    Value v = ReadJson(file);
    // The result is moved into the slot instead of replacing it, since templates compiled
    // meanwhile may already hold the slot.
    auto built = CompileTemplate(v, name, file);
    *slot = std::move(*std::const_pointer_cast<Prototype>(built));
  } catch (...) {
    // Takes the unfinished slot back out, so the next request reads the file again instead of
    // finding an empty prototype.
    templates_.erase(name);
    loading_.pop_back();
    throw;
  }
  loading_.pop_back();
  return Template(slot);
}

Template Content::GetTemplateForInstance(const std::string& name, CompileContext& ctx) {
  // An instance copies the template's objects at once, and a template on loading_ has none yet. If
  // A nests B and B nests A, A is on the stack while B compiles, and the nesting is refused.
  if (std::find(loading_.begin(), loading_.end(), name) != loading_.end())
    ctx.Fail("template '" + name + "' contains itself");
  try {
    return GetTemplate(name);
  } catch (const ContentError& e) {
    ctx.Fail(std::string("template '") + name + "' could not be loaded: " + e.what());
  }
}

std::shared_ptr<const ScenePrototype> Content::CompileScene(const Value& root,
                                                            const std::string& name,
                                                            const std::string& file) {
  auto scene = std::make_shared<ScenePrototype>();
  scene->name = name;
  auto proto = std::make_shared<Prototype>();
  proto->name = name;
  proto->file = file;
  // With true, the first part of a path names one of the scene's root objects. No loop check
  // follows as in CompileTemplate: a scene is no template, so no template can lead back to it, and
  // loops among templates are refused as those load.
  FileCompiler c(*this, *proto, true);
  c.file = file;
  if (!root.IsObject()) c.Fail(std::string("expected an object, got ") + root.KindName());
  for (const auto& [k, v] : root.AsObject())
    if (k != "settings" && k != "objects") c.Fail("unknown key '" + k + "'");
  if (const Value* s = root.Find("settings")) {
    c.where = "settings";
    if (!s->IsObject()) c.Fail(std::string("expected an object, got ") + s->KindName());
    SceneSettings& st = scene->settings;
    for (const auto& [k, v] : s->AsObject()) {
      c.where = "settings." + k;
      if (k == "fogColor")
        st.fogColor = FieldTraits<Color>::Parse(v, c);
      else if (k == "fog")
        st.fog = FieldTraits<bool>::Parse(v, c);
      else if (k == "fogStart")
        st.fogStart = FieldTraits<float>::Parse(v, c);
      else if (k == "fogEnd")
        st.fogEnd = FieldTraits<float>::Parse(v, c);
      else if (k == "ambient")
        st.ambient = FieldTraits<Color>::Parse(v, c);
      else if (k == "lightDirection")
        st.lightDirection = FieldTraits<Vec3>::Parse(v, c);
      else if (k == "lightColor")
        st.lightColor = FieldTraits<Color>::Parse(v, c);
      else if (k == "gravity")
        st.gravity = FieldTraits<Vec3>::Parse(v, c);
      else
        c.Fail("unknown setting");
    }
  }
  if (const Value* objs = root.Find("objects")) {
    c.where = "objects";
    if (!objs->IsArray()) c.Fail(std::string("expected an array, got ") + objs->KindName());
    for (std::size_t i = 0; i < objs->AsArray().size(); ++i)
      c.AddEntry(objs->AsArray()[i], -1, "objects[" + std::to_string(i) + "]");
  }
  // Only now do all the scene's objects exist, so a field may name one that is listed later.
  c.CompileFields();
  scene->objects = proto;
  return scene;
}

std::shared_ptr<const ScenePrototype> Content::GetScene(const std::string& name) {
  auto it = scenes_.find(name);
  if (it != scenes_.end()) return it->second;
  std::string file = "scenes/" + name + ".json";
  if (!IsSafeContentName(name)) throw ContentError(file + ": not a valid scene name");
  auto s = CompileScene(ReadJson(file), name, file);
  scenes_[name] = s;
  return s;
}

bool Content::HasScene(const std::string& name) const {
  if (!IsSafeContentName(name)) return false;
  std::error_code ec;
  return std::filesystem::exists(root_ / "scenes" / (name + ".json"), ec);
}

void Content::LoadAllScenes() {
  std::error_code ec;
  if (!std::filesystem::is_directory(root_, ec))
    throw ContentError("content directory '" + root_.string() + "' is missing (not a folder)");
  std::vector<std::string> names;
  // With ec given, a missing scenes folder makes an empty listing instead of a throw, and ends in
  // the message below.
  for (const auto& e : std::filesystem::directory_iterator(root_ / "scenes", ec))
    if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
  if (names.empty())
    throw ContentError("content directory '" + root_.string() +
                       "' holds no scenes (scenes/*.json): is it the game's content folder?");
  // Directory order is unspecified; sorting makes the load order, and with it the first error
  // reported, the same everywhere.
  std::sort(names.begin(), names.end());
  for (const auto& n : names) GetScene(n);
}

}  // namespace fm
