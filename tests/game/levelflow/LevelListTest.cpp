// The real level list: every level builds a playable track in the gameplay scene, both scene
// variants share the list, difficulty and dressing change along it; and how a level's
// dressing lays its colours over the scene's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "army/BotMilitary.h"
#include "army/GateMilitary.h"
#include "army/PlayerMilitary.h"
#include "levelflow/Finish.h"
#include "levelflow/LevelDressing.h"
#include "levelflow/Levels.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/ModelImage.h"
#include "projectiles/Bomb.h"
#include "support/GameSceneFixture.h"
#include "units/Boss.h"
#include "units/Boss2.h"

namespace fm {
namespace {

template <class T>
std::vector<T*> All() {
  std::vector<T*> found;
  Engine::Current().GetScene().ForEachObject([&](SceneObject& o) {
    if (!o.ActiveInHierarchy()) return;
    for (T* c : o.GetComponents<T>()) found.push_back(c);
  });
  return found;
}

std::vector<std::string> Names(const std::vector<Template>& list) {
  std::vector<std::string> names;
  for (const Template& t : list) names.push_back(t.Name());
  return names;
}

// What one built level holds, as the checks below read it.
struct Built {
  std::string name;
  bool bossTemplate = false;
  int bosses = 0, boss2s = 0, bossHP = 0;
  int rows = 0, mines = 0, pickups = 0;
  float lastGateZ = 0, finishZ = 0;
  int rivalOffer = 0;  // infantry the rival's gates offer, vehicles counting one
  std::set<int> playerKinds, rivalKinds;
  Color ground, fog;
};

class LevelListTest : public test::GameSceneTest {
 protected:
  Built Build(int level) {
    Load({{"level", level}});
    Built b;
    Levels* levels = Levels::_levels.Get();
    EXPECT_EQ(levels->LevelNumber, level);
    b.name = levels->Lvls[level - 1].Name();
    b.bossTemplate = levels->Lvls[level - 1].Has<BossLevel>();
    for (Boss* boss : All<Boss>()) b.bossHP = boss->HP, ++b.bosses;
    for (Boss2* boss : All<Boss2>()) b.bossHP = boss->HP, ++b.boss2s;
    // Gate rows by z: each must hold a player gate either side of the player's line and a
    // rival gate on each of the rival's two lines, each closing its partner of the row.
    std::map<float, std::vector<GateMilitary*>> rows;
    for (GateMilitary* g : All<GateMilitary>()) rows[g->GetTransform().Position().z].push_back(g);
    for (auto& [z, gates] : rows) {
      SCOPED_TRACE(b.name + " row at z " + std::to_string(z));
      std::set<float> xs;
      for (GateMilitary* g : gates) {
        const float x = g->GetTransform().Position().x;
        xs.insert(x);
        EXPECT_NE(g->Kind(), 0);
        EXPECT_EQ(g->IsEnemy, x < -4) << "a gate on one army's track wears the other's look";
        (x < -4 ? b.rivalKinds : b.playerKinds).insert(g->Kind());
        EXPECT_TRUE(g->nearestGate);
        if (!g->nearestGate) continue;
        EXPECT_FLOAT_EQ(g->nearestGate->GetTransform().Position().z, z);
        EXPECT_EQ(g->nearestGate->GetTransform().Position().x < -4, x < -4);
        if (x < -4) b.rivalOffer += g->Kind() <= 2 ? g->Number : 1;
      }
      EXPECT_EQ(xs, (std::set<float>{BotMilitary::kFarLane, BotMilitary::kNearLane, -1.4f, 1.4f}));
      b.lastGateZ = std::max(b.lastGateZ, z);
    }
    b.rows = static_cast<int>(rows.size());
    b.mines = static_cast<int>(All<Bomb>().size());
    Engine::Current().GetScene().ForEachObject([&](SceneObject& o) {
      const std::string& n = o.Name();
      if (n.rfind("MoneyPickup_", 0) == 0 || n.rfind("GrenadePickup_", 0) == 0 ||
          n.rfind("AirStrikePickup_", 0) == 0)
        ++b.pickups;
    });
    Finish* finish = FindFirst<Finish>();
    EXPECT_NE(finish, nullptr) << b.name;
    if (finish) b.finishZ = finish->GetTransform().Position().z;
    EXPECT_NE(FindFirst<LevelDressing>(), nullptr) << b.name;
    b.ground = FindObject(LevelDressing::kGround)->GetComponent<MeshRenderer>()->Color;
    b.fog = engine->GetScene().Settings().fogColor;
    EXPECT_EQ(log.Count(LogLevel::Error, {}), 0) << b.name << ": " << log.Lines().back();
    return b;
  }
};

TEST_F(LevelListTest, EveryLevelBuildsGatesMinesPickupsAndAFinishBeyondThem) {
  Load();
  const std::vector<std::string> list = Names(Levels::_levels->Lvls);
  ASSERT_GE(list.size(), 12u);
  std::vector<Built> built;
  for (int level = 1; level <= static_cast<int>(list.size()); ++level) {
    SCOPED_TRACE(level);
    built.push_back(Build(level));
    const Built& b = built.back();
    EXPECT_EQ(b.name, list[level - 1]);
    EXPECT_GE(b.rows, 5);
    EXPECT_GE(b.mines, 4);
    EXPECT_GE(b.pickups, 3);
    EXPECT_GT(b.finishZ, b.lastGateZ + 10) << "the finish comes well after the last gates";
    // The boss-level mark and the boss go together, one boss a level.
    EXPECT_EQ(b.bossTemplate, b.bosses + b.boss2s == 1);
    EXPECT_LE(b.bosses + b.boss2s, 1);
  }
  std::set<int> playerKinds, rivalKinds;
  std::set<std::string> bossKinds;
  int bossLevels = 0;
  for (std::size_t i = 0; i < built.size(); ++i) {
    const Built& b = built[i];
    playerKinds.insert(b.playerKinds.begin(), b.playerKinds.end());
    rivalKinds.insert(b.rivalKinds.begin(), b.rivalKinds.end());
    if (b.bosses) bossKinds.insert("Boss");
    if (b.boss2s) bossKinds.insert("Boss2");
    bossLevels += b.bossTemplate;
    // Neighbours look different: another ground or another sky.
    if (i > 0) {
      EXPECT_TRUE(b.ground != built[i - 1].ground || b.fog != built[i - 1].fog) << b.name;
    }
  }
  EXPECT_EQ(playerKinds, (std::set<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(rivalKinds, (std::set<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(bossKinds, (std::set<std::string>{"Boss", "Boss2"}));
  EXPECT_GE(bossLevels, static_cast<int>(built.size()) / 4);
  EXPECT_FALSE(built[0].bossTemplate);
  // Longer along the list: the last level's track is longer and its rival offered more. How
  // hard each boss is comes from the balance simulator's measure (a boss's health is not its
  // difficulty once the armies grow), so its health is only asked to be set.
  EXPECT_GT(built.back().finishZ, built.front().finishZ + 100);
  EXPECT_GT(built.back().rivalOffer, 2 * built.front().rivalOffer);
  for (const Built& b : built)
    if (b.bossTemplate) EXPECT_GT(b.bossHP, 100) << b.name;
}

// A gate shows its Number or one fewer, drawn when it starts: on every level and whatever the
// seed, every gate's label must offer at least one unit ("+ 0" and "+ -1" offer nothing).
TEST_F(LevelListTest, EveryGateOffersAUnitOnEveryLevelWhateverTheSeed) {
  Load();
  const int levels = static_cast<int>(Levels::_levels->Lvls.size());
  ASSERT_GE(levels, 12);
  std::set<std::string> infantryShown;
  for (uint64_t s = 1; s <= 20; ++s) {
    for (int level = 1; level <= levels; ++level) {
      seed = s;
      Load({{"level", level}});
      const std::vector<GateMilitary*> gates = All<GateMilitary>();
      EXPECT_GE(gates.size(), 20u);
      for (GateMilitary* g : gates) {
        ASSERT_TRUE(g->GateCanvasNumber);
        const std::string& text = g->GateCanvasNumber->Text;
        if (g->Kind() <= 2) infantryShown.insert(text);
        SCOPED_TRACE("level " + std::to_string(level) + " seed " + std::to_string(s) + " " +
                     g->Owner().Name() + " reads \"" + text + "\"");
        ASSERT_EQ(text.rfind("+ ", 0), 0u);
        const std::string digits = text.substr(2);
        ASSERT_FALSE(digits.empty());
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_GE(std::atoi(digits.c_str()), 1);
        EXPECT_EQ(std::atoi(digits.c_str()), g->RandomNumber);
      }
    }
  }
  // The seeds drew the low number of the smallest infantry gates: the lowest offers were seen.
  EXPECT_TRUE(infantryShown.count("+ 1"));
}

// A gate's picture is drawn from the template of the very unit the army taking it gets: the
// player's look from the player's army, the rival's from the rival's, in both gate templates.
TEST_F(LevelListTest, GatesPictureTheUnitsTheArmiesGet) {
  Load();
  PlayerMilitary* player = PlayerMilitary::_PlayerMilitary.Get();
  BotMilitary* rival = BotMilitary::_BotMilitary.Get();
  ASSERT_TRUE(player && rival);
  for (const char* name : {"gates/PlayerGate", "gates/RivalGate"}) {
    SCOPED_TRACE(name);
    SceneObject* o = Instantiate(engine->GetContent().GetTemplate(name));
    ASSERT_NE(o, nullptr);
    GateMilitary* g = o->GetComponent<GateMilitary>();
    ASSERT_NE(g, nullptr);
    const std::pair<const Ref<SceneObject>*, const Template*> icons[] = {
        {&g->MachineGunImage, &player->MachineGunner},
        {&g->RPGImage, &player->RPGMen},
        {&g->TankImage, &player->Tank},
        {&g->CarImage, &player->Car},
        {&g->Helicopter, &player->Helicopter},
        {&g->EnemyMachineGun, &rival->MachineGunner},
        {&g->EnemyRPG, &rival->RPGMen},
        {&g->EnemyTank, &rival->Tank},
        {&g->EnemyCar, &rival->Car},
        {&g->EnemyHelicopter, &rival->Helicopter}};
    std::set<std::string> models;
    for (const auto& [icon, unit] : icons) {
      ASSERT_TRUE(*icon);
      auto* picture = (*icon)->GetComponentInChildren<ModelImage>(true);
      ASSERT_NE(picture, nullptr) << (*icon)->Name();
      EXPECT_EQ(picture->Model.Name(), unit->Name()) << (*icon)->Name();
      EXPECT_TRUE(picture->Fallback) << (*icon)->Name() << " has nothing to show without a window";
      models.insert(picture->Model.Name());
    }
    EXPECT_EQ(models.size(), 10u) << "ten different units";
  }
}

TEST_F(LevelListTest, BothSceneVariantsPlayTheSameList) {
  Load({}, "none");
  ASSERT_EQ(engine->ActiveSceneName(), "Frontmarch_B");
  const std::vector<std::string> b = Names(Levels::_levels->Lvls);
  engine->LoadSceneNow("Frontmarch_C");
  engine->Step();
  ASSERT_EQ(engine->ActiveSceneName(), "Frontmarch_C");
  EXPECT_EQ(Names(Levels::_levels->Lvls), b);
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

class LevelDressingTest : public test::EngineTest {
 protected:
  MeshRenderer& Mesh(const char* name, Color c) {
    auto& m = CreateObject(name).AddComponent<MeshRenderer>();
    m.Color = c;
    return m;
  }
};

TEST_F(LevelDressingTest, EachColourIsLaidOverTheScenesByItsAlpha) {
  auto& ground = Mesh("Ground", {0.2f, 0.4f, 0.6f, 1});
  auto& player = Mesh("PlayerTrack", {0.5f, 0.5f, 0.5f, 1});
  auto& rival = Mesh("RivalTrack", {0.3f, 0.3f, 0.3f, 1});
  SceneSettings& s = engine.GetScene().Settings();
  s.fogColor = {0.2f, 0.2f, 0.2f, 1};
  s.ambient = {0.4f, 0.4f, 0.4f, 1};
  s.fogStart = 30;
  s.fogEnd = 140;
  const Color light = s.lightColor;
  auto& d = CreateObject("Level").AddComponent<LevelDressing>();
  d.Ground = {1, 0, 0, 1};          // replaced
  d.PlayerTrack = {1, 1, 1, 0.5f};  // half way
  d.Fog = {1, 0.6f, 0.2f, 0.25f};   // a quarter of the way from the scene's
  d.Ambient = {0, 0, 0, 2};         // past 1 counts as 1
  d.FogEnd = 90;                    // the start stays the scene's
  engine.Step();
  auto near = [](Color a, Color b) {
    return std::abs(a.r - b.r) < 1e-5f && std::abs(a.g - b.g) < 1e-5f &&
           std::abs(a.b - b.b) < 1e-5f && std::abs(a.a - b.a) < 1e-5f;
  };
  EXPECT_TRUE(near(ground.Color, {1, 0, 0, 1}));
  EXPECT_TRUE(near(player.Color, {0.75f, 0.75f, 0.75f, 1}));
  EXPECT_TRUE(near(rival.Color, {0.3f, 0.3f, 0.3f, 1})) << "alpha 0 keeps the scene's";
  EXPECT_TRUE(near(s.fogColor, {0.4f, 0.3f, 0.2f, 1}));
  EXPECT_TRUE(near(s.ambient, {0, 0, 0, 1}));
  EXPECT_EQ(s.lightColor, light);
  EXPECT_FLOAT_EQ(s.fogStart, 30);
  EXPECT_FLOAT_EQ(s.fogEnd, 90);
}

TEST_F(LevelDressingTest, AFogThatWouldEndBeforeItStartsAndAMissingTrackChangeNothing) {
  SceneSettings& s = engine.GetScene().Settings();
  s.fogStart = 30;
  s.fogEnd = 140;
  auto& d = CreateObject("Level").AddComponent<LevelDressing>();
  d.Ground = {1, 0, 0, 1};
  d.FogStart = 150;
  engine.Step();
  EXPECT_FLOAT_EQ(s.fogStart, 30);
  EXPECT_FLOAT_EQ(s.fogEnd, 140);
  EXPECT_EQ(log.Count(LogLevel::Error, {}), 0);
}

}  // namespace
}  // namespace fm
