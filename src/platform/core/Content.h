#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Scene.h"
#include "platform/core/Template.h"
#include "platform/core/Value.h"

namespace fm {

class NamedLayer;
struct Prototype;
struct InstantiatedTemplate;

struct ScenePrototype {
  std::string name;
  SceneSettings settings;
  std::shared_ptr<const Prototype> objects;
};

// The content directory: templates and scenes parsed once, validated as they load.
// Every failure throws ContentError naming the file and the field.
class Content {
 public:
  explicit Content(std::filesystem::path root);
  ~Content();
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;
  const std::filesystem::path& Root() const { return root_; }
  void SetRoot(std::filesystem::path root);

  Template GetTemplate(const std::string& name);
  // For a template placed inside another: a template may not contain itself.
  Template GetTemplateForInstance(const std::string& name, class CompileContext& ctx);
  std::shared_ptr<const ScenePrototype> GetScene(const std::string& name);
  // Parses every scene in scenes/ and everything they reach; a missing content dir or one
  // without scenes is an error of its own.
  void LoadAllScenes();
  bool HasScene(const std::string& name) const;

  // A path inside the content dir; rejects anything that could leave it.
  std::filesystem::path Resolve(const std::string& relative) const;
  // Every content file is read here: a regular file inside the content dir, of at most
  // kMaxFileBytes (the largest content file is under 64 KiB).
  std::string ReadText(const std::string& relative) const;
  static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
  Value ReadJson(const std::string& relative) const;

  // Layer names from physics.json (index = layer number).
  int LayerIndex(std::string_view name) const;
  const std::string& LayerName(int index) const;
  const std::vector<std::string>& LayerNames() const { return layers_; }
  // A layer code names, looked up once per read of the table; -1, with one error logged,
  // when the table lacks it.
  int LayerOf(const NamedLayer& layer) const;

  // Parsing from text, for tests and the fuzzer: file names only label messages.
  static Value ParseJson(std::string_view text, const std::string& file);
  std::shared_ptr<const Prototype> CompileTemplate(const Value& root, const std::string& name,
                                                   const std::string& file);
  std::shared_ptr<const ScenePrototype> CompileScene(const Value& root, const std::string& name,
                                                     const std::string& file);

 private:
  void LoadLayers();
  void ReleaseTemplates();
  // Whether instantiating `from` comes back to `target`; `chain` gets the templates on the way.
  bool LeadsBackTo(const InstantiatedTemplate& from, const std::string& target,
                   std::vector<std::string>& chain, std::set<std::string>& seen) const;

  std::filesystem::path root_;
  std::map<std::string, std::shared_ptr<const Prototype>> templates_;
  std::map<std::string, std::shared_ptr<const ScenePrototype>> scenes_;
  std::vector<std::string> loading_;  // templates being parsed, to catch cycles
  std::vector<std::string> layers_;
  mutable std::vector<int> namedLayers_;  // by NamedLayer::Id(), for the table read last
};

// A safe relative name for a template or scene: no "..", no absolute paths, no backslashes.
bool IsSafeContentName(std::string_view name);

}  // namespace fm
