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
#include "platform/render/Camera.h"
#include "platform/script/ScriptRunner.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"
#include "projectiles/Bomb.h"
#include "units/Boss.h"
#include "units/Boss2.h"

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

constexpr PlayerKind kKinds[] = {PlayerKind::Careless, PlayerKind::Novice, PlayerKind::Average,
                                 PlayerKind::Skilled};

// The shop's cards by their place in the carousel, and what each shows of its stock.
constexpr const char* kCards[] = {"GrenadeCard", "AirStrikeCard", "SoonCard"};
constexpr const char* kCardStock[] = {"ShopNumberGrenade", "ShopNumberAirStrike"};

}  // namespace

const char* NameOf(PlayerKind kind) {
  switch (kind) {
    case PlayerKind::Careless:
      return "careless";
    case PlayerKind::Novice:
      return "novice";
    case PlayerKind::Average:
      return "average";
    case PlayerKind::Skilled:
      return "skilled";
  }
  return "average";
}

std::optional<PlayerKind> ParsePlayerKind(std::string_view name) {
  for (PlayerKind k : kKinds)
    if (name == NameOf(k)) return k;
  return std::nullopt;
}

std::string PlayerKindNames() {
  std::string out;
  for (size_t i = 0; i < std::size(kKinds); ++i) {
    if (i) out += i + 1 == std::size(kKinds) ? " or " : ", ";
    out += NameOf(kKinds[i]);
  }
  return out;
}

AutopilotStyle StyleOf(PlayerKind kind) {
  AutopilotStyle s;  // the average player
  s.Shop = ShopRule::Stock;
  switch (kind) {
    case PlayerKind::Careless:
      s.OneLane = true;
      s.AimSpread = 0;
      s.Abilities = false;
      s.Shop = ShopRule::Never;
      s.ReactMin = 0.5f, s.ReactMax = 1.5f;
      break;
    case PlayerKind::Novice:
      s.LookAhead = 10;
      s.ValueNoise = 0.5f;
      s.Blunder = 0.08f;
      s.AimSpread = 0.5f;
      s.MaxDragPixels = 14;
      s.ReactMin = 0.6f, s.ReactMax = 1.4f;
      s.SteerReactMin = 0.3f, s.SteerReactMax = 0.8f;
      s.MineMargin = 1.1f;
      s.MineLookAhead = 5;
      s.AbilityRange = 10;
      s.AbilityCrowd = 6;
      s.AbilityChance = 0.4f;
      s.Shop = ShopRule::GrenadeWhenNone;
      break;
    case PlayerKind::Average:
      break;
    case PlayerKind::Skilled:
      s.LookAhead = 1000;  // as far as the view goes
      s.ValueNoise = 0.08f;
      s.Blunder = 0;
      s.AimSpread = 0.2f;
      s.MaxDragPixels = 22;
      s.ReactMin = 0.2f, s.ReactMax = 0.45f;
      s.MineMargin = 1.4f;
      s.MineLookAhead = 9;
      s.AbilityRange = 22;
      s.AbilityCrowd = 5;
      s.Shop = ShopRule::UpgradeThenStock;
      break;
  }
  return s;
}

Autopilot::Autopilot(uint64_t seed, AutopilotStyle style)
    : style_(style), rng_(seed ^ 0x5eedA070F11A7ull) {}

void Autopilot::SetEnabled(bool on) {
  if (on) return Play(PlayerKind::Average);
  enabled_ = false;
  finger_.Down = false;
}

void Autopilot::Play(PlayerKind kind) {
  kind_ = kind;
  style_ = StyleOf(kind);
  enabled_ = true;
  announce_ = true;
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

std::optional<int> Autopilot::ReadCount(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  double scale = 1;
  if (!t.empty() && (t.back() == 'K' || t.back() == 'k' || t.back() == 'M')) {
    scale = t.back() == 'M' ? 1e6 : 1e3;
    t.remove_suffix(1);
  }
  double whole = 0, part = 0, place = 1;
  bool digits = false, point = false;
  for (char c : t) {
    if (c == '.' && !point && scale > 1) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (point)
        part += (c - '0') * (place /= 10);
      else
        whole = whole * 10 + (c - '0');
      if (whole > 2e9) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  const double n = (whole + part) * scale;
  if (!digits || n > 2e9) return std::nullopt;
  return static_cast<int>(std::lround(n));
}

ShopMove Autopilot::NextShopMove(ShopRule rule, const ShopView& v) {
  using M = ShopMove;
  constexpr int kUnread = ShopView::kUnread;
  if (rule == ShopRule::Never || v.Money == kUnread) return {};
  // A card's prices are read while it is in front.
  auto on = [&](int card, M::Kind what) {
    return v.Front == card ? M{what, card} : M{M::Focus, card};
  };
  auto unread = [&](int card) { return v.Stock[card] == kUnread || v.Buy[card] == kUnread; };
  if (rule == ShopRule::GrenadeWhenNone) {
    if (unread(0)) return {M::Focus, 0};
    if (v.Stock[0] == 0 && v.Money >= v.Buy[0]) return on(0, M::Buy);
    return {};
  }
  if (rule == ShopRule::UpgradeThenStock && !v.Upgraded) {
    for (int card : {0, 1}) {
      if (v.Upgrade[card] == kUnread) return {M::Focus, card};
      if (v.Upgrade[card] != ShopView::kMaxed && v.Money >= v.Upgrade[card])
        return on(card, M::Upgrade);
    }
  }
  for (int card : {0, 1})
    if (unread(card)) return {M::Focus, card};
  const int fewer = v.Stock[1] < v.Stock[0] ? 1 : 0;
  if (v.Money >= v.Buy[fewer]) return on(fewer, M::Buy);
  return {};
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
  pendingZ_ = -1e9f;
  haveAim_ = false;
  side_ = 0;
  button_ = {};
  ability_ = {};
  shop_ = {};
  shopOver_ = false;
  shopTaps_ = 0;
  focusing_ = -1;
  finger_.Down = false;
}

void Autopilot::BeginFrame(Engine& e) {
  FM_PROBE(autopilotProbe);
  if (!enabled_) return;
  if (announce_) {
    announce_ = false;
    Note(e, "player", {{"kind", std::string(NameOf(kind_))}});
  }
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

std::optional<std::string> Autopilot::Shows(Engine& e, const char* name) {
  SceneObject* o = Control(e, name);
  const Label* l = o ? o->GetComponent<Label>() : nullptr;
  if (!l || !Shown(o)) return std::nullopt;
  return l->Text;
}

bool Autopilot::Reacted(Reaction& r, const std::string& what, float lo, float hi) {
  if (r.What != what) {
    r.What = what;
    r.Left = Uniform(lo, hi);
    return false;
  }
  if ((r.Left -= Time::UnscaledDelta()) > 0) return false;
  r.What.clear();
  return true;
}

bool Autopilot::Reacted(const std::string& what) {
  return Reacted(button_, what, style_.ReactMin, style_.ReactMax);
}

void Autopilot::CloseOverlay(Engine& e, UiSystem& ui) {
  auto at = ui.TopOverlay()->LiveButton(ui.WindowSize());
  if (!at) {
    button_.What.clear();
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
    if (name == std::string_view("StartButton") && Shop(e)) return;
    if (Reacted(name)) Tap(e, name);
    return;
  }
  button_.What.clear();
  // The next time the start screen shows is another visit to the shop.
  shop_ = {};
  shopOver_ = false;
  shopTaps_ = 0;
  focusing_ = -1;
}

void Autopilot::ReadShop(Engine& e) {
  if (auto money = Shows(e, "MoneyCanvasText")) shop_.Money = ReadCount(*money).value_or(-1);
  shop_.Front = -1;
  for (int card : {0, 1})
    if (auto stock = Shows(e, kCardStock[card])) {
      shop_.Front = card;
      shop_.Stock[card] = ReadCount(*stock).value_or(ShopView::kUnread);
    }
  if (shop_.Front < 0) return;
  if (auto buy = Shows(e, "BuyPriceText"))
    shop_.Buy[shop_.Front] = ReadCount(*buy).value_or(ShopView::kUnread);
  if (auto up = Shows(e, "UpgradeByePriceText"))
    shop_.Upgrade[shop_.Front] =
        *up == "MAX" ? ShopView::kMaxed : ReadCount(*up).value_or(ShopView::kUnread);
}

bool Autopilot::FocusCard(Engine& e, int card) {
  // A side card comes to the front when tapped where the front card does not cover it.
  UiSystem* ui = UiSystem::Of(e);
  if (!ui) return false;
  // Where the cards stand as the screen shows them now (a headless run lays out on input).
  ui->Layout();
  SceneObject* side = Control(e, kCards[card]);
  const RectTransform* rt = side ? side->GetComponent<RectTransform>() : nullptr;
  if (!rt || !rt->LaidOut() || !Shown(side)) return false;
  const UiRect r = rt->ScreenRect();
  // No stock badge on show: the third card is in front.
  const int shownFront = shop_.Front >= 0 ? shop_.Front : 2;
  const RectTransform* front = nullptr;
  if (SceneObject* f = Control(e, kCards[shownFront])) front = f->GetComponent<RectTransform>();
  const float y = (r.Min.y + r.Max.y) / 2;
  for (float share : {0.5f, 0.1f, 0.9f}) {
    const Vec2 at(r.Min.x + (r.Max.x - r.Min.x) * share, y);
    if (front && front->LaidOut() && front->ScreenRect().Contains(at)) continue;
    Note(e, "tap", {{"object", std::string(kCards[card])}});
    ui->PointerDown(at);
    ui->PointerUp(at);
    return true;
  }
  return false;
}

bool Autopilot::Shop(Engine& e) {
  if (shopOver_ || style_.Shop == ShopRule::Never) return false;
  // First-start mode keeps the shop away.
  if (!Shown(Control(e, "Shop"))) return false;
  ReadShop(e);
  if (focusing_ >= 0 && shop_.Front != focusing_) {
    // The carousel is still turning: wait a while, then give up on it.
    if (!Reacted("shop turning")) return true;
    focusing_ = -1;
    shopOver_ = true;
    return false;
  }
  focusing_ = -1;
  const auto coins = Shows(e, "ShopNoticeText");
  const ShopMove move = NextShopMove(style_.Shop, shop_);
  if (move.What == ShopMove::Done || shopTaps_ >= style_.MaxShopTaps ||
      (coins && *coins == "NOT ENOUGH COINS")) {
    shopOver_ = true;
    return false;
  }
  const char* button = move.What == ShopMove::Buy       ? "BuyPriceButton"
                       : move.What == ShopMove::Upgrade ? "UpgradeButton"
                                                        : nullptr;
  if (button) {
    SceneObject* o = Control(e, button);
    const Button* b = o ? o->GetComponent<Button>() : nullptr;
    if (!b || !Shown(o) || b->Greyed || !b->Interactable) {
      shopOver_ = true;
      return false;
    }
  }
  if (!Reacted(std::string("shop ") + (button ? button : kCards[move.Card]) + " " +
               std::to_string(shopTaps_)))
    return true;
  ++shopTaps_;
  if (!button) {
    if (!FocusCard(e, move.Card)) shopOver_ = true;
    focusing_ = move.Card;
    return !shopOver_;
  }
  Tap(e, button);
  if (move.What == ShopMove::Upgrade) shop_.Upgraded = true;
  return true;
}

void Autopilot::UseAbilities(Engine& e) {
  if (!style_.Abilities) return;
  abilityPause_ -= Time::Delta();
  if (abilityPause_ > 0) return;
  PlayerMilitary* player = PlayerMilitary::_PlayerMilitary.Get();
  BotMilitary* rival = BotMilitary::_BotMilitary.Get();
  const Camera* camera = Camera::Main();
  if (!player || !rival || !player->playerMove || !camera) return;
  const Vec3 at = player->playerMove->GetTransform().Position();
  const CameraMatrices view = camera->CurrentView();
  // Rival units in view and near along the ground; a boss is one big target, not a crowd.
  // Only a rival that a boss has joined is looked over for it.
  const bool boss = rival->AnchorIsStandIn();
  int near = 0;
  for (const auto& unit : rival->EnemyFollowers) {
    if (!unit) continue;
    const Vec3 p = unit->GetTransform().Position();
    if (std::hypot(p.x - at.x, p.z - at.z) >= style_.AbilityRange || !OnScreen(view, p)) continue;
    const SceneObject& o = unit->Owner();
    if (!boss || (!o.GetComponent<Boss>() && !o.GetComponent<Boss2>())) ++near;
  }
  const auto* grenade = Control(e, "TrowGrenadeButton");
  const auto* strike = Control(e, "CallAirStrikeButton");
  if (near < style_.AbilityCrowd || !(Shown(grenade) || Shown(strike))) {
    ability_.What.clear();
    return;
  }
  if (!Reacted(ability_, "crowd", style_.ReactMin, style_.ReactMax)) return;
  if (style_.AbilityChance < 1 && Uniform(0, 1) >= style_.AbilityChance) {
    abilityPause_ = Uniform(1.0f, 2.5f);  // let the moment pass
    return;
  }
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
  // Only the gates in the band and in view are read: the rest would be passed over or are
  // not on the screen.
  const Camera* camera = Camera::Main();
  if (!camera) return {};
  const CameraMatrices view = camera->CurrentView();
  auto inBand = [&](const Vec3& p) {
    return !(p.z < near || p.z > far || std::abs(p.x - centre) > band) && OnScreen(view, p);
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
  // The crowd is as big as its count over the runner says.
  int crowd = 0;
  if (Player::_player_.Get())
    if (auto count = Shows(e, "PlayerCount")) crowd = ReadCount(*count).value_or(0);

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
  bool judge = !front.empty() && std::abs(frontZ - pairZ_) > kPairDepth;
  if (judge && style_.SteerReactMax > 0) {
    // A pair newly in view is judged a reaction time later.
    if (std::abs(frontZ - pendingZ_) > kPairDepth) {
      pendingZ_ = frontZ;
      steerWait_ = Uniform(style_.SteerReactMin, style_.SteerReactMax);
    }
    judge = (steerWait_ -= Time::Delta()) <= 0;
  }
  if (judge && style_.OneLane) {
    // One drag to the gate line of its side, held to the end.
    judge = side_ == 0 && front.size() >= 2;
    if (judge) {
      side_ = Uniform(0, 1) < 0.5f ? -1 : 1;
      const auto [lo, hi] =
          std::minmax_element(front.begin(), front.end(),
                              [](const SeenGate& a, const SeenGate& b) { return a.X < b.X; });
      pairZ_ = frontZ;
      aimX_ = side_ < 0 ? lo->X : hi->X;
      haveAim_ = true;
      Note(e, "steer", {{"x", static_cast<double>(aimX_)}, {"z", static_cast<double>(frontZ)}});
    }
    judge = false;
  }
  if (judge) {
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
  float nearest = style_.OneLane ? 0 : 12;  // metres: a pickup further off waits
  for (auto& o : pickups_)
    if (Vec3 p; ahead(o, p) && p.z < gateAhead - 4 && p.z - at.z < nearest) {
      nearest = p.z - at.z;
      aim = p.x;
    }
  for (auto& o : mines_)
    if (Vec3 p; !style_.OneLane && ahead(o, p) && p.z - at.z < style_.MineLookAhead &&
                p.z < gateAhead - 1 && std::abs(p.x - aim) < style_.MineMargin)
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
  // {"autopilot": true | false | KIND}: true is the average player.
  ScriptRunner::RegisterStep(
      "autopilot",
      {.check =
           [](const Value& step, const std::string& where) {
             for (const auto& [k, v] : step.AsObject())
               if (k != "autopilot") throw ContentError(where + ": unexpected key \"" + k + "\"");
             const Value& v = *step.Find("autopilot");
             if (v.IsBool() || (v.IsString() && ParsePlayerKind(v.AsString()))) return;
             throw ContentError(where + ": \"autopilot\" takes true, false or a kind of player (" +
                                PlayerKindNames() + ")" +
                                (v.IsString() ? ", got \"" + v.AsString() + "\"" : ""));
           },
       .run =
           [](ScriptRunner& r, const Value& step) {
             Autopilot* pilot = Autopilot::Of(r.GetEngine());
             if (!pilot) {
               Log::Error("script: this run has no autopilot");
               return 1;
             }
             const Value& v = *step.Find("autopilot");
             if (v.IsBool())
               pilot->SetEnabled(v.AsBool());
             else
               pilot->Play(*ParsePlayerKind(v.AsString()));
             return 0;
           }});
  return true;
}();

}  // namespace

}  // namespace fm
