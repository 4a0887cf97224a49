#pragma once
// A player made of code: plays the army runner through the controls a player has. It looks
// at what the screen shows (the gates' colours, icons and numbers and where they stand, the
// mines, the pickups, the buttons on show, where the armies are), holds one finger on the
// screen to steer, and taps buttons. Its judgement is a person's: it weighs the offers by
// eye (with some noise), reacts late and steers a little off, all drawn from its own random
// sequence seeded by the run's seed, so the game's own random sequence is left alone.
#include <cstdint>
#include <map>
#include <random>
#include <string>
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
  float AbilityRange = 16;  // rival units this close make a grenade or air strike worth it
  int AbilityCrowd = 3;     // ... this many of them
};

class Autopilot : public EngineSystem {
 public:
  static constexpr int kFingerId = 90;  // apart from the mouse (0) and device fingers (1...)

  explicit Autopilot(uint64_t seed = 1, AutopilotStyle style = {});
  static Autopilot* Of(Engine& engine) { return engine.GetSystem<Autopilot>(); }

  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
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
  bool Tap(Engine& e, const char* object);
  SceneObject* Control(Engine& e, const char* name);
  // True once `what` has been on show for a reaction time (drawn when it first shows).
  bool Reacted(const std::string& what);
  float Uniform(float lo, float hi);
  void Note(Engine& e, const std::string& what, Value::Object fields);

  AutopilotStyle style_;
  std::mt19937_64 rng_;
  bool enabled_ = false;
  bool worthRead_ = false;  // the content's worth table, read at the first scene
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
  // A button waits a reaction time after it shows.
  std::string waitingFor_;
  float waitLeft_ = 0;
  float abilityPause_ = 0;
};

}  // namespace fm
