// Keys and game controllers: their actions, and a controller plugged into a running window
// (SDL's virtual joystick) steering and pressing.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input/DeviceTouchSource.h"
#include "platform/input/SdlInput.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "support/EngineFixture.h"

namespace fm {
namespace {

TEST(GameControllerTest, KeysAndButtonsHaveTheirFixedActions) {
  struct Key {
    int scancode;
    const char* action;  // null: none
  } keys[] = {
      {SDL_SCANCODE_ESCAPE, "back"},    {SDL_SCANCODE_SPACE, "primary"},
      {SDL_SCANCODE_RETURN, "primary"}, {SDL_SCANCODE_KP_ENTER, "primary"},
      {SDL_SCANCODE_1, "ability1"},     {SDL_SCANCODE_2, "ability2"},
      {SDL_SCANCODE_LEFT, nullptr},     {SDL_SCANCODE_RIGHT, nullptr},
      {SDL_SCANCODE_F3, nullptr},       {SDL_SCANCODE_F12, nullptr},
      {SDL_SCANCODE_3, nullptr},
  };
  for (const Key& k : keys) {
    const char* got = KeyAction(k.scancode);
    EXPECT_STREQ(got ? got : "(none)", k.action ? k.action : "(none)")
        << SDL_GetScancodeName(static_cast<SDL_Scancode>(k.scancode));
  }
  struct Pad {
    int button;
    const char* action;
  } pads[] = {
      {SDL_CONTROLLER_BUTTON_A, "primary"},       {SDL_CONTROLLER_BUTTON_B, "back"},
      {SDL_CONTROLLER_BUTTON_X, "ability1"},      {SDL_CONTROLLER_BUTTON_Y, "ability2"},
      {SDL_CONTROLLER_BUTTON_START, "back"},      {SDL_CONTROLLER_BUTTON_BACK, nullptr},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, nullptr}, {SDL_CONTROLLER_BUTTON_GUIDE, nullptr},
      {SDL_CONTROLLER_BUTTON_INVALID, nullptr},
  };
  for (const Pad& p : pads) {
    const char* got = ControllerButtonAction(p.button);
    EXPECT_STREQ(got ? got : "(none)", p.action ? p.action : "(none)") << "button " << p.button;
  }
}

TEST(GameControllerTest, TheStickSteersBeyondItsDeadZoneUpToAFullDrag) {
  const int dead = static_cast<int>(kStickDeadZone * 32767);
  struct Case {
    int axis;
    float steer;
  } cases[] = {
      {0, 0},
      {dead, 0},
      {-dead, 0},
      {32767, 1},
      {-32768, -1},  // the range's extra step below is no more than full
      {static_cast<int>((kStickDeadZone + (1 - kStickDeadZone) * 0.5f) * 32767), 0.5f},
      {-static_cast<int>((kStickDeadZone + (1 - kStickDeadZone) * 0.25f) * 32767), -0.25f},
  };
  for (const Case& c : cases) EXPECT_NEAR(StickSteer(c.axis), c.steer, 1e-4f) << c.axis;
}

// SDL's virtual joystick as a game controller with every standard button and axis, in SDL's
// order (joystick button i is controller button i).
int AttachVirtualPad() {
  SDL_VirtualJoystickDesc desc;
  std::memset(&desc, 0, sizeof desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Test pad";
  return SDL_JoystickAttachVirtualEx(&desc);
}

// Needs a display: CTest runs it under Xvfb as controller_window, with FM_REQUIRE_WINDOW set so
// that no window is a failure there; elsewhere it is skipped.
TEST(GameControllerTest, InAWindowAControllerPluggedInLaterSteersAndPresses) {
  test::LogRecorder log;
  const bool required = std::getenv("FM_REQUIRE_WINDOW") != nullptr;
  if (!std::getenv("DISPLAY")) {
    if (required) FAIL() << "no display";
    GTEST_SKIP() << "no display";
  }
  // No window manager gives the window the focus under Xvfb, and SDL keeps an unfocused
  // window's controllers still.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  RendererOptions o;
  o.Window = true;
  o.Width = 540;
  o.Height = 960;
  o.Vsync = false;
  std::unique_ptr<Window> window;
  try {
    window = std::make_unique<Window>(o);
  } catch (const std::exception& e) {
    if (required) FAIL() << "no window: " << e.what();
    GTEST_SKIP() << "no window: " << e.what();
  }
  ASSERT_NE(window->Controllers(), nullptr) << "the window has controller support";
  InputSystem input;
  std::vector<std::string> actions;
  input.AddActionListener([&](const std::string& a) { actions.push_back(a); });
  // One frame of the window's input: its events, then what the touch source gives.
  auto frame = [&] {
    window->PumpEvents(nullptr, &input);
    std::vector<TouchPoint> touches;
    window->Touches().Poll(touches);
    return touches;
  };
  frame();
  const int before = window->Controllers()->Count();

  const int device = AttachVirtualPad();
  ASSERT_GE(device, 0) << SDL_GetError();
  for (int i = 0; i < 100 && window->Controllers()->Count() == before; ++i) frame();
  ASSERT_EQ(window->Controllers()->Count(), before + 1) << "plugged in after the start: opened";
  SDL_Joystick* pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  ASSERT_NE(pad, nullptr);

  // The stick: nothing inside the dead zone, then the arrow keys' drag scaled by the deflection.
  const float full = DeviceTouchSource::kArrowPixelsPerFrame;
  struct Steer {
    Sint16 axis;
    float dx;  // 0: no touch
  } steers[] = {
      {0, 0},
      {static_cast<Sint16>(kStickDeadZone * 32767 - 100), 0},
      {-static_cast<Sint16>(kStickDeadZone * 32767 - 100), 0},
      {32767, full},
      {-32768, -full},
      {16384, full * StickSteer(16384)},
      {-16384, -full * StickSteer(16384)},
  };
  for (const Steer& s : steers) {
    SCOPED_TRACE(s.axis);
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, s.axis), 0);
    auto touches = frame();
    if (s.dx == 0) {
      EXPECT_TRUE(touches.empty());
      continue;
    }
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_FLOAT_EQ(touches[0].DeltaPosition.x, s.dx);
    EXPECT_EQ(touches[0].DeltaPosition.y, 0);
  }
  EXPECT_GT(StickSteer(16384), 0.2f);
  EXPECT_LT(StickSteer(16384), 0.8f);
  // The d-pad steers as the arrow keys do, whatever the stick does.
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
  auto touches = frame();
  ASSERT_EQ(touches.size(), 1u);
  EXPECT_FLOAT_EQ(touches[0].DeltaPosition.x, full);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_RELEASED);
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
  EXPECT_TRUE(frame().empty());

  // Buttons: their actions, once a press.
  EXPECT_TRUE(actions.empty());
  for (int b : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK}) {
    SDL_JoystickSetVirtualButton(pad, b, SDL_PRESSED);
    frame();
    frame();
    SDL_JoystickSetVirtualButton(pad, b, SDL_RELEASED);
    frame();
  }
  EXPECT_EQ(actions, (std::vector<std::string>{"primary", "back"}));

  // Keys reach the same listeners; a key's repeat is no press.
  actions.clear();
  for (int repeat : {0, 1}) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = static_cast<Uint8>(repeat);
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
  }
  frame();
  EXPECT_EQ(actions, (std::vector<std::string>{"back"}));

  // Unplugged: closed.
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
  for (int i = 0; i < 100 && window->Controllers()->Count() != before; ++i) frame();
  EXPECT_EQ(window->Controllers()->Count(), before);
  window.reset();
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
}

}  // namespace
}  // namespace fm
