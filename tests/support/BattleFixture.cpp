/*
 * Sets up a whole battle in a temporary content folder and gives tests short ways to fill and read
 * it. The constructor copies the content, adds a scene, starts an engine on that folder and runs
 * one frame. After that a test spawns units into the two armies, steps the engine and counts trace
 * events.
 */
#include "support/BattleFixture.h"

#include "levelflow/AB_Test.h"
#include "platform/audio/Audio.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/services/Services.h"
#include "support/TraceEvents.h"
#include "units/SideMarker.h"

namespace fm::test {

const char* const kBattleContent = FM_TEST_FIXTURES "/battle";

Battle::Battle(BattleOptions options) {
  // The target folder already has its templates and scenes subfolders, so the copy merges into
  // them.
  std::filesystem::copy(
      options.ContentDir, files.Root(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  // Written after the copy, so this scene replaces a Battle.json that came with the content.
  files.Write("scenes/Battle.json", R"({"objects": [
    {"name": "Ground", "tag": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
     "scale": [200, 1, 400], "components": [{"type": "BoxCollider"}]},
    {"name": "Player", "components": [{"type": "AudioSource"},
       {"type": "PlayerMilitary", "FollowerSpawnPoint": "Player/Gather",
        "FollowerAirSpawnPoint": "Player/Air", "audioSource": "Player", "GunShot": "shot",
        "TankShot": "explosion", "Explosion": "explosion", "GrenadeExplosion": "explosion",
        "RocketLaunch": "rocket", "UnitHit": "hit", "UnitDeath": "death"}],
     "children": [{"name": "Gather", "position": [0, 0, -2]}, {"name": "Air", "position": [0, 6, -2]}]},
    {"name": "Rival", "position": [-8, 0, 0], "components": [
       {"type": "BotMilitary", "FollowerSpawnPoint": "Rival/Gather",
        "FollowerAirSpawnPoint": "Rival/Gather", "Think": false, "SpeedZ": 0,
        "Grenade": "projectiles/Grenade"}],
     "children": [{"name": "Gather", "position": [0, 0, -2]}]}
  ]})");
  EngineOptions eo;
  eo.frameDelta = options.FrameDelta;
  engine = std::make_unique<Engine>(eo);
  engine->GetContent().SetRoot(files.Root());
  engine->AddSystem<AudioSystem>();
  ServicesOptions so;
  so.Samples = options.Samples;
  so.SampleNames = AB_Test::Samples();
  AddUiAndServices(*engine, so);
  engine->SetTrace(&trace);
  // Loading waits until the content root, the systems and the trace are in place, so events traced
  // while the scene loads are kept too.
  engine->LoadSceneNow("Battle");
  player = PlayerMilitary::_PlayerMilitary.Get();
  bot = BotMilitary::_BotMilitary.Get();
  engine->Step();
}

Battle::~Battle() {
  // The trace is declared after the engine and so destroyed before it; the engine has to let go of
  // it first.
  engine->SetTrace(nullptr);
}

Template Battle::Load(const std::string& name) {
  return engine->GetContent().GetTemplate(name);
}

SceneObject& Battle::Make(const std::string& name, Vec3 at, Quat rotation) {
  return *Instantiate(Load(name), at, rotation);
}

// The marker is added once the template has been instantiated, and its address goes into the list:
// an Enemy into the bot's for a rival, otherwise an Ally into the player's.
SceneObject& Battle::Spawn(const std::string& unitTemplate, Vec3 at, bool rival) {
  SceneObject& o = Make(unitTemplate, at);
  if (rival)
    bot->EnemyFollowers.push_back(&o.AddComponent<Enemy>());
  else
    player->PlayerFollowers.push_back(&o.AddComponent<Ally>());
  return o;
}

void Battle::Steps(int n) {
  for (int i = 0; i < n; ++i) engine->Step();
}

// Searches the trace from its beginning, so events from the constructor's load and first frame
// count as well.
int Battle::Events(std::string_view ev, const Value::Object& fields) const {
  return CountEvents(trace.Text(), ev, fields);
}

int Battle::Shakes(float magnitude, float roughness, float fadeIn, float fadeOut) const {
  return Events("shake", {{"magnitude", magnitude},
                          {"roughness", roughness},
                          {"fadeIn", fadeIn},
                          {"fadeOut", fadeOut}});
}

}  // namespace fm::test
