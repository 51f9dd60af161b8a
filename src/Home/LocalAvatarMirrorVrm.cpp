/*
 * Equips a worn avatar with lip sync and a speaking badge, lends its embedded picture to the
 * library, and keeps its height in step with the headset's origin. Each step looks up the
 * component it needs and quietly does nothing without it, so an avatar that lacks one is still
 * worn. The recentre subscription belongs to the mirror rather than to one avatar, and so carries
 * over from swap to swap.
 */
#include "Home/LocalAvatarMirror.h"

#include "Auth/IdentityProvider.h"
#include "Avatar/AvatarLibrary.h"
#include "Avatar/LipSync/LocalMicLipSync.h"
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "InRoom/Voice/SpeakingIndicator.h"
#include "Render/Image.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/VrmInstance.h"
#include "Xr/XrDevice.h"

namespace quamel {

void LocalAvatarMirror::MountLocalLipSync(engine::Object* avatarRoot)
{
    auto* vrm = avatarRoot ? avatarRoot->GetComponent<engine::vrm::VrmInstance>() : nullptr;
    if (!vrm)
        return;
    // The named child marks an avatar that is already equipped, so a second call adds nothing.
    if (avatarRoot->Transform.Find(LipSyncName))
        return;
    engine::Object& child = avatarRoot->World().Create(LipSyncName, &avatarRoot->Transform);
    child.SetLayer(MirrorOnlyLayer);
    child.AddComponent<LocalMicLipSync>().Vrm = vrm;

    // The user's own name badge, seen only in mirrors, lights with what the lip sync hears of the microphone.
    if (avatarRoot->GetComponent<SpeakingIndicator>())
        return;
    // The callback outlives this call, so it holds a Ref that can be tested instead of a bare
    // reference to the child.
    const engine::Ref<engine::Object> lipSync = &child;
    avatarRoot->AddComponent<SpeakingIndicator>().InitLocal(
        [lipSync] {
            // The bridge is looked up at each reading: one added later is found, and the volume
            // reads 0 while there is none.
            const engine::Object* holder = lipSync.Get();
            const auto* bridge = holder ? holder->GetComponent<Vrm10LipSyncBridge>() : nullptr;
            return bridge ? bridge->LastVolume() : 0.0F;
        },
        IdentityProvider::DisplayName());
}

void LocalAvatarMirror::TryAttachVrmThumbnail(const engine::Object& root, const std::string& hash)
{
    if (hash.empty())
        return;
    // The thumbnail is an extra: an exception from encoding or storing it is logged here and does
    // not disturb the swap that called.
    try {
        const auto* vrm = root.GetComponent<engine::vrm::VrmInstance>();
        if (!vrm || !vrm->Thumbnail())
            return;
        const std::vector<std::uint8_t> png = engine::Image::EncodePng(*vrm->Thumbnail());
        if (png.empty())
            return;
        AvatarLibrary::AttachThumbnailIfMissing(hash, png, "image/png");
        engine::Log::Info("[LocalAvatarMirror] attached VRM-embedded thumbnail to library entry hash={} ({} bytes)",
                          hash, png.size());
    } catch (const std::exception& error) {
        engine::Log::Warning("[LocalAvatarMirror] TryAttachVrmThumbnail({}): {}", hash, error.what());
    }
}

// Acts on whichever avatar is worn at the time of the call.
void LocalAvatarMirror::RecalibrateHeight()
{
    if (!AvatarRoot)
        return;
    if (auto* adapter = AvatarRoot->GetComponent<Vrm10AvatarAdapter>())
        adapter->RecalibrateHeight();
}

// Retries until a device exists, since there may be none yet when this starts, and gives up after
// RecentreSearchSeconds. It returns right after subscribing, so one run subscribes at most once.
engine::Task<> LocalAvatarMirror::SubscribeToRecentre()
{
    const double deadline = engine::Time::Unscaled() + RecentreSearchSeconds;
    while (engine::Time::Unscaled() < deadline) {
        if (engine::XrDevice* device = engine::XrDevice::Current()) {
            device->OnTrackingOriginChanged.Subscribe(this, [this] {
                engine::Log::Info("[LocalAvatarMirror] XR recenter detected → recalibrating avatar height.");
                RecalibrateHeight();
            });
            engine::Log::Info("[LocalAvatarMirror] subscribed to XR recenter (trackingOriginUpdated).");
            co_return;
        }
        co_await engine::Wait::RealSeconds(RecentreRetrySeconds);
    }
}

} // namespace quamel
