/*
 * Three independent components: one pulses its object's scale from a routine, one copies a
 * target's position with an offset, and one turns steadily.
 */
#include "demo/Pulse.h"

namespace fm {

namespace {
// Has to match the name under which Describe registers the method.
const MethodName kAnnounceMethod("Announce");
}  // namespace

FM_COMPONENT(Pulse);
FM_COMPONENT(Tether);
FM_COMPONENT(Spin);

void Pulse::Describe(Schema<Pulse>& s) {
  s.Field("Period", &Pulse::Period)
      .Field("AnnounceDelay", &Pulse::AnnounceDelay)
      .Field("Beats", &Pulse::Beats)
      .Check(Counter())
      .Field("Announced", &Pulse::Announced)
      .Method("Announce", &Pulse::Announce)
      .Method("Beat", &Pulse::Beat);
}

void Pulse::OnStart() {
  StartRoutine(Beating());
  Invoke(kAnnounceMethod, AnnounceDelay);
}

Routine Pulse::Beating() {
  for (;;) {
    co_await Seconds(Period);
    Beat(1);
    // Holds the enlarged scale for a frame; resetting it straight after Beat would hide the pulse.
    // A cycle therefore lasts Period plus a frame.
    co_await NextFrame();
    GetTransform().SetLocalScale(Vec3(1));
  }
}

void Pulse::Beat(int times) {
  Beats += times;
  GetTransform().SetLocalScale(Vec3(1.2f));
}

void Pulse::Announce() {
  Announced = true;
  Log::Info("Pulse announced after ", Beats, " beats");
}

void Tether::Describe(Schema<Tether>& s) {
  s.Field("Target", &Tether::Target).Field("Offset", &Tether::Offset);
}

void Tether::OnLateUpdate() {
  // The offset is added in world axes, so it does not turn with the target.
  if (Target) GetTransform().SetPosition(Target->Position() + Offset);
}

void Spin::Describe(Schema<Spin>& s) {
  s.Field("Speed", &Spin::Speed);
}

void Spin::OnUpdate() {
  // At 90 degrees per second, a 0.02 s frame turns it 1.8 degrees.
  GetTransform().Rotate(Vec3(0, Speed * Time::Delta(), 0));
}

}  // namespace fm
