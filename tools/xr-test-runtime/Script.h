#pragma once

// What a test tells the runtime through the file that QUAMEL_XR_TEST_SCRIPT names, read again at every frame and
// every sync. One setting a line; poses are in OpenXR's own stage space (right-handed, -z forward), as position
// then rotation quaternion x y z w:
//
//   head PX PY PZ QX QY QZ QW           the headset (default: 1.6 m high, looking along -z)
//   grip|aim|palm left|right PX ... QW  a controller's grip or aim pose, or the palm of a tracked hand
//   control left|right PATH VALUE       a control below "/input/": "trigger/value 0.8", "a/click 1",
//                                       "b/touch 1", "thumbstick/x -0.5", "select/click 1", "menu/click 1"
//   hand_tracked left|right 0|1         whether that hand is seen (default 1)
//   profile touch|simple|none           the interaction profile the controllers are bound to (default touch)
//   focus 0|1, worn 0|1                 lose and regain focus; take the headset off and put it on again
//   recentres N                         a count: each increase announces a recentre of the stage and local
//                                       spaces (the poses stay as the script says)
//   lose 1                              the session is lost
//   stage 0|1, hand_tracking 0|1        whether the stage space and XR_EXT_hand_tracking are offered
//   eye_size W H, frame_rate HZ         the recommended eye size (default 96 x 80) and the frame pacing
//
// What the application submitted goes to the folder that QUAMEL_XR_TEST_OUT names: "eye-left.png" and
// "eye-right.png" (the last frame's projection views, read back at xrEndFrame), "status.txt" (frames ended, the
// state, layers, the submitted view poses), "states.txt" (every session state, by number), "haptics.txt" (hand,
// amplitude, duration in nanoseconds, frequency) and "errors.txt" (every rule of OpenXR the application broke).

#include <array>
#include <map>
#include <string>

namespace xrtest {

struct ScriptPose {
    float Position[3] = {0, 0, 0};
    float Orientation[4] = {0, 0, 0, 1};
};

struct ScriptHand {
    ScriptPose Grip;
    ScriptPose Aim;
    // Keyed by the control's path below "/input/": "trigger/value", "a/click", "thumbstick/x", ...
    std::map<std::string, float> Controls;
    bool HandTracked = true;
    ScriptPose Palm;
};

struct Script {
    ScriptPose Head;
    std::array<ScriptHand, 2> Hands;
    // "touch", "simple" or "none".
    std::string Profile = "touch";
    bool Focus = true;
    bool Worn = true;
    bool Stage = true;
    bool HandTracking = true;
    bool Lose = false;
    int Recentres = 0;
    int EyeWidth = 96;
    int EyeHeight = 80;
    float FrameRate = 90;
};

// Reads the file that QUAMEL_XR_TEST_SCRIPT names; an absent variable or file gives the defaults (the head at
// 1.6 m looking along -z, controllers in front of the chest).
Script ReadScript();

} // namespace xrtest
