#pragma once

#include "Device/SystemInfo.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// Plays a headset in tests: its device id, and how its user answers each permission request. The delays run on
/// the engine's real-time clock, which a manual clock moves as the test steps frames.
class ScriptedDeviceBridge final : public DeviceBridge {
public:
    /// How the user answers one permission.
    struct Answer {
        /// Granted before anyone asks.
        bool AlreadyGranted = false;
        /// Seconds from the first request until the user grants it (0: at once); none: the user refuses.
        std::optional<double> GrantAfter = 0.0;

        static Answer Granted() { return {.AlreadyGranted = true, .GrantAfter = 0.0}; }
        static Answer Denied() { return {.AlreadyGranted = false, .GrantAfter = std::nullopt}; }
        static Answer GrantedAfter(double seconds) { return {.AlreadyGranted = false, .GrantAfter = seconds}; }
    };

    std::optional<std::string> DeviceId;
    bool Headset = true;

    /// A permission never scripted is refused when asked for.
    void Script(std::string name, Answer answer);
    /// How often the permission was asked for.
    int Requests(std::string_view name) const;

    std::optional<std::string> SecureDeviceId() override { return DeviceId; }
    bool IsHeadset() const override { return Headset; }
    bool HasPermission(std::string_view name) override;
    void RequestPermission(std::string_view name) override;

private:
    struct State {
        Answer Script = Answer::Denied();
        int Requests = 0;
        std::optional<double> FirstRequestAt;
    };
    std::map<std::string, State, std::less<>> _permissions;
};

} // namespace engine
