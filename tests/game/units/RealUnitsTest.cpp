// The game's own unit, projectile, boss and effect templates, which the battle tests meet
// only through their stand-ins in tests/fixtures/battle: each stand-in has a real template
// of the same name and kind, and the real one plays in a battle without an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/core/Content.h"
#include "platform/ui/Label.h"
#include "support/BattleFixture.h"
#include "units/IDamageble.h"

namespace fm {
namespace {

namespace fs = std::filesystem;

Value ReadJson(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return Content::ParseJson(text.str(), file.string());
}

// The component types of an object tree (its child templates not followed).
void TypesOf(const Value& o, std::set<std::string>& out) {
  if (const Value* cs = o.Find("components"))
    for (const Value& c : cs->AsArray()) out.insert(c.Find("type")->AsString());
  if (const Value* ch = o.Find("children"))
    for (const Value& c : ch->AsArray()) TypesOf(c, out);
}

// Every template the fixture holds, as "units/PlayerGunner".
std::vector<std::string> FixtureTemplates() {
  std::vector<std::string> names;
  const fs::path root = fs::path(test::kBattleContent) / "templates";
  for (const auto& f : fs::recursive_directory_iterator(root))
    if (f.is_regular_file() && f.path().extension() == ".json")
      names.push_back(fs::relative(f.path(), root).replace_extension().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RealUnitsTest, EveryStandInHasARealTemplateWithItsComponents) {
  const auto names = FixtureTemplates();
  ASSERT_GE(names.size(), 20u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path real = DefaultContentDir() / "templates" / (name + ".json");
    ASSERT_TRUE(fs::exists(real));
    std::set<std::string> standIn, game;
    TypesOf(ReadJson(fs::path(test::kBattleContent) / "templates" / (name + ".json")), standIn);
    TypesOf(ReadJson(real), game);
    for (const std::string& type : standIn) EXPECT_TRUE(game.count(type)) << type;
  }
}

TEST(RealUnitsTest, TheRealTemplatesPlayAndDieWithoutAnError) {
  test::Battle b(test::BattleOptions{.ContentDir = DefaultContentDir()});
  float x = -40;
  for (const std::string& name : FixtureTemplates()) {
    SCOPED_TRACE(name);
    const Vec3 at(x += 4, name.starts_with("projectiles/") ? 3.0f : 0.0f, 40);
    SceneObject& o = name.starts_with("units/")
                         ? b.Spawn(name, at, name.find("Enemy") != std::string::npos)
                         : b.Make(name, at);
    b.Steps(10);
    if (name.starts_with("units/") || name.starts_with("bosses/")) {
      // A boss shows zero on its first fatal hit and dies on the next.
      Ref<Label> hp(name.starts_with("bosses/") ? o.GetComponentInChildren<Label>() : nullptr);
      for (int i = 0; i < 3 && o.GetComponent<IDamageble>(); ++i)
        o.GetComponent<IDamageble>()->Damage(1000000, 3);
      EXPECT_EQ(o.GetComponent<IDamageble>(), nullptr) << "it did not die";
      if (name.starts_with("bosses/")) {
        ASSERT_TRUE(hp) << "no health label";
        EXPECT_EQ(hp->Text, "0");
        EXPECT_FALSE(hp->Owner().ActiveInHierarchy()) << "the label outlives the boss";
      }
    }
    b.Steps(30);
    EXPECT_EQ(b.Errors(), 0) << (b.log.Lines().empty() ? "" : b.log.Lines().back());
  }
}

}  // namespace
}  // namespace fm
