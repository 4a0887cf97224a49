#pragma once
// The parsed form of templates and scenes (engine internal).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Schema.h"

namespace fm {

struct ProtoComponent {
  const TypeInfo* type = nullptr;
  // A compiled field and the base that its object slots are relative to.
  std::vector<std::pair<std::shared_ptr<const FieldApplier>, int>> fields;
};

struct ProtoObject {
  std::string name;
  bool active = true;
  int layer = 0;
  std::string tag = "Untagged";
  Vec3 position{0, 0, 0};
  Quat rotation = kIdentity;
  Vec3 scale{1, 1, 1};
  int parent = -1;  // index into Prototype::objects, always smaller than this object's
  std::vector<ProtoComponent> components;
};

// A template a component of the prototype instantiates by itself, and the field naming it.
struct InstantiatedTemplate {
  std::string name;
  std::string where;
};

struct Prototype {
  std::string name;  // template name, e.g. "units/Tank"
  std::string file;  // relative to the content dir
  std::vector<ProtoObject> objects;
  std::vector<const TypeInfo*> rootTypes;
  std::vector<InstantiatedTemplate> instantiates;
};

}  // namespace fm
