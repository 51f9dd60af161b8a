/*
 * Puts a loaded avatar on the mirror in place of the one worn before. The startup avatar and those
 * from the library both go through Wear, which accepts a load only while its number is still the
 * latest. Lip sync, thumbnail and announcement follow only when Wear returned true.
 */
#include "Home/LocalAvatarMirror.h"

#include "Avatar/AvatarLibrary.h"
#include "Avatar/AvatarLoader.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <filesystem>
#include <system_error>

namespace quamel {

// On false, root has already been destroyed, so the caller must not touch it again.
bool LocalAvatarMirror::Wear(engine::Object& root, std::uint64_t load, Naming name)
{
    // With _latestLoad at 5, an avatar loaded under 4 is dropped even if it arrives last.
    if (load != _latestLoad) {
        engine::Log::Info("[LocalAvatarMirror] dropped an avatar that a later one overtook");
        engine::Destroy(&root);
        return false;
    }
    // The comparison keeps root from being destroyed when it is already the worn avatar.
    if (AvatarRoot && AvatarRoot.Get() != &root)
        engine::Destroy(AvatarRoot.Get());
    AvatarRoot = &root;
    root.Name = name;
    root.SetLayerRecursively(MirrorOnlyLayer);
    StartRoutine(EnforceLayerForSeconds(&root, MirrorOnlyLayer, LayerEnforceSeconds));
    return true;
}

void LocalAvatarMirror::OnStartupAvatar(engine::Object& root, std::uint64_t load)
{
    if (!Wear(root, load, StartupAvatarName))
        return;
    engine::Log::Info("[LocalAvatarMirror] swapped to VRM with {} renderer(s)", RendererCount(root));
    MountLocalLipSync(&root);
    // An avatar that an override chose need not be the active entry's, so it lends that entry no thumbnail.
    if (const std::string active = AvatarLibrary::ActiveHash(); !active.empty() && !_startupOverride)
        TryAttachVrmThumbnail(root, active);
}

void LocalAvatarMirror::SwapAndMarkActive(const std::string& hash)
{
    const auto path = AvatarLibrary::PathFor(hash);
    // With an error code, a path that cannot be read counts as no file instead of throwing.
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error)) {
        engine::Log::Warning("[LocalAvatarMirror] SwapAndMarkActive: library has no file for hash {}", hash);
        return;
    }
    AvatarLibrary::MarkUsed(hash);
    engine::Object& holder = Object().World().Create(SwapLoaderName, &Transform());
    auto& loader = holder.AddComponent<AvatarLoader>();
    loader.Parent = &Object();
    // Taken before loading starts and captured by the callback, so a swap begun meanwhile makes
    // this one stale.
    const std::uint64_t load = NextLoad();
    loader.LoadFromPath(path->string(),
                        [this, load, hash, holder = engine::Ref<engine::Object>(&holder)](engine::Object& root) {
                            if (Wear(root, load, LibraryAvatarName)) {
                                MountLocalLipSync(&root);
                                TryAttachVrmThumbnail(root, hash);
                                AnnounceWearing(hash);
                            }
                            // The holder only carries the loader, so it goes whether or not the
                            // avatar was worn.
                            engine::Destroy(holder.Get());
                        });
}

// Setting the layer anew every frame also reaches children added after the first pass. The loop
// ends early once the avatar is destroyed.
engine::Task<> LocalAvatarMirror::EnforceLayerForSeconds(engine::Ref<engine::Object> root, int layer, double seconds)
{
    const double deadline = engine::Time::Unscaled() + seconds;
    while (root && engine::Time::Unscaled() < deadline) {
        root->SetLayerRecursively(layer);
        co_await engine::Wait::NextFrame();
    }
}

} // namespace quamel
