/*
 * Runs one window at a time over the game, from Open until Close hands the outcome to the
 * callback. Update lowers remaining_, and that with kind_ decides whether the button works, what
 * it says and what a press means. A window closes either through a pointer press and release or
 * through PressClose. Painting and hit testing compute the same rectangles from the window size
 * they are given, so both need the same size to agree.
 */
#include "platform/services/AdOverlay.h"

#include <cmath>

namespace fm {

void AdOverlay::Open(Kind kind, std::function<void(bool)> onClose, std::string text) {
  kind_ = kind;
  onClose_ = std::move(onClose);
  text_ = std::move(text);
  pressed_ = false;
  // The settings window gets no countdown, so it can be closed at once.
  remaining_ = kind == Kind::Interstitial ? kInterstitialSeconds
               : kind == Kind::Rewarded   ? kRewardedSeconds
                                          : 0;
}

void AdOverlay::Update(float dt) {
  // Stops at zero: with 0.01 left, a step of 0.016 gives 0, not a negative rest.
  if (Visible() && remaining_ > 0) remaining_ = std::max(0.0f, remaining_ - dt);
}

void AdOverlay::Close(bool watched) {
  kind_ = Kind::None;
  pressed_ = false;
  // The callback is moved out and the state reset before it runs, so it may call Open for another
  // window; a reset afterwards would wipe that window.
  auto cb = std::move(onClose_);
  onClose_ = nullptr;
  if (cb) cb(watched);
}

// Centred in the window: for an advertisement at 540 by 960 the panel is 453.6 by 480, from (43.2,
// 240).
UiRect AdOverlay::PanelRect(Vec2 w) const {
  Vec2 size(w.x * 0.84f, w.y * (kind_ == Kind::Settings ? 0.6f : 0.5f));
  Vec2 min = (w - size) * 0.5f;
  return UiRect{min, min + size};
}

UiRect AdOverlay::ButtonRect(Vec2 w) const {
  UiRect p = PanelRect(w);
  Vec2 size(p.Size().x * 0.6f, w.y * 0.07f);
  // Placed up from the panel's bottom edge: at 540 by 960 an advertisement's panel ends at 720, so
  // the button's top is 720 - 67.2 - 28.8 = 624.
  Vec2 min(p.Center().x - size.x * 0.5f, p.Max.y - size.y - w.y * 0.03f);
  return UiRect{min, min + size};
}

// A rewarded window's button works during the countdown too, where it skips; CloseLive leaves that
// case out.
bool AdOverlay::ButtonLive() const {
  return kind_ == Kind::Rewarded || kind_ == Kind::Settings ||
         (kind_ == Kind::Interstitial && remaining_ <= 0);
}

bool AdOverlay::CloseLive() const {
  return kind_ == Kind::Settings ||
         ((kind_ == Kind::Interstitial || kind_ == Kind::Rewarded) && remaining_ <= 0);
}

bool AdOverlay::PressClose() {
  if (!CloseLive()) return false;
  // Passing true is right here because CloseLive has already ruled out a skip.
  Close(true);
  return true;
}

std::optional<Vec2> AdOverlay::LiveButton(Vec2 window) const {
  if (!Visible() || !ButtonLive()) return std::nullopt;
  return ButtonRect(window).Center();
}

std::string AdOverlay::ButtonText() const {
  // Rounded up, so 2.1 seconds show as 3 and a running countdown does not show 0.
  int secs = static_cast<int>(std::ceil(remaining_));
  switch (kind_) {
    case Kind::Interstitial:
      return remaining_ > 0 ? "Close in " + std::to_string(secs) : "Close  \xE2\x9C\x95";
    case Kind::Rewarded:
      return remaining_ > 0 ? "Skip" : "Close  \xE2\x9C\x93";
    case Kind::Settings:
      return "Close";
    case Kind::None:
      break;
  }
  return {};
}

void AdOverlay::Paint(std::vector<UiDrawItem>& out, Vec2 w) const {
  if (!Visible()) return;
  auto box = [&](UiRect r, Color fill, float rounding) {
    UiDrawItem it;
    it.Type = UiDrawItem::Kind::Box;
    it.Rect = r;
    it.Fill = fill;
    it.Rounding = rounding;
    out.push_back(it);
  };
  auto text = [&](UiRect r, const std::string& s, float size, Color c, TextAlignment a) {
    UiDrawItem it;
    it.Wrap = true;
    it.Type = UiDrawItem::Kind::Text;
    it.Rect = r;
    it.Text = s;
    it.FontSize = size;
    it.Fill = c;
    it.Align = a;
    out.push_back(it);
  };
  const Color white{1, 1, 1, 1};
  box(UiRect{Vec2(0), w}, Color{0, 0, 0, 0.8f}, 0);
  UiRect panel = PanelRect(w);
  box(panel, Color{0.16f, 0.18f, 0.24f, 1}, w.y * 0.02f);
  UiRect head{panel.Min + Vec2(0, w.y * 0.03f), Vec2(panel.Max.x, panel.Min.y + w.y * 0.09f)};
  // The body fills the space between the heading and the button, from 326.4 to 624 for an
  // advertisement at 540 by 960.
  UiRect body{Vec2(panel.Min.x + w.x * 0.05f, head.Max.y),
              Vec2(panel.Max.x - w.x * 0.05f, ButtonRect(w).Min.y)};
  int secs = static_cast<int>(std::ceil(remaining_));
  switch (kind_) {
    case Kind::Interstitial:
      text(head, "Advertisement", w.y * 0.04f, white, TextAlignment::Center);
      text(body, remaining_ > 0 ? std::to_string(secs) : "Thanks for watching", w.y * 0.05f, white,
           TextAlignment::Center);
      break;
    case Kind::Rewarded:
      text(head, "Watch to earn your reward", w.y * 0.035f, white, TextAlignment::Center);
      text(body, remaining_ > 0 ? std::to_string(secs) : "Reward earned!", w.y * 0.05f, white,
           TextAlignment::Center);
      break;
    case Kind::Settings:
      text(head, "Settings", w.y * 0.04f, white, TextAlignment::Center);
      text(body, text_, w.y * 0.022f, white, TextAlignment::TopLeft);
      break;
    case Kind::None:
      break;
  }
  UiRect b = ButtonRect(w);
  Color fill = ButtonLive() ? Color{0.2f, 0.62f, 0.34f, 1} : Color{0.4f, 0.4f, 0.42f, 1};
  if (pressed_) fill = Color{fill.r * 0.75f, fill.g * 0.75f, fill.b * 0.75f, 1};
  box(b, fill, b.Size().y * 0.5f);
  text(b, ButtonText(), b.Size().y * 0.5f, white, TextAlignment::Center);
}

void AdOverlay::Pointer(UiPointerPhase phase, Vec2 p, Vec2 w) {
  if (!Visible()) return;
  bool over = ButtonRect(w).Contains(p);
  if (phase == UiPointerPhase::Down) {
    // A press on a button that is not live yet does not count, even if the countdown ends before
    // the release.
    pressed_ = over && ButtonLive();
  } else if (phase == UiPointerPhase::Up) {
    // The release must also be over the button, so sliding off it cancels the press.
    bool fire = pressed_ && over && ButtonLive();
    pressed_ = false;
    if (!fire) return;
    // False only for a rewarded window with time left: a release with 2 seconds to go reports a
    // skip.
    Close(!(kind_ == Kind::Rewarded && remaining_ > 0));
  }
}

}  // namespace fm
