/*
 * Turns the text file named by an environment variable into a fresh Script value. Each read starts
 * from built-in defaults and lets the lines overwrite single settings, so nothing carries over
 * from an earlier read and deleting a line restores its default. When a setting is repeated, the
 * later line wins.
 */
#include "Script.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace xrtest {

namespace {

void ReadPose(std::istringstream& in, ScriptPose& pose)
{
    // Once the line runs out of numbers, the remaining fields keep their values: "head 0 1.7 0"
    // moves the head and leaves its rotation alone.
    for (float& value : pose.Position)
        in >> value;
    for (float& value : pose.Orientation)
        in >> value;
}

int Side(const std::string& word)
{
    // Index into Script::Hands; every word other than "right" selects 0, the left hand.
    return word == "right" ? 1 : 0;
}

Script Defaults()
{
    Script script;
    script.Head.Position[1] = 1.6F;
    for (int side = 0; side < 2; ++side) {
        // The hands sit 0.4 m apart, mirrored about x = 0; rotations stay at the identity set by
        // ScriptPose.
        const float x = side == 0 ? -0.2F : 0.2F;
        for (ScriptPose* pose : {&script.Hands[side].Grip, &script.Hands[side].Aim, &script.Hands[side].Palm}) {
            pose->Position[0] = x;
            pose->Position[1] = 1.1F;
            pose->Position[2] = -0.3F;
        }
    }
    return script;
}

} // namespace

Script ReadScript()
{
    Script script = Defaults();
    const char* path = std::getenv("QUAMEL_XR_TEST_SCRIPT");
    if (!path || !*path)
        return script;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key.empty() || key[0] == '#')
            continue;
        // A key that matches no branch is ignored without a message.
        if (key == "head") {
            ReadPose(in, script.Head);
        } else if (key == "grip" || key == "aim" || key == "palm") {
            std::string hand;
            in >> hand;
            ScriptHand& target = script.Hands[Side(hand)];
            ReadPose(in, key == "grip" ? target.Grip : key == "aim" ? target.Aim : target.Palm);
        } else if (key == "control") {
            std::string hand, control;
            float value = 0;
            in >> hand >> control >> value;
            script.Hands[Side(hand)].Controls[control] = value;
        } else if (key == "hand_tracked") {
            std::string hand;
            // Stays 1 if the number is missing, so a bare "hand_tracked left" means tracked.
            int on = 1;
            in >> hand >> on;
            script.Hands[Side(hand)].HandTracked = on != 0;
        } else if (key == "profile") {
            in >> script.Profile;
        } else if (key == "focus") {
            int on = 1;
            in >> on;
            script.Focus = on != 0;
        } else if (key == "worn") {
            int on = 1;
            in >> on;
            script.Worn = on != 0;
        } else if (key == "stage") {
            int on = 1;
            in >> on;
            script.Stage = on != 0;
        } else if (key == "hand_tracking") {
            int on = 1;
            in >> on;
            script.HandTracking = on != 0;
        } else if (key == "lose") {
            // Starts at 0, unlike the other switches: a bare "lose" doesn't end the session.
            int on = 0;
            in >> on;
            script.Lose = on != 0;
        } else if (key == "recentres") {
            in >> script.Recentres;
        } else if (key == "eye_size") {
            in >> script.EyeWidth >> script.EyeHeight;
        } else if (key == "frame_rate") {
            in >> script.FrameRate;
        }
    }
    return script;
}

} // namespace xrtest
