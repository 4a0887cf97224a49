#include "levelflow/Levels.h"

#include "army/BotMilitary.h"
#include "platform/services/Services.h"

namespace fm {

FM_COMPONENT(Levels);
FM_COMPONENT(BossLevel);

void Levels::Describe(Schema<Levels>& s) {
  s.Field("Reset", &Levels::Reset)
      .Field("Lvls", &Levels::Lvls)
      .Check(AtLeastItems(kMinLevels))
      .Field("LevelNumber", &Levels::LevelNumber);
}

void Levels::OnCreate() {
  _levels = this;
}

void Levels::Build(int position) {
  Instantiate(Lvls.at(static_cast<std::size_t>(position - 1)), Vec3(0), kIdentity);
}

void Levels::OnStart() {
  const int n = static_cast<int>(Lvls.size());
  if (Reset) {
    LevelNumber = 1;
    Store::SetInt("level", 1);
    Store::SetInt("GrenadeDamage", 10);
    Build(LevelNumber);
    return;
  }
  const int level = Store::GetInt("level", 1);
  if (level > n) {
    if (Store::GetInt("levels", 1) >= n) Store::SetInt("levels", 3);
    LevelNumber = Store::GetInt("levels", 1);
    Store::SetInt("level", Store::GetInt("level", 1));
    Build(LevelNumber);
  } else {
    Log::Info(Store::GetInt("level", 1));
    LevelNumber = Store::GetInt("level", 1);
    Store::SetInt("level", LevelNumber);
    Log::Warning(LevelNumber);
    Log::Warning(n);
    Build(LevelNumber);
    if (Lvls[LevelNumber - 1].Has<BossLevel>()) {
      Log::Info("BOSS");
      if (BotMilitary* bot = FindFirst<BotMilitary>()) {
        bot->animator->Owner().SetActive(false);
        bot->SpeedX = 0;
      }
    }
  }
  Services::Current().Publisher().ReportLevelStarted(Store::GetInt("level", 1));
}

}  // namespace fm
