/*
 * Captures the local microphone, or a generated tone, and adds it to the peer connection as an
 * audio track. PublishMicrophone runs the steps in order: find a device, wait for the permission,
 * create a source, fill its clip, then create and add the track. It suspends at the permission
 * wait and at the capture start, and checks after both that the session still stands.
 * StopMicrophone may run in between, and _micSource tells whether the source is still there.
 */
#include "InRoom/Session/RoomSession.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioSource.h"
#include "Audio/Microphone.h"
#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Device/DeviceBridge.h"
#include "Rtc/LocalAudioTrack.h"
#include "Rtc/PeerConnection.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <cmath>
#include <vector>

namespace quamel {

using engine::Log;

namespace {

constexpr double PermissionPollSeconds = 0.5;
constexpr double CaptureStartWaitSeconds = 3;
constexpr int CaptureSeconds = 1;
/// 2π × 440 in single precision: one second holds a whole number of periods, so the tone loops without a seam.
constexpr float ToneRadiansPerSecond = 2764.6016F;
constexpr float ToneAmplitude = 0.4F;

} // namespace

std::shared_ptr<engine::AudioClip> RoomSession::MicClip() const
{
    const engine::AudioSource* source = _micSource.Get();
    return source ? source->Clip : nullptr;
}

void RoomSession::SetMicrophoneEnabled(bool on)
{
    // Remembered even when there is no track yet: PublishTrack reads it when it creates one, so an
    // early call is not lost.
    _micEnabledDesired = on;
    if (_micTrack)
        _micTrack->SetEnabled(on);
}

engine::Task<> RoomSession::PublishMicrophone()
{
    // Checked before the permission, so a device without a microphone never asks the user for one.
    const std::vector<std::string> devices = engine::Microphone::Devices();
    if (devices.empty()) {
        Log::Warning("[RoomSession] no microphone device; skipping mic publish");
        co_return;
    }
    if (!co_await WaitForMicPermission()) {
        Log::Warning("[RoomSession] mic permission never granted; voice chat disabled");
        co_return;
    }
    if (!Live())
        co_return;

    engine::AudioSource& source = CreateMicSource();
    StepLog("mic.start.begin");
    // The tone replaces only the capture. The device and permission checks above still apply to
    // it.
    if (engine::Env::Value(ToneVariable) == "1") {
        source.Clip = BuildTestTone();
        Log::Info("[RoomSession] QUAMEL_SIM_TONE=1 \u2014 publishing 440Hz tone as mic");
    } else {
        co_await StartCapture(source, devices.front());
    }
    // StopMicrophone destroys the source's object and resets _micSource, so the reference `source`
    // may be used after the wait only while _micSource is set.
    if (!Live() || !_micSource)
        co_return;
    StepLog("mic.start.done");
    PublishTrack(source);
}

engine::Task<bool> RoomSession::WaitForMicPermission()
{
    engine::DeviceBridge& device = engine::DeviceBridge::Current();
    const std::string_view permission = engine::DeviceBridge::RecordAudioPermission;
    if (device.HasPermission(permission))
        co_return true;

    device.RequestPermission(permission);
    Log::Warning("[RoomSession] mic permission requested; polling up to 30s");
    _micPermissionPolling = true;
    // Counted from the request: a user who joins long after start-up still gets the whole time to answer.
    const double until = engine::Time::Realtime() + MicPermissionWaitSeconds;
    while (engine::Time::Realtime() < until && !device.HasPermission(permission))
        co_await engine::Wait::RealSeconds(PermissionPollSeconds);
    _micPermissionPolling = false;
    // Asked once more after the loop, so a grant that comes during the last half-second sleep
    // still counts.
    co_return device.HasPermission(permission);
}

engine::AudioSource& RoomSession::CreateMicSource()
{
    engine::Object& holder = Object().World().Create(MicSourceName, &Transform());
    auto& source = holder.AddComponent<engine::AudioSource>();
    source.Loop = true;
    _micSource = &source;
    return source;
}

// The device name is taken by value, so the coroutine keeps its own copy while it is suspended.
// The source is used only before the first wait.
engine::Task<> RoomSession::StartCapture(engine::AudioSource& source, std::string device)
{
    _micDevice = device;
    engine::Microphone::End(device);
    source.Clip = engine::Microphone::Start(device, true, CaptureSeconds, MicSampleRate);
    // A capture that never starts delays the offer this long, and the track goes out all the same.
    const double until = engine::Time::Realtime() + CaptureStartWaitSeconds;
    while (engine::Microphone::GetPosition(device) <= 0 && engine::Time::Realtime() < until)
        co_await engine::Wait::NextFrame();
}

void RoomSession::PublishTrack(engine::AudioSource& source)
{
    source.Loop = true;
    source.Play();
    _micTrack = engine::LocalAudioTrack::Create(source);
    // Set before the track is added, so a microphone that the user muted earlier does not join the
    // connection enabled.
    _micTrack->SetEnabled(_micEnabledDesired);
    _pc->AddTrack(_micTrack);
    Log::Info("[RoomSession] mic published (enabled={})", engine::TrueFalse(_micEnabledDesired));
}

void RoomSession::StopMicrophone()
{
    if (_micSource) {
        const std::vector<std::string> devices = engine::Microphone::Devices();
        if (!devices.empty())
            engine::Microphone::End(devices.front());
        // Destroys the whole holder object that CreateMicSource made, not just the source on it.
        engine::Destroy(&_micSource->Object());
    }
    _micSource.Reset();
}

std::shared_ptr<engine::AudioClip> RoomSession::BuildTestTone()
{
    // As many samples as the sample rate, so the clip lasts one second.
    std::vector<float> samples(MicSampleRate);
    // The phase is the time in seconds times 2764.6016. Sample 0 gives 0, and the sample after the
    // last would be at 440 full turns, where the sine starts over.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin(static_cast<float>(i) * ToneRadiansPerSecond / MicSampleRate) * ToneAmplitude;
    return engine::AudioClip::FromSamples(ToneClipName, samples, 1, MicSampleRate);
}

} // namespace quamel
