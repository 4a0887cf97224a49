// The run's camera at every window size: the player's army, strung out behind its runner, and
// the next three gate rows in view; at the finish, both armies filling the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "army/BotMilitary.h"
#include "army/GateMilitary.h"
#include "army/PlayerMilitary.h"
#include "army/PlayerMove.h"
#include "camera/CameraMain.h"
#include "levelflow/Finish.h"
#include "levelflow/RunView.h"
#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Label.h"
#include "support/EngineFixture.h"
#include "units/IRunState.h"

namespace fm {
namespace {

class RunOn : public Component, public IRunState {
 public:
  bool RunStarted() const override { return true; }
};
FM_COMPONENT(RunOn);

struct WindowSize {
  int w, h;
};
const WindowSize kSizes[] = {{540, 960},   {720, 1280}, {1080, 1920},
                             {1080, 2400}, {1280, 720}, {1920, 1080}};

constexpr float kRowGap = 23;   // between gate rows along the track
constexpr float kFirstRow = 6;  // the nearest row, metres ahead of the runner
constexpr float kFinishZ = 150;
const Vec3 kLineUp(0.8f, 0, kFinishZ + 16);  // the player's line-up place at the finish

// The main camera as the gameplay scene sets it, a runner with its army strung out behind
// it (a heavy tank trails furthest), gate rows for both lanes, a rival army and a finish, on
// a window of one size (a renderer's size is set when it is made, so one engine per size).
struct RunScene {
  explicit RunScene(WindowSize size) : engine(EngineOptions{}) {
    engine.NewEmptyScene("Test");
    RendererOptions o;
    o.Width = size.w;
    o.Height = size.h;
    engine.AddSystem<Renderer>(o);
    CreateObject("Run").AddComponent<RunOn>();

    SceneObject& runner = CreateObject("Player");
    move = &runner.AddComponent<PlayerMove>();
    gather = &CreateObject("Gather", &runner.GetTransform()).GetTransform();
    gather->SetLocalPosition(Vec3(0, 0, -2.2f));
    player = &runner.AddComponent<PlayerMilitary>();
    player->FollowerSpawnPoint = gather;
    for (int i = 0; i < 10; ++i)
      player->PlayerFollowers.push_back(
          Unit("P" + std::to_string(i), Vec3((i % 3 - 1) * 1.2f, 0, -2.2f - i * 0.6f)));
    player->PlayerFollowers.push_back(Unit("Tank", Vec3(0.5f, 0, -12)));
    player->PlayerFollowers.push_back(Unit("Helicopter", Vec3(3.2f, 3.5f, -4)));
    // Thrown far by a blast: left out of the view.
    player->PlayerFollowers.push_back(Unit("Stray", Vec3(-30, 0, -50)));

    SceneObject& rival = CreateObject("Rival");
    rival.GetTransform().SetPosition(Vec3(-6.73f, 0, 0));
    bot = &rival.AddComponent<BotMilitary>();
    bot->Think = false;
    for (int i = 0; i < 8; ++i)
      bot->EnemyFollowers.push_back(
          Rival("E" + std::to_string(i), Vec3(-8 + i % 3 * 1.2f, 0, -2 - i * 0.7f)));

    for (int row = 0; row < 6; ++row) {
      const float z = kFirstRow + row * kRowGap;
      for (float x : {-1.4f, 1.4f, -9.75f, -6.73f}) Gate(Vec3(x, 0, z), x < -5);
    }
    SceneObject& line = CreateObject("Finish");
    line.GetTransform().SetPosition(Vec3(0, 0, kFinishZ));
    auto& finish = line.AddComponent<Finish>();
    auto& place = CreateObject("PF", &line.GetTransform()).GetTransform();
    place.SetPosition(kLineUp);
    finish.PlayerFollowerPos = &place;

    SceneObject& c = CreateObject("Camera");
    c.SetTag("MainCamera");
    c.GetTransform().SetPosition(Vec3(-2.5f, 14, -15));
    c.GetTransform().SetRotation(Euler(36, -5, 0));
    cam = &c.AddComponent<Camera>();
    cam->FieldOfView = 65;
    cam->Far = 400;
    auto& follow = c.AddComponent<CameraMain>();
    follow.Target = &runner.GetTransform();
    follow.CameraOffset_Z = -15;
    follow.BattleTurn = -90;
    c.AddComponent<RunView>();
    screen = Vec2(size.w, size.h);
  }

  Ref<Ally> Unit(const std::string& name, Vec3 at) {
    auto& o = CreateObject(name);
    o.GetTransform().SetPosition(at);
    return Ref<Ally>(&o.AddComponent<Ally>());
  }
  Ref<Enemy> Rival(const std::string& name, Vec3 at) {
    auto& o = CreateObject(name);
    o.GetTransform().SetPosition(at);
    return Ref<Enemy>(&o.AddComponent<Enemy>());
  }
  SceneObject& Gate(Vec3 at, bool rival) {
    auto& o = CreateObject("Gate");
    o.GetTransform().SetPosition(at);
    o.AddComponent<Animator>();
    auto& label = CreateObject("Number", &o.GetTransform()).AddComponent<Label>();
    auto& g = o.AddComponent<GateMilitary>();
    g.GateCanvasNumber = &label;
    g.IsEnemy = rival;
    g.MachineGun_1 = true;
    g.Number = 5;
    return o;
  }

  // Where a world point lands on the window as the camera now renders.
  Vec3 OnScreen(const Vec3& p) const { return cam->WorldToScreenPoint(p); }
  bool InView(const Vec3& p, float top) const {
    const Vec3 s = OnScreen(p);
    return s.z > 0 && s.x >= 0 && s.x <= screen.x && s.y >= top && s.y <= screen.y;
  }
  // The screen box of the units of a list: each a metre around its feet and 2 m tall.
  template <class Marker>
  void Bound(const std::vector<Ref<Marker>>& units, float box[4]) const {
    for (const Ref<Marker>& m : units) {
      if (m->Owner().Name() == "Stray") continue;
      for (const Vec3& d :
           {Vec3(1, 0, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1), Vec3(0, 2, 0)}) {
        const Vec3 s = OnScreen(m->GetTransform().Position() + d);
        box[0] = std::min(box[0], s.x), box[1] = std::max(box[1], s.x);
        box[2] = std::min(box[2], s.y), box[3] = std::max(box[3], s.y);
      }
    }
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Step();
  }

  test::LogRecorder log;
  Engine engine;
  PlayerMove* move = nullptr;
  Transform* gather = nullptr;
  PlayerMilitary* player = nullptr;
  BotMilitary* bot = nullptr;
  Camera* cam = nullptr;
  Vec2 screen{0};
};

// The i-th unit's place in the line-up at the finish, as the line sends them: facing each
// other, the rival's 10 m from the player's.
Vec3 PlayerPlace(std::size_t i) {
  return kLineUp + Vec3(float(i % 3), 0, float(i / 3) - 2);
}
Vec3 RivalPlace(std::size_t i) {
  return kLineUp + Vec3(-10 - float(i % 3), 0, float(i / 3) - 1);
}

template <class Check>
void ForEachSize(Check check) {
  for (const WindowSize& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    check(size);
  }
}

TEST(RunViewTest, TheArmyAndTheNextThreeGateRowsAreInViewAtEverySize) {
  ForEachSize([](WindowSize size) {
    RunScene t(size);
    t.engine.Step();
    t.engine.Step();
    // What the top bar covers, with room to spare: it scales with the shorter side.
    const float bar = 0.16f * std::min(size.w, size.h);
    float box[4] = {1e9f, -1e9f, 1e9f, -1e9f};
    for (const Ref<Ally>& u : t.player->PlayerFollowers) {
      const Vec3 p = u->GetTransform().Position();
      if (u->Owner().Name() == "Stray") {
        EXPECT_FALSE(t.InView(p, 0)) << "a stray far behind pulls the view away";
        continue;
      }
      EXPECT_TRUE(t.InView(p, bar)) << u->Owner().Name();
      EXPECT_TRUE(t.InView(p + Vec3(0, 2, 0), bar)) << u->Owner().Name();
    }
    EXPECT_TRUE(t.InView(t.move->GetTransform().Position(), bar));
    int gates = 0;
    for (GateMilitary* g : FindAll<GateMilitary>()) {
      const Vec3 p = g->GetTransform().Position();
      if (g->IsEnemy || p.z > kFirstRow + 2 * kRowGap + 1) continue;
      ++gates;
      for (const Vec3& corner : {p + Vec3(-1.4f, 0, 0), p + Vec3(1.4f, 3, 0)}) {
        EXPECT_TRUE(t.InView(corner, bar)) << "gate at z " << p.z;
        const Vec3 s = t.OnScreen(corner);
        box[0] = std::min(box[0], s.x), box[1] = std::max(box[1], s.x);
        box[2] = std::min(box[2], s.y), box[3] = std::max(box[3], s.y);
      }
    }
    EXPECT_EQ(gates, 6);
    t.Bound(t.player->PlayerFollowers, box);
    // The framing is tight: the army to the rows take most of the height below the bar.
    EXPECT_GT((box[3] - box[2]) / (size.h - bar), 0.7f);
  });
}

// The rows come from the gates there are in each frame: a gate added nearer, switched off or
// destroyed after the view has framed the rows counts as it does for a view made afresh.
TEST(RunViewTest, GatesAddedSwitchedOffOrDestroyedLaterCountAtOnce) {
  RunScene t(kSizes[0]);
  t.engine.Step();
  RunView& kept = *FindFirst<RunView>();
  auto frame = [](RunView& v) {
    std::vector<Vec3> points;
    v.PointsToFrame(points);
    return points;
  };
  auto asFresh = [&](const char* what) {
    RunView& fresh = CreateObject("Fresh").AddComponent<RunView>();
    EXPECT_TRUE(frame(kept) == frame(fresh)) << what;
    Destroy(&fresh.Owner());
  };
  const std::vector<Vec3> before = frame(kept);
  SceneObject& nearer = t.Gate(Vec3(1.4f, 0, kFirstRow - 3), false);
  EXPECT_FALSE(frame(kept) == before) << "a nearer row is framed";
  asFresh("a gate added");
  nearer.SetActive(false);
  EXPECT_TRUE(frame(kept) == before);
  asFresh("a gate switched off");
  t.engine.Step();
  nearer.SetActive(true);
  asFresh("a gate switched on again");
  Destroy(nearer.GetComponent<GateMilitary>());
  EXPECT_TRUE(frame(kept) == before);
  asFresh("a gate destroyed");
}

TEST(RunViewTest, AtTheFinishBothArmiesFillTheView) {
  ForEachSize([](WindowSize size) {
    RunScene t(size);
    t.engine.Step();
    // Lined up facing each other at the finish, as the line sends them.
    t.move->Finish = true;
    t.move->GetTransform().SetPosition(kLineUp + Vec3(-3, 0, 0));
    for (std::size_t i = 0; i < t.player->PlayerFollowers.size(); ++i)
      t.player->PlayerFollowers[i]->GetTransform().SetPosition(PlayerPlace(i));
    for (std::size_t i = 0; i < t.bot->EnemyFollowers.size(); ++i)
      t.bot->EnemyFollowers[i]->GetTransform().SetPosition(RivalPlace(i));
    // The stray ends up far off the line-up, so it is left out.
    t.Steps(60 * 4);
    float mine[4] = {1e9f, -1e9f, 1e9f, -1e9f}, theirs[4] = {1e9f, -1e9f, 1e9f, -1e9f};
    t.Bound(t.player->PlayerFollowers, mine);
    t.Bound(t.bot->EnemyFollowers, theirs);
    float both[4] = {std::min(mine[0], theirs[0]), std::max(mine[1], theirs[1]),
                     std::min(mine[2], theirs[2]), std::max(mine[3], theirs[3])};
    for (const float* b : {mine, theirs}) {
      EXPECT_GE(b[0], 0);
      EXPECT_LE(b[1], size.w);
      EXPECT_GE(b[2], 0);
      EXPECT_LE(b[3], size.h);
    }
    const float wide = (both[1] - both[0]) / size.w, high = (both[3] - both[2]) / size.h;
    EXPECT_GT(std::max(wide, high), 0.75f);
    // Centred: no large empty band at the bottom or a side.
    EXPECT_LT(size.h - both[3], 0.3f * size.h);
    EXPECT_LT(std::abs((both[0] + both[1]) / 2 - size.w / 2.0f), 0.15f * size.w);
  });
}

// The armies run in to their places fast at the finish, and the camera turns to look along
// the line-up: in every frame of that, both armies stay in view.
TEST(RunViewTest, WhileTheArmiesCloseInAtTheFinishTheyStayInView) {
  ForEachSize([](WindowSize size) {
    RunScene t(size);
    t.engine.Step();
    t.move->Finish = true;
    t.move->GetTransform().SetPosition(kLineUp + Vec3(-3, 0, 0));
    struct Run {
      Transform* unit;
      Vec3 from, to;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < t.player->PlayerFollowers.size(); ++i)
      runs.push_back({&t.player->PlayerFollowers[i]->GetTransform(),
                      PlayerPlace(i) + Vec3(0, 0, -18), PlayerPlace(i)});
    for (std::size_t i = 0; i < t.bot->EnemyFollowers.size(); ++i)
      runs.push_back({&t.bot->EnemyFollowers[i]->GetTransform(), RivalPlace(i) + Vec3(0, 0, -16),
                      RivalPlace(i)});
    constexpr int kFrames = 60;  // a second: faster than the camera's ease
    for (int f = 0; f <= kFrames + 30; ++f) {
      const float k = std::min(1.0f, float(f) / kFrames);
      for (const Run& r : runs)
        if (r.unit->Owner().Name() != "Stray") r.unit->SetPosition(r.from + (r.to - r.from) * k);
      t.engine.Step();
      for (const Run& r : runs) {
        if (r.unit->Owner().Name() == "Stray") continue;
        ASSERT_TRUE(t.InView(r.unit->Position(), 0))
            << r.unit->Owner().Name() << " out of view in frame " << f;
      }
    }
  });
}

}  // namespace
}  // namespace fm
