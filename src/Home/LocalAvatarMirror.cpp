/*
 * Puts an avatar on the user at start and poses it in every late update. `OnStart` makes sure
 * something is worn, chooses a source and starts the load, whose callback hands the result to
 * `OnStartupAvatar`; meanwhile `PoseAvatar` drives whatever `AvatarRoot` refers to, so a change of
 * avatar needs no further wiring here. The newest component is kept in a slot of the current
 * engine context.
 */
#include "Home/LocalAvatarMirror.h"

#include "Avatar/AvatarLibrary.h"
#include "Avatar/AvatarLoader.h"
#include "Avatar/RobotFallback.h"
#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Render/Camera.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace quamel {

namespace {

struct InstanceSlot {
    engine::Ref<LocalAvatarMirror> Newest;
};

constexpr float LogIntervalSeconds = 1;

// The error-code overload reports an unreadable path as false instead of throwing; a directory is
// false too.
bool FileExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

LocalAvatarMirror::StartupSource FromLibrary()
{
    using Kind = LocalAvatarMirror::StartupSource::Kind;
    const std::string hash = AvatarLibrary::ActiveHash();
    if (!hash.empty())
        if (const auto path = AvatarLibrary::PathFor(hash); path && FileExists(*path)) {
            engine::Log::Info("[LocalAvatarMirror] library active hash={} path={}", hash, path->string());
            return {Kind::Path, path->string(), false};
        }
    // Reached without an active hash, and also when the hash has no path or its file is gone; the
    // log line says "empty library" in each case.
    const std::string url = AvatarLibrary::BundledDefaultUrl();
    engine::Log::Info("[LocalAvatarMirror] empty library; bundled ReziZizor fallback: {}", url);
    return {Kind::Url, url, false};
}

} // namespace

std::size_t LocalAvatarMirror::RendererCount(const engine::Object& root)
{
    std::vector<engine::Renderer*> renderers;
    root.GetComponentsInChildren(renderers, true);
    return renderers.size();
}

LocalAvatarMirror* LocalAvatarMirror::Instance()
{
    return engine::Context::Current().Slot<InstanceSlot>().Newest.Get();
}

void LocalAvatarMirror::OnCreated()
{
    engine::Context::Current().Slot<InstanceSlot>().Newest = this;
}

void LocalAvatarMirror::OnDestroyed()
{
    auto& slot = engine::Context::Current().Slot<InstanceSlot>();
    // Only the newest clears the slot. If A is created and then B, destroying A leaves B in place,
    // while destroying B leaves the slot empty even if A still lives.
    if (slot.Newest.Get() == this)
        slot.Newest.Reset();
}

// The first match wins: path, then URL, then the robot, then the library. An empty variable counts
// as unset. The robot is returned as `Nothing`, since `OnStart` has already put one on if no
// avatar was there.
LocalAvatarMirror::StartupSource LocalAvatarMirror::ChooseStartupSource()
{
    using Kind = StartupSource::Kind;
    if (const std::string path = engine::Env::Value(AvatarPathVariable); !path.empty()) {
        engine::Log::Info("[LocalAvatarMirror] QUAMEL_AVATAR_PATH override: {}", path);
        return {Kind::Path, path, true};
    }
    if (const std::string url = engine::Env::Value(AvatarUrlVariable); !url.empty()) {
        engine::Log::Info("[LocalAvatarMirror] QUAMEL_AVATAR_URL override: {}", url);
        return {Kind::Url, url, true};
    }
    if (engine::Env::Value(AvatarDefaultVariable) == AvatarLoader::RobotUrl)
        return {};
    return FromLibrary();
}

void LocalAvatarMirror::OnStart()
{
    FindCamera();
    if (!AvatarRoot) {
        engine::Object& robot = RobotFallback::Build(&Object());
        robot.Name = PlaceholderName;
        AvatarRoot = &robot;
    }
    // Done before any load starts, so the placeholder is also kept out of the headset's view.
    AvatarRoot->SetLayerRecursively(MirrorOnlyLayer);
    engine::Log::Info("[LocalAvatarMirror] spawned avatar with {} renderer(s); scene={}", RendererCount(*AvatarRoot),
                      Object().World().ActiveSceneName());

    // Must come before the choice, which reads the library's active hash.
    AvatarLibrary::EnsureLoaded();
    const StartupSource source = ChooseStartupSource();
    StartLoading(source);

    Object().World().OnSceneLoaded.Subscribe(this, [this](const std::string&) { ApplySceneVisibility(); });
    ApplySceneVisibility();
    // What an override chose is not in the library, and the robot is nothing to announce.
    if (!source.Override && source.From != StartupSource::Kind::Nothing
        && Object().World().ActiveSceneName() == RoomSceneName)
        StartRoutine(AnnounceWhenJoined());
    StartRoutine(SubscribeToRecentre());
}

void LocalAvatarMirror::StartLoading(const StartupSource& source)
{
    if (source.From == StartupSource::Kind::Nothing)
        return;
    _startupOverride = source.Override;
    engine::Object& holder = Object().World().Create(StartupLoaderName, &Transform());
    auto& loader = holder.AddComponent<AvatarLoader>();
    loader.Parent = &Object();
    // Numbered when asked for, not when it arrives: if this load is 1 and a swap takes 2 before it
    // finishes, the result of 1 counts as overtaken.
    const std::uint64_t load = NextLoad();
    // The loader lives on a holder object of its own, which is discarded once its avatar has been
    // handed over. The callback keeps a `Ref` to the holder, not the reference itself.
    auto onReady = [this, load, holder = engine::Ref<engine::Object>(&holder)](engine::Object& root) {
        OnStartupAvatar(root, load);
        engine::Destroy(holder.Get());
    };
    if (source.From == StartupSource::Kind::Path)
        loader.LoadFromPath(source.Location, onReady);
    else
        loader.LoadFromUrl(source.Location, onReady);
}

// Treats every scene alike: the avatar is shown and this component enabled. Without an avatar it
// changes neither.
void LocalAvatarMirror::ApplySceneVisibility()
{
    if (!AvatarRoot)
        return;
    AvatarRoot->SetActive(true);
    SetEnabled(true);
}

void LocalAvatarMirror::OnLateUpdate()
{
    PoseAvatar();
}

bool LocalAvatarMirror::FindCamera()
{
    // A camera that is already set is kept; the main camera is looked up only while the reference
    // is empty.
    if (Camera)
        return true;
    if (engine::Camera* main = engine::Camera::Main())
        Camera = &main->Object();
    return static_cast<bool>(Camera);
}

void LocalAvatarMirror::PoseAvatar()
{
    if (!FindCamera() || !AvatarRoot)
        return;
    engine::Transform& head = Camera->Transform;
    engine::Transform& body = AvatarRoot->Transform;
    const glm::vec3 headPosition = head.Position();
    // Height comes from this object, not the head: a head at (1.2, 1.7, -0.4) over a holder at
    // height 0 puts the body at (1.2, 0, -0.4). Position and yaw must be set before the hands are
    // mirrored, because the mirroring is done about the body's pose.
    body.SetPosition({headPosition.x, Transform().Position().y, headPosition.z});
    if (DebugLog)
        LogPlacement();
    // Only the yaw is taken, so the body stays upright when the user looks down or tilts the head.
    body.SetRotation(engine::Rotation::Yaw(head.EulerAngles().y));

    // Looked up each frame because the avatar can be replaced; one without an applier is still
    // moved and turned.
    auto* applier = AvatarRoot->GetComponent<IAvatarPoseApplier>();
    if (!applier)
        return;
    const engine::Object* rig = head.Parent() ? &head.Parent()->Owner() : Camera.Get();
    engine::Pose left = GetXrPose(engine::XrHand::Left, rig);
    engine::Pose right = GetXrPose(engine::XrHand::Right, rig);
    AvatarHandState leftState = ReadHandState(engine::XrHand::Left);
    AvatarHandState rightState = ReadHandState(engine::XrHand::Right);
    // The finger state goes with the pose. With both hands tracked nothing is copied; with
    // neither, both untracked poses reach the applier as they are.
    if (IsUntracked(left) && !IsUntracked(right)) {
        left = MirrorHandPose(right, AvatarRoot.Get());
        leftState = rightState;
    } else if (IsUntracked(right) && !IsUntracked(left)) {
        right = MirrorHandPose(left, AvatarRoot.Get());
        rightState = leftState;
    }
    applier->Apply({headPosition, head.Rotation()}, left, right);
    applier->ApplyHandStates(leftState, rightState);
}

void LocalAvatarMirror::LogPlacement()
{
    // Counts only while `DebugLog` is on, and restarts from zero: with frames of 0.3 s a line
    // appears every 1.2 s. The caller has already checked the camera and the avatar, which are
    // used here unchecked.
    _logAccumulator += engine::Time::UnscaledDeltaTime();
    if (_logAccumulator < LogIntervalSeconds)
        return;
    _logAccumulator = 0;
    const glm::vec3 head = Camera->Transform.Position();
    const glm::vec3 root = AvatarRoot->Transform.Position();
    engine::Log::Info("[LocalAvatarMirror] cam={} headW=({:.2f},{:.2f},{:.2f}) avRoot=({:.2f},{:.2f},{:.2f}) "
                      "avActive={} avLayer={} mirrorPos.y={:.2f}",
                      Camera->Name, head.x, head.y, head.z, root.x, root.y, root.z,
                      engine::TrueFalse(AvatarRoot->ActiveInHierarchy()), AvatarRoot->Layer(),
                      Transform().Position().y);
}

} // namespace quamel
