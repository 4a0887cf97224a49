#include "crowd/CrowdRun.h"

#include <algorithm>
#include <cmath>

#include "army/PlayerMove.h"
#include "crowd/BotBrain.h"
#include "crowd/EnemyFollower.h"
#include "crowd/Follower.h"
#include "crowd/Player.h"
#include "hud/UI.h"
#include "platform/physics/Collider.h"
#include "units/Combat.h"

namespace fm {

FM_COMPONENT(CrowdRun);

void CrowdRun::Describe(Schema<CrowdRun>& s) {
  s.Field("PlayerFinishPos", &CrowdRun::PlayerFinishPos)
      .Field("PlayerFollowerPos", &CrowdRun::PlayerFollowerPos)
      .Field("EnemyFinishPos", &CrowdRun::EnemyFinishPos)
      .Field("EnemyFollowerPos", &CrowdRun::EnemyFollowerPos)
      .Field("RunSpeed", &CrowdRun::RunSpeed)
      .Field("StartFollowers", &CrowdRun::StartFollowers)
      .Field("ClashRate", &CrowdRun::ClashRate)
      .Field("isFinish", &CrowdRun::isFinish)
      .Field("clashOwed", &CrowdRun::clashOwed);
}

void CrowdRun::OnStart() {
  ui_ = FindFirst<UI>();
  player_ = Player::_player_;
  bot_ = FindFirst<BotBrain>();
  if (BotBrain* b = bot_.Get()) b->TakeLane();
  // A crowd run has no level number of its own.
  if (ui_ && ui_->LevelCanvas) ui_->LevelCanvas->Owner().SetActive(false);
  Hold(true);
}

// Held: no forward run and no bot decisions; the bot's first check is made at the start.
void CrowdRun::Hold(bool held) {
  if (Player* p = player_.Get())
    if (auto* move = p->GetComponent<PlayerMove>(); move && !move->Finish)
      move->MoveForwardSpeed = held ? 0 : RunSpeed;
  if (BotBrain* b = bot_.Get()) {
    b->SpeedZ = held ? 0 : RunSpeed;
    b->Think = !held;
    if (!held) b->timer = 0;
  }
}

void CrowdRun::OnUpdate() {
  if (!started_) {
    if (ui_ && !ui_->GameStarted) return;
    started_ = true;
    Hold(false);
    if (ui_) {
      // The army's ability buttons have nothing to act on in a crowd run.
      for (auto* o : {&ui_->TrowGrenadeButton, &ui_->HaveGrenade, &ui_->CallAirStrikeButton,
                      &ui_->HaveAirStrike})
        if (*o) (*o)->SetActive(false);
    }
    if (Player* p = player_.Get()) p->SpawnFollower(StartFollowers);
    if (BotBrain* b = bot_.Get()) b->SpawnFollower(StartFollowers);
  }
  if (!isFinish || outcome_ != Outcome::Undecided) return;
  // The same pairs a second whatever the frame rate; none while paused (no game time).
  clashOwed = std::max(0.0, clashOwed + std::max(0.0f, ClashRate) * Time::Delta());
  const int pairs = static_cast<int>(std::floor(clashOwed + kClashTolerance));
  clashOwed = std::max(0.0, clashOwed - pairs);
  for (int i = 0; i < pairs; ++i)
    if (!Clash()) break;
}

// One member of each crowd falls: the front ranks meet.
bool CrowdRun::Clash() {
  Player* p = player_.Get();
  BotBrain* b = bot_.Get();
  if (!p || !b || p->followers.empty() || b->EnemyFollowers.empty()) return false;
  CauseScope cause(DamageCause::Clash);
  if (Follower* f = p->followers.back().Get())
    f->Damage(f->Health, 0);
  else
    p->followers.pop_back();
  if (EnemyFollower* e = b->EnemyFollowers.back().Get())
    e->Damage(e->Health, 0);
  else
    b->EnemyFollowers.pop_back();
  return true;
}

void CrowdRun::OnTriggerEnter(Collider& other) {
  SceneObject& o = other.Owner();
  if (o.GetComponent<Player>()) {
    if (auto* move = o.GetComponent<PlayerMove>()) {
      move->MoveForwardSpeed = 0;
      move->Finish = true;
      move->FinishPostion(PlayerFinishPos, PlayerFollowerPos);
    }
    if (!isFinish) clashOwed = 1;  // the front ranks meet on arrival
    isFinish = true;
  } else if (auto* bot = o.GetComponent<BotBrain>()) {
    bot->SpeedZ = 0;
    bot->Think = false;
    bot->FinishPostion(EnemyFinishPos, EnemyFollowerPos);
  }
}

void CrowdRun::OnLateUpdate() {
  if (!isFinish || outcome_ != Outcome::Undecided) return;
  Player* p = player_.Get();
  BotBrain* b = bot_.Get();
  const bool rivalGone = !b || b->EnemyFollowers.empty();
  const bool playerGone = !p || p->followers.empty();
  if (rivalGone) {
    outcome_ = Outcome::Won;
    if (ui_) ui_->ShowVictoryScreen();
  } else if (playerGone) {
    outcome_ = Outcome::Lost;
    if (ui_) ui_->Fail();
  }
}

}  // namespace fm
