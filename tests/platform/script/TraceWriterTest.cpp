// The trace file: a write that fails is kept, not dropped in silence.
#include "platform/script/TraceWriter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/EngineFixture.h"
#include "support/TraceEvents.h"

namespace fm {
namespace {

TEST(TraceWriter, AFailedOpenWriteOrCloseIsKeptWithItsReason) {
  test::TempContent dir;
  struct Case {
    std::string path;
    bool opens;
    const char* reason;  // nullptr: no failure
  } cases[] = {
      {"/dev/full", true, "No space left on device"},
      {(dir.Root() / "no/such/folder/trace.jsonl").string(), false, "No such file or directory"},
      {(dir.Root() / "trace.jsonl").string(), true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TraceWriter t(c.path);
    EXPECT_EQ(t.Ok(), c.opens) << t.Error();
    t.Write(1, 0.5, "scene", {{"name", "Start"}});
    t.Write(2, 0.5, "scene", {{"name", "Again"}});
    EXPECT_EQ(t.Close(), c.reason == nullptr);
    if (c.reason) {
      EXPECT_NE(t.Error().find(c.reason), std::string::npos) << t.Error();
    } else {
      EXPECT_EQ(t.Error(), "");
      std::ifstream in(c.path);
      std::string first, second;
      std::getline(in, first);
      std::getline(in, second);
      EXPECT_EQ(first, R"({"frame":1,"t":0.5,"ev":"scene","name":"Start"})");
      EXPECT_EQ(second, R"({"frame":2,"t":0.5,"ev":"scene","name":"Again"})");
    }
  }
}

// What the tests read back: the events by their fields, whatever the key order or the
// number format the writer chose.
TEST(TraceWriter, EventsReadBackByTheirFields) {
  TraceWriter t;
  t.Write(1, 0.5, "shake", {{"magnitude", 4.0f}, {"fadeIn", 0.1f}});
  t.Write(2, 0.75, "ad", {{"kind", "interstitial"}, {"delay", -1.0}, {"force", false}});
  t.Write(2, 0.75, "store", {{"key", "level"}, {"value", 4}});
  t.Write(3, 1, "probe",
          {{"name", "Runner"}, {"fields", Value::Object{{"X", 2.5}, {"Goal", "Flag"}}}});
  struct Case {
    const char* ev;
    Value::Object fields;
    int count;
  } cases[] = {
      {"shake", {}, 1},
      {"shake", {{"magnitude", 4}, {"fadeIn", 0.1f}}, 1},  // 4 matches 4.0, 0.1f its decimal
      {"shake", {{"magnitude", 4.5}}, 0},
      {"ad", {{"delay", -1}, {"force", false}, {"kind", "interstitial"}}, 1},
      {"ad", {{"force", 0}}, 0},        // a number is no boolean
      {"ad", {{"shown", false}}, 0},    // a field the event lacks
      {"store", {{"value", "4"}}, 0},   // nor a string a number
      {"store", {{"ev", "store"}}, 1},  // ev is a field like the others
      {"scene", {}, 0},
      {"probe", {{"fields", Value::Object{{"X", 2.5}}}}, 1},  // an object by the keys asked
      {"probe", {{"fields", Value::Object{{"X", 2.5}, {"Y", 0}}}}, 0},
      {"probe", {{"fields", Value::Object{{"Goal", "Pole"}}}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToJsonText(Value(c.fields)));
    EXPECT_EQ(test::CountEvents(t.Text(), c.ev, c.fields), c.count) << c.ev;
  }
  EXPECT_EQ(test::TraceLines(t.Text()), 4u);
  EXPECT_EQ(test::CountEvents(t.Text(), "store", {}, 2), 1);  // from the third event on
  EXPECT_EQ(test::CountEvents(t.Text(), "shake", {}, 1), 0);
}

}  // namespace
}  // namespace fm
