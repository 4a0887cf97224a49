#pragma once
// A player made of code: plays the army runner through the controls a player has. It looks
// at what the screen shows (the gates' colours, icons and numbers and where they stand, the
// mines, the pickups, the buttons on show, where the armies are), holds one finger on the
// screen to steer, and taps buttons. Its judgement is a person's: it weighs the offers by
// eye (with some noise), reacts late and steers a little off, all drawn from its own random
// sequence seeded by the run's seed, so the game's own random sequence is left alone.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/core/PositionCache.h"
#include "platform/input/Touch.h"

namespace fm {

class Gate;
class GateMilitary;
class PlayerMove;
class UiSystem;

// What one gate shows a player: an army gate's unit icon and number, or a crowd gate's sum
// ("+ 10", "- 6", "X 2", "/ 3").
struct SeenGate {
  float X = 0, Z = 0;       // world position
  bool PlayerLane = false;  // the player's (blue) look
  int Kind = 0;             // 1 machine gunners, 2 RPG men, 3 tanks, 4 cars, 5 helicopters; 0 none
  char Op = '+';            // a crowd gate's operation: '+', '-', 'X' or '/'
  int Number = 0;           // the number on its label
};

// The players the autopilot can be, from the least to the most able.
enum class PlayerKind { Careless, Novice, Average, Skilled };
const char* NameOf(PlayerKind kind);
std::optional<PlayerKind> ParsePlayerKind(std::string_view name);
// The kinds' names as a list for messages: "careless, novice, average or skilled".
std::string PlayerKindNames();

// What a player buys on the start screen before a run.
enum class ShopRule {
  Never,
  GrenadeWhenNone,   // one grenade, when it holds none and can pay for it
  Stock,             // grenades and air strikes, the one it holds fewer of, while it can pay
  UpgradeThenStock,  // one upgrade it can pay for (grenade damage first), then as Stock
};

// What the shop shows a player, as far as it has read it: per card (0 grenades, 1 air strikes)
// the stock, the buy price and the upgrade price (kUnread until that card was in front).
struct ShopView {
  static constexpr int kUnread = -1, kMaxed = -2;  // kMaxed: the upgrade shows "MAX"
  int Money = kUnread;
  int Front = -1;  // the card in front: 0, 1, or another (the third card)
  int Stock[2] = {kUnread, kUnread};
  int Buy[2] = {kUnread, kUnread};
  int Upgrade[2] = {kUnread, kUnread};
  bool Upgraded = false;  // this visit's one upgrade is done
};
// The shopper's next tap: bring a card to the front, buy or upgrade on the card in front, or
// nothing more.
struct ShopMove {
  enum Kind { Done, Focus, Buy, Upgrade } What = Done;
  int Card = 0;
};

// How the autopilot plays; defaults are an attentive but imperfect player.
struct AutopilotStyle {
  float LookAhead = 16;                     // metres ahead at which a gate pair is read
  float ValueNoise = 0.25f;                 // spread of the eye's estimate of a gate's worth
  float Blunder = 0.02f;                    // chance of taking the other gate of a pair anyway
  float AimSpread = 0.35f;                  // metres the finger aims off the gate's middle
  float MaxDragPixels = 18;                 // finger speed per frame
  float ReactMin = 0.35f, ReactMax = 0.9f;  // seconds before a shown button is tapped
  float MineMargin = 1.3f;                  // sideways distance kept from a mine ahead
  float MineLookAhead = 7;                  // metres ahead at which a mine is dodged
  float AbilityRange = 16;  // rival units on screen this close along the ground make a
  int AbilityCrowd = 3;     // grenade or air strike worth it, this many of them
  bool Abilities = true;    // uses the grenade and air-strike buttons at all
  float AbilityChance = 1;  // chance that a moment for an ability is taken once noticed
  float SteerReactMin = 0, SteerReactMax = 0;  // seconds before a pair in view is judged
  bool OneLane = false;  // steers once to one gate line of the first pair and holds it
  ShopRule Shop = ShopRule::Never;
  int MaxShopTaps = 12;  // a visit to the shop ends after this many taps
};
// The style of each kind of player.
AutopilotStyle StyleOf(PlayerKind kind);

class Autopilot : public EngineSystem {
 public:
  static constexpr int kFingerId = 90;  // apart from the mouse (0) and device fingers (1...)

  explicit Autopilot(uint64_t seed = 1, AutopilotStyle style = {});
  static Autopilot* Of(Engine& engine) { return engine.GetSystem<Autopilot>(); }

  // On as the average player, or off.
  void SetEnabled(bool on);
  // On as that kind of player.
  void Play(PlayerKind kind);
  bool Enabled() const { return enabled_; }
  PlayerKind Kind() const { return kind_; }
  // The finger; the input system polls it with the other sources.
  TouchSource& Touches() { return finger_; }

  void BeginFrame(Engine& e) override;
  void SceneLoaded(Engine& e, Scene& s) override;

  // A gate's worth to the eye: units it gives, weighted by what each kind is worth in a
  // fight. Negative numbers take units away.
  static float Worth(int kind, int number);
  // Reads what each kind is worth from the content's autopilot/worth.json (measured by
  // tools/balance worth). A missing or bad file is logged, naming the file and field, and
  // every kind is then worth 1; returns whether the file was good.
  static bool LoadWorth(const Content& content);
  // What a gate is worth to a crowd of `crowd` followers: how many it gains (or loses).
  static float Worth(const SeenGate& gate, int crowd);
  // Reads a gate as it looks now.
  static SeenGate Look(const GateMilitary& gate);
  static SeenGate Look(const Gate& gate);
  // The same, with the gate's position known.
  static SeenGate Look(const GateMilitary& gate, const Vec3& at);
  static SeenGate Look(const Gate& gate, const Vec3& at);
  // The sideways point to steer to for the pair at the front: the gate of the pair with the
  // greater estimated worth (each estimate scaled by its own noise factor).
  static float Choose(const SeenGate& a, const SeenGate& b, float noiseA, float noiseB,
                      int crowd = 0);
  // A count as a label shows it: "12", "1.2K", "3M"; nullopt for anything else.
  static std::optional<int> ReadCount(std::string_view text);
  // The shopper's next tap by its rule from what the shop shows.
  static ShopMove NextShopMove(ShopRule rule, const ShopView& shop);

 private:
  // One finger held on the screen, moved by the autopilot each frame.
  class Finger : public TouchSource {
   public:
    void Poll(std::vector<TouchPoint>& out) override;
    bool Down = false;
    Vec2 Position{270, 700};
    Vec2 Delta{0, 0};
  };

  void Steer(Engine& e);
  void TapWhenShown(Engine& e);
  void CloseOverlay(Engine& e, UiSystem& ui);
  void UseAbilities(Engine& e);
  // One step of the shopping on the start screen; false once it is over for this visit.
  bool Shop(Engine& e);
  void ReadShop(Engine& e);
  bool FocusCard(Engine& e, int card);
  bool Tap(Engine& e, const char* object);
  SceneObject* Control(Engine& e, const char* name);
  // A label's text as shown, or nullopt when it is not on show.
  std::optional<std::string> Shows(Engine& e, const char* name);
  // Something waited on for a reaction time.
  struct Reaction {
    std::string What;
    float Left = 0;
  };
  // True once `what` has been on show for a reaction time (drawn when it first shows).
  bool Reacted(Reaction& r, const std::string& what, float lo, float hi);
  bool Reacted(const std::string& what);
  float Uniform(float lo, float hi);
  void Note(Engine& e, const std::string& what, Value::Object fields);

  AutopilotStyle style_;
  std::mt19937_64 rng_;
  bool enabled_ = false;
  bool worthRead_ = false;  // the content's worth table, read at the first scene
  PlayerKind kind_ = PlayerKind::Average;
  bool announce_ = false;  // the kind is traced in the next frame
  Finger finger_;
  // A watched object and where it stands, read again only when it has moved.
  template <class T>
  struct Watched {
    Ref<T> Item;
    PositionCache At;
  };

  // The gates of the sideways band around `centre` between the depths `near` and `far` as
  // they look now, after a look over the scene for what is on the track.
  std::vector<SeenGate> Scan(Engine& e, float near, float far, float centre, float band);

  std::vector<Watched<GateMilitary>> gates_;
  std::vector<Watched<Gate>> crowdGates_;
  std::vector<Watched<SceneObject>> mines_, pickups_;
  Ref<PlayerMove> runner_;
  std::map<std::string, Ref<SceneObject>, std::less<>> controls_;
  uint64_t scanned_ = 0;  // frame of the last look over the scene's gates

  // The pair being steered for and where to.
  float pairZ_ = -1e9f;
  float aimX_ = 0;
  bool haveAim_ = false;
  float lastX_ = 0;
  float gain_ = 0.02f;  // metres per pixel, learned from how the runner answers the finger
  float lastDrag_ = 0;
  // A button waits a reaction time after it shows; so does a moment for an ability.
  Reaction button_, ability_;
  float abilityPause_ = 0;
  // A pair in view waits a reaction time before it is judged.
  float pendingZ_ = -1e9f;
  float steerWait_ = 0;
  // The one-lane player's side (-1 left, +1 right, 0 not drawn yet) and whether it steered.
  int side_ = 0;
  // This visit to the shop.
  ShopView shop_;
  bool shopOver_ = false;
  int shopTaps_ = 0;
  int focusing_ = -1;  // the card asked to the front, until it is there
};

}  // namespace fm
