// What content may ask of the game's components: integers within ranges their arithmetic
// survives, no template that makes copies of itself, and no more objects than a scene holds.
#include <gtest/gtest.h>

#include "support/EngineFixture.h"

namespace fm {
namespace {

using ContentLimitsTest = test::ContentDirTest;

// Each row gives a component's integer field and its inclusive range. Both ends must load without
// an error, and values outside must be refused with a message that tells the content's writer
// where the mistake is and what is allowed.
TEST_F(ContentLimitsTest, ContentIntegersStayWhereTheirArithmeticIsSafe) {
  struct Case {
    const char* type;
    const char* field;
    int64_t lo, hi;
  } cases[] = {
      {"GateMilitary", "Number", -1000, 1000},
      {"GateMilitary", "RandomNumber", -1000, 1000},
      {"Repeater", "Count", 0, 10000},
      {"Repeater", "Columns", 1, 10000},
      {"Repeater", "Spawned", 0, 1000000000},
      {"Spawner", "MaxSpawns", 0, 1000000000},
      {"Spawner", "Spawned", 0, 1000000000},
      {"Pulse", "Beats", 0, 1000000000},
      {"UiDemo", "Money", 0, 1000000000},
      {"UiDemo", "Level", 0, 1000000000},
      {"Soldier", "Health", 0, 1000000},
      {"EnemySoldier", "Health", 0, 1000000},
      {"Tank", "Health", 0, 1000000},
      {"Car", "Health", 0, 1000000},
      {"Helicopter", "Health", 0, 1000000},
      {"Boss", "HP", 0, 1000000},
      {"Boss2", "HP", 0, 1000000},
      {"Bullet", "Damage", 0, 1000000},
      {"RPGrocket", "Damage", 0, 1000000},
      {"Grenade", "Damage", 0, 1000000},
      {"Missile", "Damage", 0, 1000000},
      {"Bomb", "Damage", 0, 1000000},
      {"AirBomb", "Damage", 0, 1000000},
      {"PlayerMilitary", "GrenadeDamage", 0, 1000000},
      {"CapsuleCollider", "Direction", 0, 2},
  };
  // Builds a template with one component and one field, such as a Tank with Health 1000001, and
  // returns the load error, or an empty string if it loads.
  auto error = [&](const Case& c, int64_t v) {
    return test::TemplateErrorOf(engine, std::string(R"({"components": [{"type": ")") + c.type +
                                             R"(", ")" + c.field + "\": " + std::to_string(v) +
                                             "}]}");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.field);
    EXPECT_EQ(error(c, c.lo), "");
    EXPECT_EQ(error(c, c.hi), "");
    const std::string range = "from " + std::to_string(c.lo) + " to " + std::to_string(c.hi);
    // For Tank.Health these are -1, 1000001 and the two ends of a 32-bit integer. The last two fit
    // the field's type, so only the range check can refuse them. The sums are done in 64 bits and
    // cannot overflow.
    for (int64_t bad : {c.lo - 1, c.hi + 1, int64_t{-2147483648}, int64_t{2147483647}}) {
      // Lets a row have a range that reaches a 32-bit end, where that value would be valid. The
      // ranges listed now all stop short of both ends.
      if (bad >= c.lo && bad <= c.hi) continue;
      std::string msg = error(c, bad);
      // For Tank.Health the message must hold the file, "(Tank).Health" and "from 0 to 1000000".
      for (const std::string& m :
           {std::string("templates/t.json"), "(" + std::string(c.type) + ")." + c.field, range})
        EXPECT_NE(msg.find(m), std::string::npos) << bad << ": " << msg;
    }
  }
}

// A cycle must be refused when the template is loaded, before anything is instantiated. The cases
// close the loop through a component's own field, a child object, a child template and a field
// override, since a check of only one of these would miss the others.
TEST_F(ContentLimitsTest, NoTemplateInstantiatesItselfThroughItsComponents) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> templates;
    // The template asked for first. It decides how the error reads: the same loop of a and b is
    // reported as 'b' -> 'a' when loaded from a, and as 'a' -> 'b' when loaded from b.
    const char* load;
    std::vector<std::string> mustMention;
  } cases[] = {
      {"a repeater of its own template",
       {{"self", R"({"components": [{"type": "Repeater", "Prefab": "self", "Count": 2}]})"}},
       "self",
       {"templates/self.json", "components[0] (Repeater).Prefab", "instantiates 'self'"}},
      {"a spawner of its own template",
       {{"self", R"({"components": [{"type": "Spawner", "Prefab": "self"}]})"}},
       "self",
       {"templates/self.json", "components[0] (Spawner).Prefab", "instantiates 'self'"}},
      {"two templates that repeat each other, loaded from the first",
       {{"a", R"({"components": [{"type": "Repeater", "Prefab": "b"}]})"},
        {"b", R"({"children": [{"components": [{"type": "Spawner", "Prefab": "a"}]}]})"}},
       "a",
       {"templates/a.json", "(Repeater).Prefab", "'b' -> 'a'"}},
      {"two templates that repeat each other, loaded from the second",
       {{"a", R"({"components": [{"type": "Repeater", "Prefab": "b"}]})"},
        {"b", R"({"children": [{"components": [{"type": "Spawner", "Prefab": "a"}]}]})"}},
       "b",
       {"templates/b.json", "children[0].components[0] (Spawner).Prefab", "'a' -> 'b'"}},
      {"a child instance that repeats its holder",
       {{"outer", R"({"children": [{"template": "inner"}]})"},
        {"inner", R"({"components": [{"type": "Repeater", "Prefab": "outer"}]})"}},
       "outer",
       {"templates/outer.json", "children[0].template", "templates/inner.json", "(Repeater).Prefab",
        "instantiates 'outer'"}},
      {"an override that repeats the holder",
       {{"outer",
         R"({"children": [{"template": "inner", "fields": {"Repeater.Prefab": "outer"}}]})"},
        {"inner", R"({"components": [{"type": "Repeater"}]})"}},
       "outer",
       {"templates/outer.json", "children[0].fields.Repeater.Prefab", "instantiates 'outer'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, text] : c.templates) files.Write("templates/" + name + ".json", text);
    // Comes after the writes because names such as self and inner return in later cases with
    // different text.
    Use();
    std::string msg = ErrorOf([&] { engine.GetContent().GetTemplate(c.load); });
    // A load that wrongly succeeds leaves msg empty, so each expected piece then fails.
    for (const auto& m : c.mustMention) EXPECT_NE(msg.find(m), std::string::npos) << msg;
  }
  // Repeating another template that does not lead back is what repeaters are for.
  files.Write("templates/dot.json", "{}");
  files.Write("templates/row.json", R"({"components": [{"type": "Repeater", "Prefab": "dot"}]})");
  // Two levels of repeating, field to row to dot, end at a template that repeats nothing. This
  // guards against a check that takes depth for a cycle.
  files.Write("templates/field.json", R"({"components": [{"type": "Repeater", "Prefab": "row"}]})");
  Use();
  EXPECT_EQ(ErrorOf([&] { engine.GetContent().GetTemplate("field"); }), "");
}

// Each template here is valid by itself and no loop exists, so loading cannot refuse them; only
// the running total of objects can stop the growth.
TEST_F(ContentLimitsTest, RepeatersInBulkStopAtTheScenesObjectLimit) {
  // 200 rows of 1000: twice what a scene may hold.
  files.Write("templates/dot.json", "{}");
  files.Write("templates/row.json",
              R"({"components": [{"type": "Repeater", "Prefab": "dot", "Count": 1000}]})");
  // Both counts, 200 and 1000, lie within the 0 to 10000 that Repeater.Count allows. Only their
  // product is too large.
  files.Write("scenes/Main.json", R"({"objects": [{"name": "Field", "components": [
      {"type": "Repeater", "Prefab": "row", "Count": 200}]}]})");
  Use();
  engine.LoadSceneNow("Main");
  // The rows must exist before their own repeaters can start, so the scene is given a few frames
  // to fill up.
  Steps(3);
  // Exact on purpose: the scene fills to its limit and goes no further. Field and the rows count
  // too, so there are fewer than 100000 dots.
  EXPECT_EQ(engine.GetScene().ObjectCount(), 100000u);
  // At least one error is enough, as the number of repeaters that meet the limit is not what is
  // tested. It must name the template that could not be made and the limit.
  EXPECT_GT(log.Count(LogLevel::Error, {"Repeater.OnStart", "templates/dot.json", "100000"}), 0);
}

}  // namespace
}  // namespace fm
