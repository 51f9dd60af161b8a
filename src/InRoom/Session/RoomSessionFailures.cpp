#include "InRoom/Session/RoomSession.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "InRoom/Session/ConnectingOverlay.h"
#include "InRoom/Session/SignalClient.h"
#include "Rtc/DataChannel.h"
#include "Rtc/LocalAudioTrack.h"
#include "Rtc/PeerConnection.h"
#include "Scene/World.h"

#include <array>
#include <exception>
#include <string_view>

namespace quamel {

using engine::Log;

namespace {

constexpr const char* TimedOut = "Couldn't reach the room \u2014 timed out.";
constexpr const char* HostOffline = "The host isn't online right now.";
constexpr const char* CouldNotJoin = "Couldn't join the room.\nReturning home\u2026";

struct FriendlyRule {
    std::array<std::string_view, 3> Needles;
    const char* Message;
};

// Tested in order on the lower-cased raw text; the first rule with a needle in it wins. The host-offline text that
// this session raises itself says "isn't online", so it is matched as well as the word that others use.
constexpr FriendlyRule FriendlyRules[] = {
    {{"404", "not_found", "not found"}, "That room code isn't valid.\nReturning home\u2026"},
    {{"offline", "isn't online"}, "The host isn't online right now.\nReturning home\u2026"},
    {{"timeout", "timed out"}, "Couldn't reach the room \u2014 timed out.\nReturning home\u2026"},
    {{"connection lost"}, "Connection lost.\nReturning home\u2026"},
};

bool Matches(const FriendlyRule& rule, std::string_view text)
{
    for (std::string_view needle : rule.Needles)
        if (!needle.empty() && engine::Contains(text, needle))
            return true;
    return false;
}

} // namespace

std::string RoomSession::FriendlyMessage(std::string_view raw)
{
    if (raw.empty())
        return CouldNotJoin;
    const std::string lower = engine::ToLowerAscii(raw);
    for (const FriendlyRule& rule : FriendlyRules)
        if (Matches(rule, lower))
            return rule.Message;
    return CouldNotJoin;
}

void RoomSession::HandleConnectFailure(const std::string& raw)
{
    Post([raw](RoomSession& self) { self.RunFailurePath(raw); });
}

void RoomSession::HandleHostOffline()
{
    if (_everConnected) {
        Log::Info("[RoomSession] host_offline received post-connect \u2014 signaling blip; session continues (pc state "
                  "is the arbiter).");
        return;
    }
    HandleConnectFailure(HostOffline);
}

void RoomSession::OnSignalError(const std::string& text)
{
    // Once connected, the media and channels no longer need signaling.
    if (_everConnected) {
        Log::Warning("[RoomSession] signal channel error post-connect (non-fatal, media unaffected): {}", text);
        return;
    }
    PostError(text);
}

void RoomSession::RunFailurePath(const std::string& raw)
{
    // Once the connection is down, because the user left or an earlier failure took it down, nothing is left to
    // report.
    if (_connectFailed || _tornDown)
        return;
    _connectFailed = true;
    const std::string message = FriendlyMessage(raw);
    Log::Warning("[RoomSession] connect failed ({}) \u2014 showing error + returning Home", raw);

    if (ConnectingOverlay* overlay = Overlay.Get()) {
        try {
            overlay->ShowError(message);
        } catch (const std::exception& error) {
            Log::Warning("[RoomSession] ShowError: {}", error.what());
        }
        if (IsActiveAndEnabled()) {
            StartRoutine(ReturnHomeAfter(ReturnHomeSeconds));
            return;
        }
    }
    ReturnHome();
}

engine::Task<> RoomSession::ReturnHomeAfter(double seconds)
{
    co_await engine::Wait::Seconds(seconds);
    ReturnHome();
}

void RoomSession::ReturnHome()
{
    TeardownConnection();
    try {
        engine::World::Current().LoadScene(HomeScene);
    } catch (const std::exception& error) {
        Log::Warning("[RoomSession] BackToShell: {}", error.what());
    }
}

engine::Task<> RoomSession::Watchdog(double seconds)
{
    double deadline = engine::Time::Unscaled() + seconds;
    while (engine::Time::Unscaled() < deadline) {
        if (_connected || _connectFailed)
            co_return;
        // The user answering the microphone permission is no network delay.
        if (_micPermissionPolling)
            deadline = engine::Time::Unscaled() + seconds;
        co_await engine::Wait::NextFrame();
    }
    if (!_connected && !_connectFailed)
        HandleConnectFailure(TimedOut);
}

void RoomSession::TeardownConnection()
{
    if (_tornDown)
        return;
    _tornDown = true;
    // Each step stands alone: one that fails must not keep the others from closing what they hold.
    const auto attempt = [](auto&& step) {
        try {
            step();
        } catch (...) {
        }
    };
    attempt([this] {
        if (_signal)
            _signal->Dispose();
    });
    attempt([this] { _micTrack.reset(); });
    attempt([this] { StopMicrophone(); });
    attempt([this] {
        if (_transformsDC)
            _transformsDC->Close();
    });
    attempt([this] {
        if (_lossyDC)
            _lossyDC->Close();
    });
    attempt([this] {
        if (_pc)
            _pc->Close();
    });
    _pc.reset();
    _signal.reset();
    _transformsDC.reset();
    _lossyDC.reset();
    _micSource.Reset();
    _connected = false;
    Log::Info("[RoomSession] connection torn down");
}

void RoomSession::OnDestroyed()
{
    TeardownConnection();
}

} // namespace quamel
