/*
 * Turns JSON sprite descriptions into shared SpriteData and lets component fields name them.
 * FieldTraits<Sprite>::Parse accepts null, an inline object or a name; a name becomes
 * sprites/NAME.json and is looked up in a process-wide cache before ParseSprite reads the file.
 * ParseSprite starts from the SpriteData defaults and overwrites the keys it finds, with
 * SpriteReader carrying the file and key that errors mention.
 */
#include "platform/ui/Sprite.h"

#include <filesystem>
#include <map>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace fm {

const std::string& Sprite::Name() const {
  // Static, because a reference is returned and an empty sprite has no data to refer to.
  static const std::string empty;
  return data_ ? data_->Name : empty;
}

namespace {

// Reads values of a sprite description, failing with the file and key.
class SpriteReader : public CompileContext {
 public:
  explicit SpriteReader(const std::string& f) { file = f; }
  ObjectSlot ResolvePath(const std::string&) override { Fail("sprites cannot refer to objects"); }
  void RequireComponent(const ObjectSlot&, const std::function<bool(const Component&)>&,
                        const std::string&) override {}
  Template LoadTemplate(const std::string&) override { Fail("sprites cannot name templates"); }
  std::string ContentFile() const override { return file; }
};

// Parsed sprite files by path and modification time.
std::map<std::string, std::shared_ptr<const SpriteData>>& Cache() {
  static std::map<std::string, std::shared_ptr<const SpriteData>> c;
  return c;
}

}  // namespace

std::shared_ptr<const SpriteData> ParseSprite(const Value& v, const std::string& name,
                                              const std::string& file) {
  SpriteReader r(file);
  if (!v.IsObject()) r.Fail(std::string("a sprite is an object, got ") + v.KindName());
  auto d = std::make_shared<SpriteData>();
  d->Name = name;
  for (const auto& [k, x] : v.AsObject()) {
    // Set before the value is parsed, so that a failure names this key.
    r.where = k;
    if (k == "shape") {
      std::string s = FieldTraits<std::string>::Parse(x, r);
      if (s == "box")
        d->Shape = SpriteShape::Box;
      else if (s == "rounded")
        d->Shape = SpriteShape::Rounded;
      else if (s == "circle")
        d->Shape = SpriteShape::Circle;
      else
        r.Fail("shape must be \"box\", \"rounded\" or \"circle\", got \"" + s + "\"");
    } else if (k == "color") {
      d->Color = FieldTraits<Color>::Parse(x, r);
    } else if (k == "radius") {
      d->Radius = FieldTraits<float>::Parse(x, r);
    } else if (k == "outlineColor") {
      d->OutlineColor = FieldTraits<Color>::Parse(x, r);
    } else if (k == "outlineWidth") {
      d->OutlineWidth = FieldTraits<float>::Parse(x, r);
    } else if (k == "glyph") {
      d->Glyph = FieldTraits<std::string>::Parse(x, r);
    } else if (k == "glyphColor") {
      d->GlyphColor = FieldTraits<Color>::Parse(x, r);
    } else if (k == "glyphScale") {
      d->GlyphScale = FieldTraits<float>::Parse(x, r);
    } else {
      r.Fail("unknown key");
    }
    // Tested after every key while `where` still names it. The defaults are not negative, so the
    // key just read is the one at fault.
    if (d->Radius < 0 || d->OutlineWidth < 0 || d->GlyphScale < 0) r.Fail("must not be negative");
  }
  return d;
}

FieldTraits<Sprite>::Parsed FieldTraits<Sprite>::Parse(const Value& v, CompileContext& ctx) {
  if (v.IsNull()) return Sprite();
  if (v.IsObject()) {
    try {
      // Inline sprites have no name and skip the cache, so two equal descriptions still compare
      // unequal: operator== compares the data pointers.
      return Sprite(ParseSprite(v, "", ctx.file));
    } catch (const ContentError& e) {
      ctx.Fail(std::string("inline sprite: ") + e.what());
    }
  }
  if (!v.IsString()) ctx.Fail(std::string("expected a sprite name or object, got ") + v.KindName());
  const std::string& name = v.AsString();
  Engine* engine = Engine::CurrentOrNull();
  // An engine is needed only when the context brings no content of its own.
  if (!ctx.content && !engine) ctx.Fail("sprite '" + name + "': no engine to read content with");
  std::string rel = "sprites/" + name + ".json";
  try {
    Content& content = ctx.content ? *ctx.content : engine->GetContent();
    auto path = content.Resolve(rel);
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(path, ec);
    // The modification time is part of the key, so an edited file misses the cache and is parsed
    // again. Sprites made earlier keep the data they hold. A time that cannot be read counts as 0.
    std::string key =
        path.string() + "@" + std::to_string(ec ? 0 : stamp.time_since_epoch().count());
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return Sprite(it->second);
    auto data = ParseSprite(content.ReadJson(rel), name, rel);
    // Reached only when parsing succeeded, so a broken file is read again at the next attempt.
    cache[key] = data;
    return Sprite(data);
  } catch (const ContentError& e) {
    ctx.Fail("sprite '" + name + "' could not be loaded: " + e.what());
  }
}

}  // namespace fm
