#pragma once

// What a test tells the runtime through the script file: the headset's and the controllers' poses (in OpenXR's
// own stage space, right-handed), buttons and values, and the session events to raise.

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
