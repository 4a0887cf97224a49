/*
 * Turns the content's physics settings into values a physics world is built from, checking them on
 * the way. The JSON is read once and then parsed separately for the broadphase bounds with solver
 * iterations, and for the layer pairs to ignore. Absent keys keep their defaults or give no pairs,
 * while a malformed entry throws a ContentError that says where it is.
 */
#include "platform/physics/PhysicsConfig.h"

#include <filesystem>

#include "platform/core/Content.h"
#include "platform/core/Schema.h"

namespace fm {

PhysicsConfig PhysicsConfig::FromJson(const Value& json) {
  PhysicsConfig config;
  // A missing corner leaves the default in place, so either one can be set alone.
  auto vec = [&](const Value* v, const char* name, Vec3& out) {
    if (!v) return;
    std::string at = std::string("physics.json: bounds.") + name;
    if (!v->IsArray() || v->AsArray().size() != 3) throw ContentError(at + ": expected [x, y, z]");
    for (int i = 0; i < 3; ++i) {
      const Value& n = v->AsArray()[i];
      if (!n.IsNumber()) throw ContentError(at + "[" + std::to_string(i) + "]: expected a number");
      out[i] = static_cast<float>(n.AsNumber());
    }
  };
  if (const Value* b = json.Find("bounds")) {
    if (!b->IsObject()) throw ContentError("physics.json: bounds: expected an object");
    vec(b->Find("min"), "min", config.BoundsMin);
    vec(b->Find("max"), "max", config.BoundsMax);
    // Checked after merging with the defaults: a lone min of [0, 600, 0] fails against the default
    // max y of 576. Negating the whole test also rejects NaN.
    if (!(config.BoundsMin.x < config.BoundsMax.x && config.BoundsMin.y < config.BoundsMax.y &&
          config.BoundsMin.z < config.BoundsMax.z))
      throw ContentError("physics.json: bounds: min must be below max on every axis");
  }
  if (const Value* it = json.Find("solverIterations")) {
    if (!it->IsInt() || it->AsInt() < 1 || it->AsInt() > 100)
      throw ContentError("physics.json: solverIterations: expected an integer from 1 to 100");
    config.SolverIterations = static_cast<int>(it->AsInt());
  }
  return config;
}

Value ReadPhysicsJson(const Content& content) {
  std::error_code ec;
  // With the error code, a failed lookup counts as no file instead of throwing.
  if (!std::filesystem::exists(content.Root() / "physics.json", ec)) return Value(Value::Object{});
  return content.ReadJson("physics.json");
}

std::vector<std::pair<int, int>> IgnoredLayerPairs(const Value& json, const std::string& file,
                                                   const Content& content) {
  std::vector<std::pair<int, int>> out;
  const Value* ignore = json.Find("ignore");
  if (!ignore) return out;
  if (!ignore->IsArray()) throw ContentError(file + ": ignore: expected an array of name pairs");
  for (std::size_t i = 0; i < ignore->AsArray().size(); ++i) {
    const Value& pair = ignore->AsArray()[i];
    std::string at = file + ": ignore[" + std::to_string(i) + "]";
    if (!pair.IsArray() || pair.AsArray().size() != 2)
      throw ContentError(at + ": expected a pair of layer names");
    int idx[2];
    for (int k = 0; k < 2; ++k) {
      const Value& n = pair.AsArray()[k];
      if (!n.IsString())
        throw ContentError(at + "[" + std::to_string(k) + "]: expected a layer name");
      // -2 marks the wildcard, kept apart from the -1 that means an unknown name.
      idx[k] = n.AsString() == "*" ? -2 : content.LayerIndex(n.AsString());
      if (idx[k] == -1)
        throw ContentError(at + "[" + std::to_string(k) + "]: no layer named '" + n.AsString() +
                           "'");
    }
    int count = static_cast<int>(content.LayerNames().size());
    // With three layers, ["*", the layer at 1] gives (0,1), (1,1) and (2,1). Overlapping entries
    // can repeat a pair, which SetLayersCollide ignores once it is set.
    for (int x = 0; x < count; ++x)
      for (int y = 0; y < count; ++y)
        if ((idx[0] == -2 || idx[0] == x) && (idx[1] == -2 || idx[1] == y)) out.emplace_back(x, y);
  }
  return out;
}

}  // namespace fm
