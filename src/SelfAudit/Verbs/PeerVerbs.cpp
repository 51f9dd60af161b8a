#include "SelfAudit/DebugControlChannel.h"

#include "Audio/AudioSource.h"
#include "Core/Text.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace quamel {

namespace {

constexpr int ProbeSamples = 1024;
constexpr float FakeSpeakLevel = 0.4F;
constexpr std::size_t ShownIdLength = 16;

RoomCast* Cast()
{
    return engine::World::Current().FindFirst<RoomCast>();
}

SpatialVoice* Voice()
{
    return engine::World::Current().FindFirst<SpatialVoice>();
}

std::string ObjectPath(const engine::Object& object)
{
    std::string path;
    for (const engine::Transform* walk = &object.Transform; walk; walk = walk->Parent()) {
        const engine::Object& owner = walk->Owner();
        path = "/" + owner.Name + (owner.ActiveSelf() ? "" : "(OFF)") + path;
    }
    return path;
}

bool InRange(int index, std::size_t count)
{
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

} // namespace

void DebugControlChannel::DoMutePeer(const std::vector<std::string>& parts)
{
    RoomCast* cast = Cast();
    SpatialVoice* voice = Voice();
    if (!cast || !voice) {
        Result("mutepeer: no SpatialVoice/RoomCast in scene");
        return;
    }
    const std::vector<std::string> peers = cast->RemotePeerIds();
    if (parts.size() < 2) {
        std::string line = fmt::format("mutepeer roster ({}):", peers.size());
        for (std::size_t i = 0; i < peers.size(); ++i) {
            const engine::AudioSource* source = voice->GetSource(peers[i]);
            line += fmt::format(" [{}]{} muted={} vol={:.2f} srcMute={}", i, cast->DisplayNameFor(peers[i]),
                                engine::TrueFalse(voice->IsPeerMuted(peers[i])), voice->GetPeerVolume(peers[i]),
                                source ? std::string(engine::TrueFalse(source->Mute)) : std::string("no-src"));
        }
        Result(line);
        return;
    }
    const int index = ParseIndex(parts, 1, -1);
    if (!InRange(index, peers.size())) {
        Result(fmt::format("mutepeer: idx {} out of range (have {})", index, peers.size()));
        return;
    }
    const std::string& peer = peers[static_cast<std::size_t>(index)];
    const bool muted = !voice->IsPeerMuted(peer);
    voice->SetPeerMuted(peer, muted);
    Result(fmt::format("mutepeer [{}] {} \u2192 SetPeerMuted({}); IsPeerMuted={} (the source's "
                       "own mute follows at "
                       "the voice's next frame \u2014 re-run 'mutepeer' to confirm srcMute)",
                       index, cast->DisplayNameFor(peer), engine::TrueFalse(muted),
                       engine::TrueFalse(voice->IsPeerMuted(peer))));
}

void DebugControlChannel::DoFakePeer(const std::vector<std::string>& /*parts*/)
{
    RoomCast* cast = Cast();
    if (!cast) {
        Result("fakepeer: no RoomCast (are we InRoom?)");
        return;
    }
    std::string line = "fakepeer spawned " + cast->DebugSpawnFakePeer() + " | roster:";
    const std::vector<std::string> peers = cast->RemotePeerIds();
    for (std::size_t i = 0; i < peers.size(); ++i)
        line += fmt::format(" [{}]{}", i, cast->DisplayNameFor(peers[i]));
    Result(line);
}

void DebugControlChannel::DoPeerName()
{
    RoomCast* cast = Cast();
    if (!cast) {
        Result("peername: no RoomCast");
        return;
    }
    const std::vector<std::string> peers = cast->RemotePeerIds();
    if (peers.empty()) {
        Result("peername: no remote peers");
        return;
    }
    std::string line = "peernames:";
    for (const std::string& peer : peers)
        line += " [" + cast->DisplayNameFor(peer) + "]<" + peer.substr(0, ShownIdLength) + ">";
    Result(line);
}

void DebugControlChannel::DoVoiceProbe()
{
    RoomCast* cast = Cast();
    SpatialVoice* voice = Voice();
    if (!cast || !voice) {
        Result("voiceprobe: no SpatialVoice/RoomCast");
        return;
    }
    const std::vector<std::string> peers = cast->RemotePeerIds();
    if (peers.empty()) {
        Result("voiceprobe: no remote peers");
        return;
    }
    std::array<float, ProbeSamples> samples{};
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const std::string name = cast->DisplayNameFor(peers[i]);
        const engine::AudioSource* source = voice->GetSource(peers[i]);
        if (!source) {
            Result(fmt::format("voiceprobe [{}] {}: NO SOURCE", i, name));
            continue;
        }
        source->GetOutputData(samples, 0);
        float sum = 0;
        for (const float sample : samples)
            sum += sample * sample;
        const float rms = std::sqrt(sum / ProbeSamples);
        Result(fmt::format("voiceprobe [{}] {}: playing={} enabled={} "
                           "activeInHierarchy={} mute={} vol={:.2f} "
                           "rms={:.4f} path={}",
                           i, name, engine::TrueFalse(source->IsPlaying()), engine::TrueFalse(source->Enabled()),
                           engine::TrueFalse(source->Object().ActiveInHierarchy()), engine::TrueFalse(source->Mute),
                           source->Volume, rms, ObjectPath(source->Object())));
    }
}

void DebugControlChannel::DoVoiceHeal()
{
    RoomCast* cast = Cast();
    SpatialVoice* voice = Voice();
    if (!cast || !voice) {
        Result("voiceheal: no SpatialVoice/RoomCast");
        return;
    }
    int healed = 0;
    for (const std::string& peer : cast->RemotePeerIds()) {
        engine::AudioSource* source = voice->GetSource(peer);
        if (!source)
            continue;
        const bool wasEnabled = source->Enabled();
        const bool wasPlaying = source->IsPlaying();
        source->SetEnabled(true);
        source->Play();
        Result(fmt::format("voiceheal [{}] {}: was(enabled={} playing={}) now(enabled={} "
                           "playing={})",
                           healed++, cast->DisplayNameFor(peer), engine::TrueFalse(wasEnabled),
                           engine::TrueFalse(wasPlaying), engine::TrueFalse(source->Enabled()),
                           engine::TrueFalse(source->IsPlaying())));
    }
    if (healed == 0)
        Result("voiceheal: no sources");
}

void DebugControlChannel::DoFakeSpeak(const std::vector<std::string>& parts)
{
    RoomCast* cast = Cast();
    SpatialVoice* voice = Voice();
    if (!cast || !voice) {
        Result("fakespeak: no SpatialVoice/RoomCast in scene");
        return;
    }
    const std::vector<std::string> peers = cast->RemotePeerIds();
    if (parts.size() < 2) {
        Result(fmt::format("fakespeak: usage 'fakespeak <idx> [off]' ({} peer(s))", peers.size()));
        return;
    }
    const int index = ParseIndex(parts, 1, -1);
    if (!InRange(index, peers.size())) {
        Result(fmt::format("fakespeak: idx {} out of range (have {})", index, peers.size()));
        return;
    }
    const bool off = parts.size() > 2 && engine::ToLowerAscii(parts[2]) == "off";
    const std::string& peer = peers[static_cast<std::size_t>(index)];
    voice->DebugForceSpeaking(peer, off ? 0.0F : FakeSpeakLevel);
    Result(fmt::format("fakespeak [{}] {} \u2192 {} (SpeakingIndicator glow shows next frame)", index,
                       cast->DisplayNameFor(peer), off ? "cleared" : "forced level 0.40"));
}

} // namespace quamel
