#include "levelflow/RunView.h"

#include <algorithm>
#include <cmath>

#include "army/BotMilitary.h"
#include "army/GateMilitary.h"
#include "army/PlayerMilitary.h"
#include "army/PlayerMove.h"
#include "levelflow/Finish.h"
#include "units/IRunState.h"

namespace fm {

FM_COMPONENT(RunView);

namespace {

// Rows closer than this along the track are one row.
constexpr float kSameRow = 1;

// A unit as its feet's four sides and its head, so that the whole figure is in view.
void AddUnit(const Vec3& p, float radius, float height, std::vector<Vec3>& points) {
  for (const Vec3& side : {Vec3(radius, 0, 0), Vec3(-radius, 0, 0), Vec3(0, 0, radius),
                           Vec3(0, 0, -radius), Vec3(0, height, 0)})
    points.push_back(p + side);
}

template <class Marker>
void AddUnits(const std::vector<Ref<Marker>>& units, const Vec3& place, float reach, float radius,
              float height, std::vector<Vec3>& points) {
  for (const Ref<Marker>& m : units) {
    if (!m) continue;
    const Vec3 p = m->GetTransform().Position();
    if (glm::length(p - place) <= reach) AddUnit(p, radius, height, points);
  }
}

}  // namespace

void RunView::Describe(Schema<RunView>& s) {
  s.Field("Rows", &RunView::Rows)
      .Check(InRange(0, 100))
      .Field("Reach", &RunView::Reach)
      .Field("UnitRadius", &RunView::UnitRadius)
      .Field("UnitHeight", &RunView::UnitHeight)
      .Field("GateHeight", &RunView::GateHeight)
      .Field("GateHalfWidth", &RunView::GateHalfWidth);
}

ViewFit RunView::PointsToFrame(std::vector<Vec3>& points) {
  const IRunState* run = FindFirst<IRunState>();
  PlayerMove* runner = FindFirst<PlayerMove>();
  PlayerMilitary* army = PlayerMilitary::_PlayerMilitary.Get();
  if (!run || !run->RunStarted() || !runner || !army) return ViewFit::None;
  const Vec3 at = runner->GetTransform().Position();

  if (runner->Finish) {
    // The fight at the line: both armies, around the player's line-up place.
    const Finish* line = FindFirst<Finish>();
    const Vec3 place = line && line->PlayerFollowerPos ? line->PlayerFollowerPos->Position() : at;
    AddUnits(army->PlayerFollowers, place, Reach, UnitRadius, UnitHeight, points);
    if (const BotMilitary* bot = FindFirst<BotMilitary>())
      AddUnits(bot->EnemyFollowers, place, Reach, UnitRadius, UnitHeight, points);
    if (points.empty()) AddUnit(at, UnitRadius, UnitHeight, points);
    return ViewFit::Battle;
  }

  AddUnit(at, UnitRadius, UnitHeight, points);
  const Vec3 gather = army->FollowerSpawnPoint ? army->FollowerSpawnPoint->Position() : at;
  AddUnits(army->PlayerFollowers, gather, Reach, UnitRadius, UnitHeight, points);

  // The player's gate rows ahead, nearest first, and the finish line as the last row.
  struct Row {
    float z, left, right;
  };
  std::vector<Row> rows;
  auto addRow = [&](float z, float left, float right) {
    for (Row& r : rows)
      if (std::abs(r.z - z) < kSameRow) {
        r.left = std::min(r.left, left);
        r.right = std::max(r.right, right);
        return;
      }
    rows.push_back({z, left, right});
  };
  gates_.ForEach([&](const GateMilitary& g) {
    const Vec3 p = g.GetTransform().Position();
    if (!g.IsEnemy && p.z > at.z) addRow(p.z, p.x - GateHalfWidth, p.x + GateHalfWidth);
  });
  const Finish* finish = FindFirst<Finish>();
  const float finishZ = finish ? finish->GetTransform().Position().z : 1e30f;
  if (finish && finishZ > at.z) addRow(finishZ, -GateHalfWidth * 2, GateHalfWidth * 2);
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.z < b.z; });
  std::erase_if(rows, [&](const Row& r) { return r.z > finishZ + kSameRow; });
  if (rows.size() > static_cast<std::size_t>(Rows)) rows.resize(Rows);
  if (rows.empty()) return ViewFit::Track;
  // As far ahead as the rows reach at their spacing, so that the view does not pump each
  // time a row is passed and the next comes into the set, nor close in on the last rows.
  if (rows.size() >= 2) spacing_ = rows[1].z - rows[0].z;
  Row far = rows.back();
  far.z = std::max(far.z, at.z + Rows * spacing_);
  rows.push_back(far);
  for (const Row& r : rows)
    for (float x : {r.left, r.right}) {
      points.push_back(Vec3(x, 0, r.z));
      points.push_back(Vec3(x, GateHeight, r.z));
    }
  return ViewFit::Track;
}

}  // namespace fm
