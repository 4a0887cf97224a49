/*
 * Carries out what gates, pickups and buttons ask of the player's army, and plays the sounds its
 * fights ask for. OnCreate publishes the static instance and fills the infantry pools, then
 * OnStart finds the stock UI and the rival. Spawn batches append to PlayerFollowers over several
 * frames, and Balancer compares that list with the rival's when a batch completes. OnUpdate runs
 * the timers that decide whether a stock ability is ready or a throttled sound may play.
 */
#include "army/PlayerMilitary.h"

#include "army/BotMilitary.h"
#include "army/Spawning.h"
#include "platform/core/ComponentApi.h"
#include "platform/core/Engine.h"
#include "platform/services/Services.h"
#include "progress/Progress.h"
#include "projectiles/Grenade.h"
#include "units/Combat.h"
#include "units/IDamageble.h"
#include "units/Soldier.h"
#include "units/Tank.h"

namespace fm {

FM_COMPONENT(PlayerMilitary);
FM_COMPONENT(LevelChangeVehicles);

void PlayerMilitary::Describe(Schema<PlayerMilitary>& s) {
  s.Field("audioSource", &PlayerMilitary::audioSource)
      .Field("GunShot", &PlayerMilitary::GunShot)
      .Field("TankShot", &PlayerMilitary::TankShot)
      .Field("Explosion", &PlayerMilitary::Explosion)
      .Field("GrenadeExplosion", &PlayerMilitary::GrenadeExplosion)
      .Field("RocketLaunch", &PlayerMilitary::RocketLaunch)
      .Field("UnitHit", &PlayerMilitary::UnitHit)
      .Field("UnitDeath", &PlayerMilitary::UnitDeath)
      .Field("FireRate", &PlayerMilitary::FireRate)
      .Field("GunShotTimer", &PlayerMilitary::GunShotTimer)
      .Field("MachineGunner", &PlayerMilitary::MachineGunner)
      .Field("RPGMen", &PlayerMilitary::RPGMen)
      .Field("Tank", &PlayerMilitary::Tank)
      .Field("Grenade", &PlayerMilitary::Grenade)
      .Field("GrenadeDamage", &PlayerMilitary::GrenadeDamage)
      .Check(InRange(0, kMaxHitPoints))
      .Field("GrenadeReloading", &PlayerMilitary::GrenadeReloading)
      .Field("GrenadeTimer", &PlayerMilitary::GrenadeTimer)
      .Field("Car", &PlayerMilitary::Car)
      .Field("Helicopter", &PlayerMilitary::Helicopter)
      .Field("FollowerSpawnPoint", &PlayerMilitary::FollowerSpawnPoint)
      .Field("FollowerAirSpawnPoint", &PlayerMilitary::FollowerAirSpawnPoint)
      .Field("AirStrikeAnimator", &PlayerMilitary::AirStrikeAnimator)
      .Field("_AirStrike", &PlayerMilitary::_AirStrike)
      .Field("AirStrikeReloading", &PlayerMilitary::AirStrikeReloading)
      .Field("AirStrikeTimer", &PlayerMilitary::AirStrikeTimer)
      .Field("PlayerFollowers", &PlayerMilitary::PlayerFollowers)
      .Field("VibrationState", &PlayerMilitary::VibrationState)
      .Field("ui", &PlayerMilitary::ui)
      .Method("AddUnits", &PlayerMilitary::AddUnits)
      .Method("AddMoney", &PlayerMilitary::AddMoney)
      .Method("Balancer", &PlayerMilitary::Balancer)
      .Method("PlayaudioGunShot", &PlayerMilitary::PlayaudioGunShot)
      .Method("PlayTankShotSound", &PlayerMilitary::PlayTankShotSound)
      .Method("PlayRocketLaunch", &PlayerMilitary::PlayRocketLaunch)
      .Method("PlayExplosionSound", &PlayerMilitary::PlayExplosionSound)
      .Method("PlayGrenadeExplosion", &PlayerMilitary::PlayGrenadeExplosion)
      .Method("ThrowGrenade", &PlayerMilitary::ThrowGrenade)
      .Method("CallAirStrike", &PlayerMilitary::CallAirStrike)
      .Method("AddGrenade", &PlayerMilitary::AddGrenade)
      .Method("AddAirStrike", &PlayerMilitary::AddAirStrike);
}

// The templates must be copied into the new pool before StartPooling, which creates units from
// them at once and ignores later calls. The static instance is set here because
// LevelChangeVehicles uses it in its OnStart.
void PlayerMilitary::OnCreate() {
  _PlayerMilitary = this;
  playerMove = GetComponent<PlayerMove>();
  auto& pool = Owner().AddComponent<PoolUnits>();
  poolUnits = &pool;
  pool.MachineGunner = MachineGunner;
  pool.RPGMen = RPGMen;
  pool.StartPooling();
}

void PlayerMilitary::OnStart() {
  ui = FindFirst<IStocks>();
  _BotMilitary = FindFirst<BotMilitary>();
  int v = Progress::Stored(Progress::Vibration);
  // Only 1 and 0 override the flag; with any other stored value VibrationState keeps what it had.
  if (v == 1)
    VibrationState = true;
  else if (v == 0)
    VibrationState = false;
}

// The sound timers count up without limit, while the reload timers count down and may end slightly
// below zero: 0.01 s left and a 0.02 s frame give -0.01. Readiness is therefore tested as "not
// above 0".
void PlayerMilitary::OnUpdate() {
  GunShotTimer += Time::Delta();
  sinceUnitHit_ += Time::Delta();
  sinceUnitDeath_ += Time::Delta();
  if (GrenadeTimer > 0) GrenadeTimer -= Time::Delta();
  if (AirStrikeTimer > 0) AirStrikeTimer -= Time::Delta();
}

void PlayerMilitary::OnLateUpdate() {
  // The trace's view of both armies, whenever either count changes.
  BotMilitary* bot = Rival();
  int p = static_cast<int>(PlayerFollowers.size());
  int r = bot ? static_cast<int>(bot->EnemyFollowers.size()) : 0;
  // The traced counts start at -1, so the first frame emits even when both armies are empty.
  if (p != tracedPlayer_ || r != tracedRival_) {
    tracedPlayer_ = p;
    tracedRival_ = r;
    Engine::Current().Emit("armies", {{"player", p}, {"rival", r}});
  }
}

// The stock can be a local of references because the spawn routines copy the template and
// gathering point. They keep references only to the pool and PlayerFollowers, which outlive this
// call. A batch that runs out of pooled units ends without calling Balancer.
void PlayerMilitary::AddUnits(int amount, int index) {
  Vibrate(HapticPattern::Light);
  ArmyStock stock{*poolUnits, Tank, Car, Helicopter, FollowerSpawnPoint, FollowerAirSpawnPoint};
  StartBatch(*this, amount, index, stock, PlayerFollowers, [this] { Balancer(); });
}

void PlayerMilitary::ThrowGrenade(bool isTrigger) {
  BotMilitary* bot = Rival();
  // This test comes before the spending, so pressing the button with no rival unit to aim at costs
  // no grenade.
  if (!bot || bot->EnemyFollowers.empty()) return;
  if (!isTrigger) {
    if (GrenadeTimer > 0 || Progress::Get(Progress::Grenade) < 1 || !ui) return;
    ui->SpendGrenade();
  }
  Vibrate(HapticPattern::Light);
  Transform& runner = GetTransform();
  SceneObject* grenade = ::fm::Instantiate(Grenade, runner.Position(), runner.Rotation());
  const auto& list = bot->EnemyFollowers;
  Transform* target = PickTarget(list, ListBound(static_cast<int>(list.size())));
  if (grenade) {
    // Inside this class the name Grenade means the template member, so the component type needs
    // its fm:: qualifier.
    if (auto* g = grenade->GetComponent<fm::Grenade>()) {
      g->Damage = GrenadeDamage;
      g->Target = target;
    }
    grenade->SetLayer(LayerByName(names::kBulletLayer));
  }
  // A free throw from a pickup restarts the reload too, so it delays the next throw from the
  // stock.
  GrenadeTimer = GrenadeReloading;
}

// Needs no rival units, unlike a grenade. The stock path stops while reloading, with less than one
// strike left or without a UI to spend it; a pickup skips these checks but still restarts the
// reload.
void PlayerMilitary::CallAirStrike(bool isTrigger) {
  if (!isTrigger) {
    if (AirStrikeTimer > 0 || Progress::Get(Progress::AirStrike) < 1 || !ui) return;
    ui->SpendAirStrike();
  }
  if (AirStrikeAnimator) AirStrikeAnimator->SetTrigger("strike");
  AirStrikeTimer = AirStrikeReloading;
}

void PlayerMilitary::AddGrenade() {
  if (ui) ui->AddGrenade();
}

void PlayerMilitary::AddAirStrike() {
  if (ui) ui->AddAirStrike();
}

void PlayerMilitary::AddMoney(int Money) {
  ui->AddMoney(Money);
}

// With 10 followers against 13, the difference is 3, so the first three live soldiers or tanks
// gain 80 health each. Without a rival the other count is 0, which can't exceed ours, so nobody
// gets a bonus.
void PlayerMilitary::Balancer() {
  BotMilitary* bot = Rival();
  BalanceArmy<Soldier>(PlayerFollowers, bot ? static_cast<int>(bot->EnemyFollowers.size()) : 0, 80,
                       80);
}

// Affects batches started from now on; one already running keeps the template it copied.
void PlayerMilitary::ChangeUnits(Template tank, Template helicopter) {
  Tank = std::move(tank);
  Helicopter = std::move(helicopter);
}

void PlayerMilitary::Vibrate(HapticPattern pattern) {
  if (VibrationState) Services::Current().Haptics().Play(pattern);
}

// The gap must be exceeded, not just reached: 0.1 s is refused, 0.12 s is accepted and the timer
// goes back to 0. A refusal leaves the timer running.
bool PlayerMilitary::TakeGap(float& since) {
  if (!(since > kShotSoundGap)) return false;
  since = 0;
  return true;
}

void PlayerMilitary::PlayThrottled(const AudioClip& clip) {
  BotMilitary* bot = Rival();
  // TakeGap stays last because it resets the timer; asked earlier, it would use up the gap for a
  // sound that isn't played. Gun, tank and rocket shots share GunShotTimer, so a tank shot 0.05 s
  // after a gun shot is silent.
  if (bot && !bot->EnemyFollowers.empty() && TakeGap(GunShotTimer)) audioSource->PlayOneShot(clip);
}

void PlayerMilitary::PlayaudioGunShot() {
  PlayThrottled(GunShot);
}
void PlayerMilitary::PlayTankShotSound() {
  PlayThrottled(TankShot);
}
void PlayerMilitary::PlayRocketLaunch() {
  PlayThrottled(RocketLaunch);
}
// Explosions bypass the throttle: each call plays, even right after a shot or with no rival left.
void PlayerMilitary::PlayExplosionSound() {
  audioSource->PlayOneShot(Explosion);
}
void PlayerMilitary::PlayGrenadeExplosion() {
  audioSource->PlayOneShot(GrenadeExplosion);
}
// Unlike the shots these need no rival units: the last one's death sounds too.
void PlayerMilitary::PlayUnitHit() {
  // The clip is tested first so that a missing one doesn't take the gap. Hits and deaths have
  // separate timers, so a hit can't silence the death that follows it.
  if (UnitHit && TakeGap(sinceUnitHit_)) audioSource->PlayOneShot(UnitHit);
}
void PlayerMilitary::PlayUnitDeath() {
  if (UnitDeath && TakeGap(sinceUnitDeath_)) audioSource->PlayOneShot(UnitDeath);
}

void LevelChangeVehicles::Describe(Schema<LevelChangeVehicles>& s) {
  s.Field("Tank", &LevelChangeVehicles::Tank).Field("Helicopter", &LevelChangeVehicles::Helicopter);
}

// Replaces both templates together, so a level that sets just one leaves the other empty.
// PlayerMilitary's OnCreate must have run before this.
void LevelChangeVehicles::OnStart() {
  PlayerMilitary::_PlayerMilitary->ChangeUnits(Tank, Helicopter);
}

// The rival taken at the start, or the one there is now (a call before the start).
BotMilitary* PlayerMilitary::Rival() const {
  return _BotMilitary ? _BotMilitary.Get() : BotMilitary::_BotMilitary.Get();
}

}  // namespace fm
