#pragma once

#include "Avatar/IAvatarPoseApplier.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Home/Rig/CameraRules.h"
#include "Scene/Component.h"
#include "Xr/XrTypes.h"

#include <cstdint>
#include <string>

namespace engine {
class Object;
} // namespace engine

namespace quamel {

/// The user's own avatar, at Home and in a room alike. At start it chooses what the user wears (an override
/// variable, else the library's active avatar, else the packaged default) and loads it, showing the robot until it
/// arrives. The avatar is kept on the mirror-only layer, so the user sees it in mirrors and never in the headset's
/// own view. Every frame it stands the avatar on this object's floor height under the head, turned to the head's
/// yaw, and poses it from the head and the two controllers: a hand that is not tracked while the other is copies
/// the other's pose, mirrored across the body. One per scene; `Instance` is the newest. Main thread only.
///
/// When loads overlap (a swap asked for while another is under way), the avatar asked for last is the one worn,
/// whichever finishes first; a result that was overtaken is destroyed as it arrives.
class LocalAvatarMirror : public engine::Component {
public:
    static constexpr int MirrorOnlyLayer = quamel::MirrorOnlyLayer;
    /// How long after a change of avatar whatever appears under it is put on the mirror-only layer too.
    static constexpr double LayerEnforceSeconds = 0.5;
    /// The fewest frames between two searches of the scene for the controllers' pointer poses.
    static constexpr int PointerPoseSearchFrames = 60;

    static constexpr const char* AvatarPathVariable = "QUAMEL_AVATAR_PATH";
    static constexpr const char* AvatarUrlVariable = "QUAMEL_AVATAR_URL";
    /// "robot", exactly, keeps the robot when neither override is set.
    static constexpr const char* AvatarDefaultVariable = "QUAMEL_AVATAR_DEFAULT";

    /// The rig's child that carries this component at floor level; the rig's layer sweeps pass it over.
    static constexpr const char* HolderName = "LocalAvatarHolder";
    static constexpr const char* PlaceholderName = "LocalAvatar";
    static constexpr const char* StartupLoaderName = "LocalAvatarMirror_VrmLoader";
    static constexpr const char* SwapLoaderName = "LocalAvatarMirror_SwapLoader";
    static constexpr const char* StartupAvatarName = "LocalAvatar(VRM)";
    static constexpr const char* LibraryAvatarName = "LocalAvatar(VRM:Library)";
    static constexpr const char* LipSyncName = "LocalLipSync";
    /// How long the headset is waited for to follow its recentres, and how often it is looked for.
    static constexpr double RecentreSearchSeconds = 10;
    static constexpr double RecentreRetrySeconds = 0.5;
    /// How long a room's join is waited for to announce the avatar worn, and how often it is looked at.
    static constexpr double AnnounceSearchSeconds = 45;
    static constexpr double AnnounceRetrySeconds = 0.5;
    static constexpr const char* RoomSceneName = "InRoom";

    /// Where the start-up avatar comes from.
    struct StartupSource {
        enum class Kind { Path, Url, Nothing };
        Kind From = Kind::Nothing;
        std::string Location;
        /// An override variable chose it, so it need not be the library's active avatar.
        bool Override = false;
    };

    /// The newest component, or null.
    static LocalAvatarMirror* Instance();

    /// The head: the main camera's object, taken from the scene while empty.
    engine::Ref<engine::Object> Camera;
    /// The avatar worn now; one placed in the scene is worn until the chosen one arrives, else the robot is.
    engine::Ref<engine::Object> AvatarRoot;
    /// A line a second on where the head and the avatar are.
    bool DebugLog = false;

    /// Wears the library's avatar of that hash and makes it the active one at once, before it has loaded.
    void SwapAndMarkActive(const std::string& hash);

    /// Uploads the library avatar of that hash to the room host's pool, unless the pool lists it already; nothing
    /// outside a room. Called once the room has been told what the user wears.
    void OfferToHostPool(const std::string& hash);

    /// Tells the room that the user wears the library avatar of that hash, under the peer id of the room's join;
    /// false, with nothing marked, when the library has no such entry or there is no joined room to tell.
    bool AnnounceWearing(const std::string& hash);

    /// Asks the worn VRM avatar's driver to fit its height to the user's again; the robot has none to fit.
    void RecalibrateHeight();
    /// Gives a VRM avatar its lip-sync child, once; anything else gets nothing.
    static void MountLocalLipSync(engine::Object* avatarRoot);

    /// Reads the override variables and the library, as start-up does.
    static StartupSource ChooseStartupSource();

    // What the hands read from the headset, for the avatar drivers and the pose replication.

    /// A hand that nobody tracks: a quiet NaN position.
    static engine::Pose UntrackedHandPose();
    /// The x of the position is NaN; an infinite x is tracked.
    static bool IsUntracked(const engine::Pose& pose);
    /// The hand reflected across the anchor's left-right plane: what the other hand would be doing.
    static engine::Pose MirrorHandPose(const engine::Pose& hand, const engine::Pose& anchor);
    /// The same about the body root's world pose; a null root gives the hand unchanged.
    static engine::Pose MirrorHandPose(const engine::Pose& hand, const engine::Object* bodyRoot);
    /// The controller's grip in world space through the rig (the tracking space; none: tracking space is the
    /// world), turned as the hand's pointer pose is when there is one; untracked when the controller is off or
    /// its position is not tracked.
    static engine::Pose GetXrPose(engine::XrHand hand, const engine::Object* rig);
    /// Trigger, grip, and whether the thumb rests on the stick or a face button; the default for a controller
    /// that is off.
    static AvatarHandState ReadHandState(engine::XrHand hand);
    /// The hand's "ControllerPointerPose" object, looked for in the scene at most once every
    /// `PointerPoseSearchFrames` frames while one is missing; shared by every component.
    static engine::Object* LeftPointerPose();
    static engine::Object* RightPointerPose();

protected:
    void OnCreated() override;
    void OnStart() override;
    void OnLateUpdate() override;
    void OnDestroyed() override;

private:
    using Naming = const char*;

    void StartLoading(const StartupSource& source);
    /// Counts a load, so that one asked for later overtakes it.
    std::uint64_t NextLoad() { return ++_latestLoad; }
    /// Puts on what a load brought, unless a later load was asked for meanwhile; false when it was overtaken.
    bool Wear(engine::Object& root, std::uint64_t load, Naming name);
    void OnStartupAvatar(engine::Object& root, std::uint64_t load);
    void ApplySceneVisibility();
    /// The VRM's own thumbnail into the library entry of that hash, when the entry has none.
    static void TryAttachVrmThumbnail(const engine::Object& root, const std::string& hash);
    engine::Task<> SubscribeToRecentre();
    /// Announces the library's active avatar once the room's join has given a peer id.
    engine::Task<> AnnounceWhenJoined();
    engine::Task<> EnforceLayerForSeconds(engine::Ref<engine::Object> root, int layer, double seconds);

    void PoseAvatar();
    bool FindCamera();
    void LogPlacement();

    static void SearchPointerPoses();
    /// Inactive ones included.
    static std::size_t RendererCount(const engine::Object& root);

    std::uint64_t _latestLoad = 0;
    /// An override variable chose the start-up avatar: it may not be the library's active one.
    bool _startupOverride = false;
    /// The worn avatar has been announced to the room.
    bool _announced = false;
    float _logAccumulator = 0;
};

} // namespace quamel
