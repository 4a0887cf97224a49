#pragma once
// The publisher services' windows, drawn over the game: an interstitial (a countdown, then a
// close button), a rewarded advertisement (a "watch" countdown with a skip button; a close
// button once watched) and the settings window (text and a close button).
#include <functional>
#include <string>

#include "platform/ui/UiSystem.h"

namespace fm {

class AdOverlay : public UiOverlay {
 public:
  enum class Kind { None, Interstitial, Rewarded, Settings };
  static constexpr float kInterstitialSeconds = 3;
  static constexpr float kRewardedSeconds = 5;

  // Shows a window; onClose(watched) runs once when it closes: true when closed after the
  // countdown (always for the settings window), false when a rewarded one was skipped.
  void Open(Kind kind, std::function<void(bool watched)> onClose, std::string text = {});
  // Counts down in real seconds.
  void Update(float unscaledDt);

  Kind Showing() const { return kind_; }
  float Remaining() const { return remaining_; }
  // The window's one button, and whether it does anything now.
  UiRect ButtonRect(Vec2 window) const;
  bool ButtonLive() const;
  std::string ButtonText() const;

  // The button closes the window now: an interstitial's after its countdown, a rewarded
  // one's once watched (not its skip), the settings window's always.
  bool CloseLive() const;

  std::optional<Vec2> LiveButton(Vec2 window) const override;
  bool PressClose() override;
  bool Visible() const override { return kind_ != Kind::None; }
  void Paint(std::vector<UiDrawItem>& out, Vec2 window) const override;
  void Pointer(UiPointerPhase phase, Vec2 position, Vec2 window) override;

 private:
  UiRect PanelRect(Vec2 window) const;
  void Close(bool watched);

  Kind kind_ = Kind::None;
  float remaining_ = 0;
  std::string text_;
  std::function<void(bool)> onClose_;
  bool pressed_ = false;
};

}  // namespace fm
