// libFuzzer target: arbitrary bytes as a template or a scene file. Bad content must end in a
// ContentError; anything else (a crash, a sanitizer report, another exception) is a bug.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"

namespace {

fm::Engine& SharedEngine() {
  static fm::Engine* engine = [] {
    fm::Log::SetStderr(false);
    auto* e = new fm::Engine(fm::EngineOptions{});
    e->NewEmptyScene("Fuzz");
    return e;
  }();
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fm::Engine& engine = SharedEngine();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fm::Value v;
  try {
    v = fm::Content::ParseJson(text, "fuzz.json");
  } catch (const fm::ContentError&) {
    return 0;
  }
  try {
    auto t = engine.GetContent().CompileTemplate(v, "fuzz", "templates/fuzz.json");
    fm::Instantiate(fm::Template(t), fm::Vec3(0), fm::kIdentity);
  } catch (const fm::ContentError&) {
  }
  try {
    auto s = engine.GetContent().CompileScene(v, "fuzz", "scenes/fuzz.json");
    engine.GetScene().Build(*s->objects, nullptr);
  } catch (const fm::ContentError&) {
  }
  engine.Step();
  // Keep the scene small between inputs.
  engine.NewEmptyScene("Fuzz");
  return 0;
}
