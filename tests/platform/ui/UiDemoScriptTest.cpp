// The UI demo scene driven headless by the end-to-end script: taps, scripted rewarded
// outcomes, an animation event, the carousel scrub, HUD and service trace events.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/ScriptRunner.h"
#include "platform/services/Services.h"
#include "platform/ui/UiTestSupport.h"

namespace fm::test {
namespace {

TEST(UiDemoScript, RunsHeadlessWithTapsAndRewardedOutcomes) {
  LogRecorder log;
  Engine engine;
  TraceRecorder trace;
  // Set before the scene loads, so that events sent during loading are recorded as well.
  engine.SetTrace(&trace);
  AddUiAndServices(engine);
  engine.LoadSceneNow("UiDemo");
  ScriptedTouchSource touches;
  ScriptRunner runner(engine, touches);
  std::string file = std::string(FM_TEST_FIXTURES) + "/../e2e/ui_demo.json";
  runner.Load(engine.GetContent().ParseJson(
                  [&] {
                    std::ifstream in(file);
                    return std::string(std::istreambuf_iterator<char>(in), {});
                  }(),
                  file),
              file);
  ASSERT_EQ(runner.Run(), 0) << (log.Lines().empty() ? "" : log.Lines().back());
  // The recorder is declared after the engine and so is destroyed before it. Detaching it here
  // keeps the engine from holding a dangling pointer while it shuts down.
  engine.SetTrace(nullptr);

  // Collects the fields of one kind of event in the order they were sent, so each comparison below
  // checks the number, order and content of the events together.
  auto fields = [&](const char* ev) {
    std::vector<Value::Object> out;
    for (auto& e : trace.Of(ev)) out.push_back(e.Fields);
    return out;
  };
  // One interstitial request, one refused reward and one granted reward. They match the HUD
  // counters further down, where Interstitials, Skipped and Rewards are 1 each; the interstitial
  // counts although it was not shown.
  EXPECT_EQ(fields("ad"),
            (std::vector<Value::Object>{
                {{"kind", "interstitial"}, {"delay", -1.0f}, {"force", false}, {"shown", false}},
                {{"kind", "rewarded"}, {"ok", false}},
                {{"kind", "rewarded"}, {"ok", true}}}));
  EXPECT_EQ(fields("report"),
            (std::vector<Value::Object>{{{"kind", "level_started"}, {"level", 1}},
                                        {{"kind", "level_finished"}, {"won", true}, {"score", 0}},
                                        {{"kind", "level_started"}, {"level", 2}}}));
  EXPECT_EQ(fields("ui"),
            (std::vector<Value::Object>{{{"object", "RewardToast"}, {"active", true}},
                                        {{"object", "FlyoverDone"}, {"active", true}},
                                        {{"object", "RewardToast"}, {"active", false}}}));
  EXPECT_EQ(fields("haptic"), (std::vector<Value::Object>{{{"pattern", "light"}}}));
  EXPECT_EQ(trace.Of("shake").size(), 1u);

  // A later probe of the same object replaces the earlier one, so the map holds the last state of
  // each. The very first probe is therefore checked from the trace itself.
  std::map<std::string, Value::Object> probes;
  for (auto& e : trace.Of("probe"))
    probes[e.Fields["name"].AsString()] =
        e.Fields["fields"].IsObject() ? e.Fields["fields"].AsObject() : Value::Object{};
  EXPECT_EQ(trace.Of("probe")[0].Fields["active"], Value(false));
  // Indexing creates an empty entry when the script never probed the object, so a missing probe
  // shows up as failed comparisons below.
  auto& hud = probes["HUD"];
  EXPECT_EQ(hud["UiDemo.Interstitials"], Value(1));
  EXPECT_EQ(hud["UiDemo.Rewards"], Value(1));
  EXPECT_EQ(hud["UiDemo.Skipped"], Value(1));
  EXPECT_EQ(hud["UiDemo.Money"], Value(500));
  EXPECT_EQ(hud["UiDemo.Arrivals"], Value(1));
  EXPECT_EQ(hud["UiDemo.LastLane"], Value(2));
  EXPECT_EQ(hud["UiDemo.Level"], Value(2));
  EXPECT_EQ(probes["ShopArea"]["CarouselDemo.Focus"], Value(2));
  EXPECT_EQ(probes["Card3"]["RectTransform.Scale"], Value(Value::Array{1.0f, 1.0f}));

  // The focused card is drawn in front of the other two.
  SceneObject* card3 = FindObject("Card3");
  // Siblings are drawn in index order, so the last of three, index 2, ends up on top.
  EXPECT_EQ(card3->GetTransform().SiblingIndex(), 2);
}

}  // namespace
}  // namespace fm::test
