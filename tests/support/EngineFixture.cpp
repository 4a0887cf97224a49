/*
 * Supplies the parts other fixtures are built from: a log recorder hooked into the global log, a
 * temporary content folder that removes itself, and the wiring of UI and services into an engine.
 * The error helpers turn a thrown content error into text, so a test can compare messages without
 * its own try block.
 */
#include "support/EngineFixture.h"

#include <fstream>
#include <random>

#include "platform/anim/AnimationSystem.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/input/Touch.h"
#include "platform/ui/UiSystem.h"

namespace fm::test {

LogRecorder::LogRecorder() {
  Log::SetStderr(false);
  // The sink captures this recorder's address, so it has to be removed before the recorder goes;
  // the destructor does that.
  id_ = Log::AddSink([this](LogLevel level, std::string_view text) {
    entries_.emplace_back(level, std::string(text));
    lines_.emplace_back(text);
  });
}

LogRecorder::~LogRecorder() {
  Log::RemoveSink(id_);
  Log::SetStderr(true);
}

Services& AddUiAndServices(Engine& engine, const ServicesOptions& options) {
  if (!AnimationSystem::Of(engine)) engine.AddSystem<AnimationSystem>();
  UiSystem* ui = UiSystem::Of(engine);
  // Services takes the UI system by pointer, so one must exist by now. Services itself is added on
  // every call, without a check for an earlier one.
  if (!ui) ui = &engine.AddSystem<UiSystem>(engine);
  auto& services = engine.AddSystem<Services>(engine, ui, options);
  if (auto* input = engine.GetSystem<InputSystem>()) {
    ui->ConnectInput(*input);
    services.ConnectInput(*input);
  }
  return services;
}

// Parts may occur in any order, as plain substrings. With no parts, every line of the level
// counts.
int LogRecorder::Count(LogLevel level, std::initializer_list<std::string_view> parts) const {
  int n = 0;
  for (const auto& [l, text] : entries_) {
    if (l != level) continue;
    bool all = true;
    for (auto p : parts) all = all && text.find(p) != std::string::npos;
    n += all;
  }
  return n;
}

Template CompileTemplateText(Engine& engine, const std::string& json) {
  return Template(engine.GetContent().CompileTemplate(Content::ParseJson(json, "templates/t.json"),
                                                      "t", "templates/t.json"));
}

std::string TemplateErrorOf(Engine& engine, const std::string& json) {
  try {
    CompileTemplateText(engine, json);
  } catch (const ContentError& e) {
    // Only content errors become text; another kind of exception passes through to the test.
    return e.what();
  }
  return "";
}

int LayerNumber(std::string_view name) {
  return Engine::Current().GetContent().LayerIndex(name);
}

EngineTest::EngineTest() : engine(EngineOptions{}) {
  engine.NewEmptyScene("Test");
}

TempContent::TempContent() {
  std::random_device rd;
  // Two random numbers in the name make it unlikely that tests running at the same time share a
  // folder.
  root_ = std::filesystem::temp_directory_path() /
          ("fm-content-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(root_ / "templates");
  std::filesystem::create_directories(root_ / "scenes");
}

TempContent::~TempContent() {
  std::error_code ec;
  // The error_code overload reports a failed removal without throwing, since an exception leaving
  // a destructor would end the program.
  std::filesystem::remove_all(root_, ec);
}

void TempContent::Write(const std::string& relative, const std::string& text) {
  auto p = root_ / relative;
  std::filesystem::create_directories(p.parent_path());
  // Binary mode keeps line endings as given, and the temporary stream closes at the end of the
  // statement, before anyone reads the file.
  std::ofstream(p, std::ios::binary) << text;
}

std::string ContentDirTest::ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ContentError& e) {
    return e.what();
  }
  return "";
}

}  // namespace fm::test
