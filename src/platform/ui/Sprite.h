#pragma once
// Pictures for UI images, described in content (sprites/NAME.json or inline): a filled box,
// rounded box or circle with an optional outline and an optional glyph drawn on top.
#include <memory>
#include <string>

#include "platform/core/Schema.h"

namespace fm {

enum class SpriteShape { Box, Rounded, Circle };

struct SpriteData {
  std::string Name;  // empty for an inline sprite
  SpriteShape Shape = SpriteShape::Rounded;
  fm::Color Color{1, 1, 1, 1};
  float Radius = 24;  // corner radius of a rounded box, canvas units
  fm::Color OutlineColor{0, 0, 0, 0};
  float OutlineWidth = 0;  // canvas units; 0: none
  std::string Glyph;       // UTF-8 text drawn centred, e.g. "♪"
  fm::Color GlyphColor{1, 1, 1, 1};
  float GlyphScale = 0.6f;  // glyph height as a share of the image's height
};

// A shared, immutable picture; empty draws nothing.
class Sprite {
 public:
  Sprite() = default;
  explicit Sprite(std::shared_ptr<const SpriteData> data) : data_(std::move(data)) {}
  static Sprite Make(SpriteData data) {
    return Sprite(std::make_shared<SpriteData>(std::move(data)));
  }

  bool IsValid() const { return data_ != nullptr; }
  explicit operator bool() const { return IsValid(); }
  const SpriteData* Data() const { return data_.get(); }
  const std::string& Name() const;
  bool operator==(const Sprite& o) const { return data_ == o.data_; }

 private:
  std::shared_ptr<const SpriteData> data_;
};

// A sprite from its JSON description; `file` and `where` only label errors (ContentError).
std::shared_ptr<const SpriteData> ParseSprite(const Value& v, const std::string& name,
                                              const std::string& file);

template <>
struct FieldTraits<Sprite> {
  using Parsed = Sprite;
  static std::string Name() { return "sprite name or {shape, color, ...}"; }
  static Parsed Parse(const Value& v, CompileContext& ctx);
  static Sprite Resolve(const Parsed& p, ApplyContext&) { return p; }
  static Value ToValue(const Sprite& s) { return s ? Value(s.Name()) : Value(); }
};

}  // namespace fm
