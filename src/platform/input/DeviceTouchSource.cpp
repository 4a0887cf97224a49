/*
 * Keeps the held state of fingers, mouse, arrow keys and controller steering as events arrive, and
 * turns it into touch points once per Poll. Each contact remembers where it was last polled, so
 * several moves between two polls add up to one delta. Steering becomes a made-up finger only when
 * no real touch was reported. SetFrameSeconds has to come before Poll for that drag to match the
 * frame's length.
 */
#include "platform/input/DeviceTouchSource.h"

#include <algorithm>
#include <cmath>

namespace fm {

int DeviceTouchSource::FreeFingerId() const {
  // The lowest free id from 1, as phones number fingers.
  for (int id = 1;; ++id) {
    bool used = std::any_of(fingers_.begin(), fingers_.end(),
                            [&](const Contact& c) { return c.FingerId == id; });
    if (!used) return id;
  }
}

void DeviceTouchSource::FingerDown(int64_t deviceFinger, Vec2 position, bool claimed) {
  for (Contact& c : fingers_)
    if (c.Device == deviceFinger) {
      c.Position = position;  // a repeated down: treat as a move
      return;
    }
  // Position and Polled start equal, so a finger's first report has a delta of zero unless it
  // moves before the poll.
  fingers_.push_back(Contact{deviceFinger, FreeFingerId(), position, position, claimed});
}

void DeviceTouchSource::FingerMove(int64_t deviceFinger, Vec2 position) {
  for (Contact& c : fingers_)
    if (c.Device == deviceFinger) c.Position = position;
}

void DeviceTouchSource::FingerUp(int64_t deviceFinger) {
  fingers_.erase(std::remove_if(fingers_.begin(), fingers_.end(),
                                [&](const Contact& c) { return c.Device == deviceFinger; }),
                 fingers_.end());
}

int DeviceTouchSource::FingerIdOf(int64_t deviceFinger) const {
  for (const Contact& c : fingers_)
    if (c.Device == deviceFinger) return c.FingerId;
  return -1;
}

void DeviceTouchSource::MouseDown(Vec2 position, bool claimed) {
  mouseDown_ = true;
  mouse_ = Contact{0, kMouseFingerId, position, position, claimed};
}

void DeviceTouchSource::MouseMove(Vec2 position) {
  if (mouseDown_) mouse_.Position = position;
}

void DeviceTouchSource::MouseUp() {
  mouseDown_ = false;
}

void DeviceTouchSource::SetArrowKeys(bool left, bool right) {
  // Both keys held cancel out to 0, which lets the controller's steering through.
  arrow_ = left == right ? 0 : (left ? -1 : 1);
}

void DeviceTouchSource::SetFrameSeconds(float seconds) {
  // A frame of 0.5 s counts as 0.1 s. The finite test comes first because clamp would let NaN
  // through.
  frameSeconds_ = std::isfinite(seconds) ? std::clamp(seconds, 0.0f, kLongestFrame) : 0.0f;
}

void DeviceTouchSource::SetControllerSteer(float share) {
  controller_ = std::isfinite(share) ? std::clamp(share, -1.0f, 1.0f) : 0.0f;
}

void DeviceTouchSource::ReleaseAll() {
  fingers_.clear();
  mouseDown_ = false;
  arrow_ = 0;
  controller_ = 0;
}

void DeviceTouchSource::Poll(std::vector<TouchPoint>& out) {
  // The list may already hold other sources' touches; only those added from here on suppress the
  // steering drag.
  std::size_t first = out.size();
  std::vector<Contact*> sorted;
  for (Contact& c : fingers_)
    if (!c.Claimed) sorted.push_back(&c);
  std::sort(sorted.begin(), sorted.end(),
            [](const Contact* a, const Contact* b) { return a->FingerId < b->FingerId; });
  for (Contact* c : sorted) {
    out.push_back(TouchPoint{c->FingerId, c->Position, c->Position - c->Polled});
    c->Polled = c->Position;
  }
  if (mouseDown_ && !mouse_.Claimed) {
    out.push_back(TouchPoint{kMouseFingerId, mouse_.Position, mouse_.Position - mouse_.Polled});
    mouse_.Polled = mouse_.Position;
  }
  const float steer = arrow_ != 0 ? static_cast<float>(arrow_) : controller_;
  if (steer == 0 || out.size() > first) {
    // Ends the drag, so the next one starts from the lower middle again instead of where this one
    // stopped.
    arrowActive_ = false;
    return;
  }
  // In a window 1080 wide with a frame of 1/30 s this is 12 * 2 * 2 = 48 pixels at full steer.
  const float pixels = kArrowPixelsPerFrame * (screen_.x / kArrowReferenceWidth) *
                       (frameSeconds_ / kArrowReferenceFrame);
  Vec2 delta(pixels * steer, 0);
  if (!arrowActive_) {
    // A fresh press starts at the lower middle, like a thumb coming down.
    arrowActive_ = true;
    arrowPosition_ = Vec2(screen_.x * 0.5f, screen_.y * 0.75f);
  }
  arrowPosition_ += delta;
  out.push_back(TouchPoint{kArrowFingerId, arrowPosition_, delta});
}

}  // namespace fm
