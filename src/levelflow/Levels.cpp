/*
 * Turns the stored progress into one built level. While the stored level is within Lvls it is the
 * position itself; beyond that the separate Levels count, which Finish raises on each win, takes
 * over. Reset skips both and returns before the start is reported.
 */
#include "levelflow/Levels.h"

#include "army/BotMilitary.h"
#include "platform/services/Services.h"
#include "progress/Progress.h"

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
  // Positions count from 1; at() throws for one outside the list instead of reading past it.
  Instantiate(Lvls.at(static_cast<std::size_t>(position - 1)), Vec3(0), kIdentity);
}

void Levels::OnStart() {
  const int n = static_cast<int>(Lvls.size());
  if (Reset) {
    LevelNumber = 1;
    Progress::Set(Progress::Level, 1);
    Progress::Set(Progress::GrenadeDamage, 10);
    Build(LevelNumber);
    return;
  }
  const int level = Progress::Get(Progress::Level);
  if (level > n) {
    // With 10 templates, a count of 9 builds the ninth, while 10 goes back to 3.
    if (Progress::Get(Progress::Levels) >= n) Progress::Set(Progress::Levels, 3);
    LevelNumber = Progress::Get(Progress::Levels);
    Progress::Set(Progress::Level, level);
    Build(LevelNumber);
  } else {
    Log::Info(level);
    LevelNumber = level;
    Progress::Set(Progress::Level, LevelNumber);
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
  Services::Current().Publisher().ReportLevelStarted(level);
}

}  // namespace fm
