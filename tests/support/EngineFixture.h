#pragma once
// A headless engine for tests: memory store, quiet stderr, every log line recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/TraceWriter.h"
#include "platform/services/Services.h"

namespace fm::test {

class LogRecorder {
 public:
  LogRecorder();
  ~LogRecorder();
  const std::vector<std::string>& Lines() const { return lines_; }
  // Lines of that level containing every given part.
  int Count(LogLevel level, std::initializer_list<std::string_view> parts) const;
  // Lines of that level that are exactly `text`.
  int Exactly(LogLevel level, std::string_view text) const {
    int n = 0;
    for (const auto& [l, t] : entries_) n += l == level && t == text;
    return n;
  }
  void Clear() {
    lines_.clear();
    entries_.clear();
  }

 private:
  int id_;
  std::vector<std::pair<LogLevel, std::string>> entries_;
  std::vector<std::string> lines_;
};

// A layer's number by name in the current engine's content (-1 when it has none).
int LayerNumber(std::string_view name);

// A template compiled from JSON text (file "templates/t.json"), and the content error such
// text gives ("" when it loads).
Template CompileTemplateText(Engine& engine, const std::string& json);
std::string TemplateErrorOf(Engine& engine, const std::string& json);

// Animation, UI and the service stand-ins in the order the game adds them (a UI system the
// test added already is kept), wired to the engine's input system when it has one.
Services& AddUiAndServices(Engine& engine, const ServicesOptions& options = {});

class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Step();
  }

  LogRecorder log;
  Engine engine;
};

// A content directory in a fresh temporary folder, written file by file.
class TempContent {
 public:
  TempContent();
  ~TempContent();
  void Write(const std::string& relative, const std::string& text);
  const std::filesystem::path& Root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// An engine reading its content from a fresh temporary folder.
class ContentDirTest : public EngineTest {
 protected:
  ContentDirTest() { Use(); }
  // Reads the folder afresh: what was compiled from it before is forgotten.
  void Use() { engine.GetContent().SetRoot(files.Root()); }
  // The content error f throws, or "" when it throws none.
  static std::string ErrorOf(const std::function<void()>& f);
  TempContent files;
};

}  // namespace fm::test
