// The trace file: a write that fails is kept, not dropped in silence.
#include "platform/script/TraceWriter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/EngineFixture.h"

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

}  // namespace
}  // namespace fm
