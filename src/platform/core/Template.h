#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace fm {

struct Prototype;
struct TypeInfo;

// A handle to a template asset: an object tree parsed and validated once.
class Template {
 public:
  Template() = default;
  explicit Template(std::shared_ptr<const Prototype> proto) : proto_(std::move(proto)) {}

  bool IsValid() const { return proto_ != nullptr; }
  explicit operator bool() const { return IsValid(); }
  const std::string& Name() const;
  const Prototype* Proto() const { return proto_.get(); }
  bool operator==(const Template& o) const { return proto_ == o.proto_; }

  // Whether the template's root object carries a component of type T (or implementing T).
  template <class T>
  bool Has() const;

 private:
  // Root component types, for Has().
  const std::vector<const TypeInfo*>& RootTypes() const;
  std::shared_ptr<const Prototype> proto_;
};

}  // namespace fm
