#pragma once
#include "platform/core/Engine.h"

namespace fm {

// Starts the social-network SDK; its visibility callback pauses the game while hidden.
class SocialSdkInit : public Component {
 public:
  void OnCreate() override;
  static void InitCallback();
  static void OnVisibilityChanged(bool isGameShown);
};

}  // namespace fm
