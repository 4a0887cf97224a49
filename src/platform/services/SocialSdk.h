#pragma once
// The social-network SDK as the game sees it.
#include <functional>

namespace fm {

class Engine;

class ISocialSdk {
 public:
  virtual ~ISocialSdk() = default;
  virtual bool IsInitialized() const = 0;
  // onInitComplete once initialisation is over (IsInitialized() tells whether it worked);
  // onVisibilityChanged(shown) whenever the game is hidden or shown again.
  virtual void Initialize(std::function<void()> onInitComplete,
                          std::function<void(bool shown)> onVisibilityChanged) = 0;
  virtual void ActivateApp() = 0;
  // The window was minimised (false) or restored (true).
  virtual void WindowVisibilityChanged(bool shown) = 0;
  virtual void Frame(Engine&) {}
};

}  // namespace fm
