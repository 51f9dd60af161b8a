#include "InRoom/Events/EmoteSync.h"

#include "Avatar/EmoteApplier.h"
#include "Avatar/EmoteReaction.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Home/LocalAvatarMirror.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"
#include "Scene/Object.h"

#include <algorithm>
#include <exception>
#include <fmt/format.h>

namespace quamel {

namespace {

/// Enough of a stranger's peer id and emote key to tell what came.
constexpr std::size_t LoggedPeerIdUnits = 64;
constexpr std::size_t LoggedKeyUnits = 64;

engine::Object* LocalAvatarRoot()
{
    LocalAvatarMirror* mirror = LocalAvatarMirror::Instance();
    return mirror ? mirror->AvatarRoot.Get() : nullptr;
}

} // namespace

bool EmoteSync::IsGesture(std::string_view key)
{
    const std::string folded = engine::ToUpperInvariant(key);
    return std::ranges::any_of(
        Gestures, [&folded](std::string_view gesture) { return engine::ToUpperInvariant(gesture) == folded; });
}

void EmoteSync::Trigger(const std::string& key, float durationMs)
{
    if (key.empty())
        return;
    engine::Log::Info("[EmoteSync] Trigger key='{}' ms={} peer='{}' channelOpen={}", key, durationMs, LocalPeerId,
                      engine::TrueFalse(Channel && Channel->IsOpen()));
    ApplyLocally(key, durationMs);
    SendOverChannel(key, durationMs);
}

void EmoteSync::Clear()
{
    engine::Log::Info("[EmoteSync] Clear peer='{}'", LocalPeerId);
    if (engine::Object* root = LocalAvatarRoot()) {
        if (auto* applier = root->GetComponent<EmoteApplier>())
            applier->Clear();
    }
    SendOverChannel(ClearKey, 0);
}

// The wearer sees the local avatar only in a mirror, where a label over its head would be in the way: none is shown.
void EmoteSync::ApplyLocally(const std::string& key, float durationMs)
{
    LocalAvatarMirror* mirror = LocalAvatarMirror::Instance();
    if (!mirror) {
        engine::Log::Warning("[EmoteSync] ApplyLocally: no LocalAvatarMirror in scene.");
        return;
    }
    engine::Object* root = mirror->AvatarRoot.Get();
    if (!root) {
        engine::Log::Warning("[EmoteSync] ApplyLocally: LocalAvatarMirror.AvatarRoot is null.");
        return;
    }
    if (IsGesture(key)) {
        if (auto* adapter = root->GetComponent<Vrm10AvatarAdapter>())
            adapter->PlayGesture(key, GestureSeconds);
        else
            engine::Log::Warning("[EmoteSync] ApplyLocally: no Vrm10AvatarAdapter for gesture '{}'.", key);
        return;
    }
    const bool hadApplier = root->GetComponent<EmoteApplier>() != nullptr;
    EmoteApplier& applier = EmoteApplier::For(*root);
    if (!hadApplier)
        engine::Log::Info("[EmoteSync] ApplyLocally: added EmoteApplier (Vrm={}).", applier.Vrm ? "ok" : "NULL");
    applier.Play(key, durationMs);
}

void EmoteSync::SendOverChannel(const std::string& key, float durationMs)
{
    if (!Channel || !Channel->IsOpen())
        return;
    try {
        const std::string body = engine::json::Write(EmoteFrame{key, durationMs});
        const engine::Bytes packet = PeerPrefixedFrame::Write(KindEmote, LocalPeerId, engine::AsBytes(body));
        if (packet.empty())
            throw std::length_error(fmt::format("peer id of {} bytes does not fit the frame", LocalPeerId.size()));
        Channel->Send(packet, true);
    } catch (const std::exception& error) {
        engine::Log::Warning("[EmoteSync] DC send failed: {}", error.what());
    }
}

void EmoteSync::OnIncoming(engine::ByteView packet)
{
    if (packet.empty() || packet[0] != KindEmote)
        return;
    const auto frame = PeerPrefixedFrame::Read(packet);
    if (!frame) {
        engine::Log::Warning("[EmoteSync] dropped a packet cut short ({} bytes)", packet.size());
        return;
    }
    try {
        const auto emote = engine::json::Read<EmoteFrame>(engine::AsText(frame->Body));
        if (!emote) {
            engine::Log::Warning("[EmoteSync] dropped an emote without a body ({} bytes)", packet.size());
            return;
        }
        const std::string sender(frame->PeerId);
        if (emote->key.empty() || sender == LocalPeerId || !FindRemoteAvatar)
            return;
        if (engine::Object* avatar = FindRemoteAvatar(sender))
            PlayOnRemote(*avatar, sender, *emote);
    } catch (const std::exception& error) {
        engine::Log::Warning("[EmoteSync] DC parse failed: {}", error.what());
    }
}

void EmoteSync::PlayOnRemote(engine::Object& avatar, const std::string& sender, const EmoteFrame& frame)
{
    engine::Log::Info("[EmoteSync:remote] peer={} plays '{}' ms={}", engine::TruncateUtf16(sender, LoggedPeerIdUnits),
                      engine::TruncateUtf16(frame.key, LoggedKeyUnits), frame.ms);
    if (IsGesture(frame.key)) {
        if (auto* adapter = avatar.GetComponent<Vrm10AvatarAdapter>())
            adapter->PlayGesture(frame.key, GestureSeconds);
        EmoteReaction::For(&avatar)->Show(frame.key);
        OnRemoteEmote.Raise(sender, frame.key, frame.ms);
        return;
    }
    EmoteApplier& applier = EmoteApplier::For(avatar);
    if (frame.key == ClearKey) {
        applier.Clear();
        if (auto* reaction = avatar.GetComponent<EmoteReaction>())
            reaction->Hide();
        OnRemoteEmote.Raise(sender, "", 0);
        return;
    }
    applier.Play(frame.key, frame.ms);
    EmoteReaction::For(&avatar)->Show(frame.key);
    OnRemoteEmote.Raise(sender, frame.key, frame.ms);
}

} // namespace quamel
