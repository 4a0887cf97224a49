/*
 * Starts a gameplay scene on a new engine and lets a test read and press its HUD by object name.
 * Load comes first, because the other helpers work on the scene it leaves behind, and it may be
 * called again to start over.
 */
#include "support/GameSceneFixture.h"

#include "levelflow/AB_Test.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace fm::test {

GameSceneTest::~GameSceneTest() {
  if (engine) engine->SetTrace(nullptr);
}

void GameSceneTest::Load(std::initializer_list<std::pair<const char*, int>> keys,
                         const char* samples, const char* scene) {
  // One engine at a time: the old one goes before the next is made.
  if (engine) engine->SetTrace(nullptr);
  engine.reset();
  EngineOptions options;
  options.seed = seed;
  engine = std::make_unique<Engine>(options, dataDir.empty() ? nullptr : OpenSqliteStore(dataDir));
  // Set before the scene loads, so code reading the store at load sees them. With a data folder,
  // they overwrite values kept from an earlier engine.
  for (const auto& [k, v] : keys) engine->GetStore().SetInt(k, v);
  ServicesOptions so;
  so.Samples = samples;
  so.SampleNames = AB_Test::Samples();
  services = &AddUiAndServices(*engine, so);
  engine->SetTrace(&trace);
  BeforeLoad();
  engine->LoadSceneNow(scene);
  engine->Step();
  ui = UI::ui.Get();
  // A failure here returns from Load only; the test body goes on.
  ASSERT_NE(ui, nullptr);
}

bool GameSceneTest::Shown(const char* name) {
  SceneObject* o = FindObject(name);
  EXPECT_NE(o, nullptr) << name;
  return o && o->ActiveInHierarchy();
}

std::string GameSceneTest::Text(const char* name) {
  SceneObject* o = FindObject(name);
  EXPECT_NE(o, nullptr) << name;
  return o && o->GetComponent<Label>() ? o->GetComponent<Label>()->Text : "?";
}

// Clicks the button directly, without pointer input, and runs no frame afterwards.
void GameSceneTest::Tap(const char* name) {
  SceneObject* o = FindObject(name);
  ASSERT_NE(o, nullptr) << name;
  ASSERT_TRUE(o->ActiveInHierarchy()) << name << " is hidden";
  ASSERT_TRUE(o->GetComponent<Button>()->Click()) << name;
}

}  // namespace fm::test
