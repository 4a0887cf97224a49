#include "autopilot/Autopilot.h"

#include <algorithm>
#include <cmath>

#include "army/BotMilitary.h"
#include "army/GateMilitary.h"
#include "army/PlayerMilitary.h"
#include "army/PlayerMove.h"
#include "army/TriggerAddMoney.h"
#include "army/TriggerAirStrike.h"
#include "army/TriggerTrowGrenade.h"
#include "crowd/Gate.h"
#include "crowd/Player.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/script/ScriptRunner.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiSystem.h"
#include "projectiles/Bomb.h"

namespace fm {

namespace {

// What a unit of each gate kind is worth in a fight, in machine gunners, by kind number:
// read from the content (LoadWorth); every kind alike until then.
float kindWorth[] = {0, 1, 1, 1, 1, 1};
// The sideways reach of the runner inside its lane, a little inside the snap-back edge.
constexpr float kReach = 2.6f;
// Gates side by side are a pair when their distances along the track are this close.
constexpr float kPairDepth = 0.75f;
// The look over the scene for gates, mines and pickups is repeated this often (frames).
constexpr uint64_t kRescanFrames = 30;

// All the autopilot's work in a frame, for the benchmarks' share of it.
ProbeRegion autopilotProbe("autopilot", /*timed=*/true);

bool Shown(const SceneObject* o) {
  return o && o->ActiveInHierarchy();
}

// The number a gate label shows: "+ 5", "- 3", "5".
int LabelNumber(const std::string& text) {
  int sign = 1;
  int n = 0;
  bool digits = false;
  for (char c : text) {
    if (c == '-' && !digits) sign = -1;
    if (c >= '0' && c <= '9') {
      digits = true;
      n = std::min(n * 10 + (c - '0'), GateMilitary::kMaxNumber);
    } else if (digits) {
      break;
    }
  }
  return sign * n;
}

}  // namespace

Autopilot::Autopilot(uint64_t seed, AutopilotStyle style)
    : style_(style), rng_(seed ^ 0x5eedA070F11A7ull) {}

void Autopilot::SetEnabled(bool on) {
  enabled_ = on;
  if (!on) finger_.Down = false;
}

void Autopilot::Finger::Poll(std::vector<TouchPoint>& out) {
  if (!Down) return;
  out.push_back(TouchPoint{kFingerId, Position, Delta});
  Delta = Vec2(0);
}

float Autopilot::Worth(int kind, int number) {
  if (kind < 1 || kind > 5) return 0;
  return kindWorth[kind] * static_cast<float>(number);
}

bool Autopilot::LoadWorth(const Content& content) {
  static constexpr const char* kFile = "autopilot/worth.json";
  static constexpr const char* kKinds[] = {"MachineGun", "RPG", "Tank", "Car", "Helicopter"};
  static constexpr double kMost = 1000;
  float read[5];
  try {
    const Value file = content.ReadJson(kFile);
    const Value* table = file.Find("worth");
    if (!table || !table->IsObject())
      throw ContentError(std::string(kFile) + ": worth: expected an object of unit kinds");
    for (int k = 0; k < 5; ++k) {
      const std::string field = std::string(kFile) + ": worth." + kKinds[k];
      const Value* v = table->Find(kKinds[k]);
      if (!v) throw ContentError(field + ": missing");
      if (!v->IsNumber() || !(v->AsNumber() > 0) || !(v->AsNumber() <= kMost))
        throw ContentError(field + ": expected a number above 0 and at most 1000");
      read[k] = static_cast<float>(v->AsNumber());
    }
  } catch (const ContentError& e) {
    // The autopilot still plays, weighing every kind alike.
    Log::Error(e.what(), "; every unit kind is worth 1");
    std::fill(std::begin(kindWorth) + 1, std::end(kindWorth), 1.0f);
    return false;
  }
  std::copy(std::begin(read), std::end(read), std::begin(kindWorth) + 1);
  return true;
}

float Autopilot::Worth(const SeenGate& g, int crowd) {
  if (g.Kind) return Worth(g.Kind, g.Number);
  const float n = static_cast<float>(crowd), k = static_cast<float>(g.Number);
  switch (g.Op) {
    case '+':
      return k;
    case '-':
      return -k;
    case 'X':
      return n * (k - 1);
    case '/':
      return k > 0 ? n / k - n : 0;
  }
  return 0;
}

SeenGate Autopilot::Look(const Gate& g) {
  return Look(g, g.GetTransform().Position());
}

SeenGate Autopilot::Look(const GateMilitary& g) {
  return Look(g, g.GetTransform().Position());
}

SeenGate Autopilot::Look(const Gate& g, const Vec3& p) {
  SeenGate s;
  s.X = p.x;
  s.Z = p.z;
  s.PlayerLane = !g.isEnemyGate;
  if (const Label* l = g.GateCanvas.Get()) {
    const std::string& t = l->Text;
    const auto at = t.find_first_not_of(' ');
    if (at != std::string::npos && (t[at] == '+' || t[at] == '-' || t[at] == 'X' || t[at] == '/'))
      s.Op = t[at];
    s.Number = std::abs(LabelNumber(t));
  }
  return s;
}

SeenGate Autopilot::Look(const GateMilitary& g, const Vec3& p) {
  SeenGate s;
  s.X = p.x;
  s.Z = p.z;
  s.PlayerLane = Shown(g.PlayerBackSprite.Get());
  const SceneObject* icons[2][5] = {{g.MachineGunImage.Get(), g.RPGImage.Get(), g.TankImage.Get(),
                                     g.CarImage.Get(), g.Helicopter.Get()},
                                    {g.EnemyMachineGun.Get(), g.EnemyRPG.Get(), g.EnemyTank.Get(),
                                     g.EnemyCar.Get(), g.EnemyHelicopter.Get()}};
  for (const auto& look : icons)
    for (int k = 0; k < 5; ++k)
      if (Shown(look[k])) s.Kind = k + 1;
  if (const Label* l = g.GateCanvasNumber.Get()) s.Number = LabelNumber(l->Text);
  return s;
}

float Autopilot::Choose(const SeenGate& a, const SeenGate& b, float noiseA, float noiseB,
                        int crowd) {
  // A negative offer looks worse the bigger it is, whatever the noise.
  auto seen = [crowd](const SeenGate& g, float noise) {
    float w = Worth(g, crowd);
    return w >= 0 ? w * noise : w / noise;
  };
  return seen(a, noiseA) >= seen(b, noiseB) ? a.X : b.X;
}

float Autopilot::Uniform(float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng_);
}

void Autopilot::Note(Engine& e, const std::string& what, Value::Object fields) {
  fields["action"] = what;
  e.Emit("autopilot", std::move(fields));
}

void Autopilot::SceneLoaded(Engine& e, Scene&) {
  if (!worthRead_) {
    worthRead_ = true;
    LoadWorth(e.GetContent());
  }
  gates_.clear();
  crowdGates_.clear();
  mines_.clear();
  pickups_.clear();
  controls_.clear();
  runner_ = nullptr;
  scanned_ = 0;
  pairZ_ = -1e9f;
  haveAim_ = false;
  waitingFor_.clear();
  finger_.Down = false;
}

void Autopilot::BeginFrame(Engine& e) {
  FM_PROBE(autopilotProbe);
  if (!enabled_) return;
  // A window over the game takes every tap: nothing under it is touched meanwhile.
  if (UiSystem* ui = UiSystem::Of(e); ui && ui->TopOverlay()) {
    finger_.Down = false;
    CloseOverlay(e, *ui);
    return;
  }
  TapWhenShown(e);
  UseAbilities(e);
  Steer(e);
}

SceneObject* Autopilot::Control(Engine& e, const char* name) {
  // HUD controls stay for their scene's life: each is looked up by name once, again only if
  // it went away.
  auto [at, fresh] = controls_.try_emplace(name);
  if (fresh || !at->second) at->second = e.GetScene().FindObject(name);
  return at->second.Get();
}

bool Autopilot::Tap(Engine& e, const char* object) {
  SceneObject* o = Control(e, object);
  Button* b = o ? o->GetComponent<Button>() : nullptr;
  if (!b || !Shown(o) || !b->Interactable) return false;
  Note(e, "tap", {{"object", std::string(object)}});
  return b->Click();
}

bool Autopilot::Reacted(const std::string& what) {
  if (waitingFor_ != what) {
    waitingFor_ = what;
    waitLeft_ = Uniform(style_.ReactMin, style_.ReactMax);
    return false;
  }
  if ((waitLeft_ -= Time::UnscaledDelta()) > 0) return false;
  waitingFor_.clear();
  return true;
}

void Autopilot::CloseOverlay(Engine& e, UiSystem& ui) {
  auto at = ui.TopOverlay()->LiveButton(ui.WindowSize());
  if (!at) {
    waitingFor_.clear();
  } else if (Reacted("overlay")) {
    Note(e, "tap", {{"object", std::string("overlay")}});
    ui.PointerDown(*at);
    ui.PointerUp(*at);
  }
}

void Autopilot::TapWhenShown(Engine& e) {
  // The reward window first: it stands where the start screen would.
  for (const char* name :
       {"CloseRewardButton", "StartButton", "NextLevelButton", "RestartButton"}) {
    if (!Shown(Control(e, name))) continue;
    if (Reacted(name)) Tap(e, name);
    return;
  }
  waitingFor_.clear();
}

void Autopilot::UseAbilities(Engine& e) {
  abilityPause_ -= Time::Delta();
  if (abilityPause_ > 0) return;
  PlayerMilitary* player = PlayerMilitary::_PlayerMilitary.Get();
  BotMilitary* rival = BotMilitary::_BotMilitary.Get();
  if (!player || !rival || !player->playerMove) return;
  const Vec3 at = player->playerMove->GetTransform().Position();
  int near = 0;
  for (const auto& unit : rival->EnemyFollowers)
    if (unit && Distance(unit->GetTransform().Position(), at) < style_.AbilityRange) ++near;
  if (near < style_.AbilityCrowd) return;
  for (const char* name : {"TrowGrenadeButton", "CallAirStrikeButton"})
    if (Tap(e, name)) {
      abilityPause_ = Uniform(1.0f, 2.5f);
      return;
    }
}

std::vector<SeenGate> Autopilot::Scan(Engine& e, float near, float far, float centre, float band) {
  const uint64_t frame = Time::FrameCount();
  if ((gates_.empty() && crowdGates_.empty()) || frame - scanned_ >= kRescanFrames) {
    // From the scene's index: the objects that have one, shown or not, in creation order.
    const Scene& scene = e.GetScene();
    const FindOptions every{.IncludeInactive = true, .OnePerObject = true};
    gates_.clear();
    crowdGates_.clear();
    mines_.clear();
    pickups_.clear();
    for (GateMilitary* g : scene.AllOf<GateMilitary>(every)) gates_.push_back({g, {}});
    for (Gate* g : scene.AllOf<Gate>(every)) crowdGates_.push_back({g, {}});
    for (Bomb* b : scene.AllOf<Bomb>(every)) mines_.push_back({&b->Owner(), {}});
    // A pickup is an object with any of the triggers (and no bomb, which makes it a mine).
    std::vector<SceneObject*> found;
    for (auto* t : scene.AllOf<TriggerTrowGrenade>(every)) found.push_back(&t->Owner());
    for (auto* t : scene.AllOf<TriggerAirStrike>(every)) found.push_back(&t->Owner());
    for (auto* t : scene.AllOf<TriggerAddMoney>(every)) found.push_back(&t->Owner());
    std::sort(found.begin(), found.end(), [](const SceneObject* a, const SceneObject* b) {
      return a->CreationOrder() < b->CreationOrder();
    });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (SceneObject* o : found)
      if (!o->GetComponent<Bomb>()) pickups_.push_back({o, {}});
    scanned_ = frame;
  }
  // Only the gates in the band are read: the rest would be passed over.
  auto inBand = [&](const Vec3& p) {
    return !(p.z < near || p.z > far || std::abs(p.x - centre) > band);
  };
  std::vector<SeenGate> seen;
  for (auto& [g, at] : gates_)
    if (g && Shown(&g->Owner()))
      if (Vec3 p = at.Of(g->GetTransform()); inBand(p)) seen.push_back(Look(*g, p));
  for (auto& [g, at] : crowdGates_)
    if (g && Shown(&g->Owner()))
      if (Vec3 p = at.Of(g->GetTransform()); inBand(p)) seen.push_back(Look(*g, p));
  return seen;
}

void Autopilot::Steer(Engine& e) {
  // The runner: the army's, or the crowd's leader.
  if (!runner_) {
    if (PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get())
      runner_ = army->playerMove;
    else if (Player* leader = Player::_player_.Get())
      runner_ = leader->GetComponent<PlayerMove>();
  }
  PlayerMove* move = runner_.Get();
  // Steering starts with the run (the start button gone) and ends at the finish line.
  if (!move || move->Finish || Shown(Control(e, "StartButton"))) {
    finger_.Down = false;
    return;
  }
  const Transform& runner = move->GetTransform();
  const Vec3 at = runner.Position();
  const float centre = runner.Parent() ? runner.Parent()->Position().x : 0;
  const Player* leader = Player::_player_.Get();
  const int crowd = leader ? static_cast<int>(leader->followers.size()) : 0;

  // The front pair of the player's lane, as it looks now.
  std::vector<SeenGate> front;
  float frontZ = 1e9f;
  for (const SeenGate& s : Scan(e, at.z + 0.3f, at.z + style_.LookAhead, centre, 2 * kReach)) {
    if (!s.PlayerLane) continue;
    if (s.Z < frontZ - kPairDepth) {
      front.clear();
      frontZ = s.Z;
    }
    if (std::abs(s.Z - frontZ) <= kPairDepth) front.push_back(s);
  }
  if (!front.empty() && std::abs(frontZ - pairZ_) > kPairDepth) {
    pairZ_ = frontZ;
    float x = front[0].X;
    if (front.size() >= 2) {
      std::normal_distribution<float> eye(0, style_.ValueNoise);
      x = Choose(front[0], front[1], std::exp(eye(rng_)), std::exp(eye(rng_)), crowd);
      if (Uniform(0, 1) < style_.Blunder) x = x == front[0].X ? front[1].X : front[0].X;
    } else if (Worth(front[0], crowd) < 0) {
      x = 2 * centre - front[0].X;  // a lone bad gate: pass beside it
    }
    aimX_ = x + Uniform(-style_.AimSpread, style_.AimSpread);
    haveAim_ = true;
    Note(e, "steer", {{"x", static_cast<double>(aimX_)}, {"z", static_cast<double>(frontZ)}});
  }

  float aim = haveAim_ ? aimX_ : centre;
  // Between gates, the nearest pickup of the lane ahead draws the finger; then a mine ahead
  // pushes it aside.
  const float gateAhead = front.empty() ? 1e9f : frontZ;
  auto ahead = [&](Watched<SceneObject>& o, Vec3& p) {
    if (!Shown(o.Item.Get())) return false;
    p = o.At.Of(o.Item->GetTransform());
    return std::abs(p.x - centre) <= kReach + 1 && p.z >= at.z - 0.5f;
  };
  float nearest = 12;  // metres: a pickup further off waits
  for (auto& o : pickups_)
    if (Vec3 p; ahead(o, p) && p.z < gateAhead - 4 && p.z - at.z < nearest) {
      nearest = p.z - at.z;
      aim = p.x;
    }
  for (auto& o : mines_)
    if (Vec3 p; ahead(o, p) && p.z - at.z < style_.MineLookAhead && p.z < gateAhead - 1 &&
                std::abs(p.x - aim) < style_.MineMargin)
      aim = p.x >= centre ? p.x - style_.MineMargin * 1.4f : p.x + style_.MineMargin * 1.4f;
  aim = Clamp(aim, centre - kReach, centre + kReach);

  // The finger: learn how far the runner goes per pixel, then drag towards the aim.
  const float moved = at.x - lastX_;
  if (finger_.Down && std::abs(lastDrag_) > 1 && std::abs(at.x - centre) < kReach) {
    float measured = moved / lastDrag_;
    if (measured > 1e-4f && measured < 1) gain_ = 0.8f * gain_ + 0.2f * measured;
  }
  float drag = (aim - at.x) / gain_;
  if (std::abs(aim - at.x) < 0.05f) drag = 0;
  drag = Clamp(drag, -style_.MaxDragPixels, style_.MaxDragPixels);
  finger_.Down = true;
  finger_.Delta = Vec2(drag, 0);
  finger_.Position.x = Clamp(finger_.Position.x + drag, 20.0f, 520.0f);
  lastDrag_ = drag;
  lastX_ = at.x;
}

namespace {

const bool kRegistered = [] {
  ScriptRunner::RegisterSwitchStep("autopilot", [](ScriptRunner& r, bool on) {
    Autopilot* pilot = Autopilot::Of(r.GetEngine());
    if (!pilot) {
      Log::Error("script: this run has no autopilot");
      return 1;
    }
    pilot->SetEnabled(on);
    return 0;
  });
  return true;
}();

}  // namespace

}  // namespace fm
