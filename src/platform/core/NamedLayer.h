#pragma once
// A physics layer that code names (content names its own in fields, checked at load).
#include <string>
#include <string_view>

namespace fm {

// Its number is looked up in a content's layer table once and kept until the table is read
// again (Content::LayerOf), so code on a per-shot path searches no names.
class NamedLayer {
 public:
  explicit NamedLayer(std::string_view name);
  const std::string& Name() const { return name_; }
  int Id() const { return id_; }  // where a content keeps its answer (Content::LayerOf)

 private:
  std::string name_;
  int id_;
};

}  // namespace fm
