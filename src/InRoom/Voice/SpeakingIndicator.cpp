/*
 * Builds a text badge as a child of the avatar's object at start, then in each late update places
 * it, works out whether its owner speaks, turns it and tints the name. Placing comes before
 * turning, because the facing direction is taken from the badge's new position. Either init call
 * may come before or after the start: name and layer are kept in members that `OnStart` reads, and
 * are also applied to the badge at once when it already exists.
 */
#include "InRoom/Voice/SpeakingIndicator.h"

#include "Core/Time.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/Mesh.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Text/TextMesh.h"

#include <algorithm>
#include <optional>

namespace quamel {

namespace {

constexpr float MinTextHeight = 0.25F;
constexpr float MaxTextHeight = 1.0F;
// Applied once per frame without regard to frame time, so the smoothing runs faster at a higher
// frame rate.
constexpr float LevelAttack = 0.5F;
constexpr float LevelRelease = 0.1F;
/// Below this squared horizontal length a direction has no heading to turn to.
constexpr float NoHeading = 0.0001F;

} // namespace

void SpeakingIndicator::Init(SpatialVoice* voice, const std::string& peerId, const std::string& displayName)
{
    _voice = voice;
    _peerId = peerId;
    SetName(displayName);
}

void SpeakingIndicator::InitLocal(std::function<float()> levelFn, const std::string& displayName)
{
    _localLevelFn = std::move(levelFn);
    _mirrorOnlyLayer = true;
    SetName(displayName);
    if (_badge)
        _badge->SetLayerRecursively(MirrorOnlyLayer);
}

void SpeakingIndicator::SetName(const std::string& displayName)
{
    // The earlier name stays, which is "Player" until one is set.
    if (displayName.empty())
        return;
    _name = displayName;
    if (engine::TextMesh* label = _label.Get()) {
        label->Text = _name;
        LayoutBadge();
    }
}

engine::Transform* SpeakingIndicator::Badge() const
{
    engine::Object* badge = _badge.Get();
    return badge ? &badge->Transform : nullptr;
}

void SpeakingIndicator::OnStart()
{
    engine::World& world = Object().World();
    engine::Object& badge = world.Create(BadgeName, &Transform());
    badge.Transform.SetLocalPosition({0, Height, 0});
    engine::Object& name = world.Create(LabelName, &badge.Transform);
    auto& label = name.AddComponent<engine::TextMesh>();
    label.Text = _name;
    label.FontSize = FontSize;
    label.Alignment = engine::HorizontalAlignment::Center;
    label.Vertical = engine::VerticalAlignment::Middle;
    label.Color = IdleName;
    label.OutlineWidth = OutlineWidth;
    label.OutlineColor = OutlineColor;
    label.BoxSize = LabelBox;
    label.RichText = false;
    label.ForceMeshUpdate();
    // Seen from behind in a mirror, the badge must still show its name.
    if (const auto& material = label.Material(); material && material->HasProperty("_CullMode"))
        material->SetFloat("_CullMode", 0);
    _badge = &badge;
    _label = &label;
    // Reads `_label`, so it must follow the assignments above.
    LayoutBadge();
    badge.SetLayerRecursively(_mirrorOnlyLayer ? MirrorOnlyLayer : Object().Layer());
}

void SpeakingIndicator::LayoutBadge()
{
    engine::TextMesh* label = _label.Get();
    if (!label)
        return;
    label->ForceMeshUpdate();
    // Half the height, because the badge is placed by its middle. A text 0.1 high counts as 0.25
    // and gives 0.125; one 2 high counts as 1 and gives 0.5.
    _textHalfHeight = std::clamp(label->TextSize().y, MinTextHeight, MaxTextHeight) / 2;
}

void SpeakingIndicator::OnLateUpdate()
{
    if (!_cam)
        _cam = engine::Camera::Main();
    engine::Object* badgeObject = _badge.Get();
    if (!badgeObject)
        return;
    engine::Transform* mirror = nullptr;
    if (_mirrorOnlyLayer) {
        mirror = ResolveMirror();
        // Once the search has given up, the badge is no longer placed, turned or tinted here, and
        // `_speaking` keeps its last value.
        if (!mirror && MirrorSearchExhausted())
            return;
    }
    engine::Transform& badge = badgeObject->Transform;
    PlaceBadge(badge);
    _speaking = ReadSpeaking();

    const glm::vec3 d = FacingDirection(badge, mirror);
    // Turns about the vertical only. With the viewer almost straight above or below, within 0.01
    // horizontally, the last rotation stays.
    if (d.x * d.x + d.z * d.z > NoHeading)
        badge.SetRotation(engine::Rotation::LookRotation({d.x, 0, d.z}));
    if (engine::TextMesh* label = _label.Get())
        label->Color = _speaking ? Tint : IdleName;
}

// Searches by name at most once every 30 frames while no mirror is held. `_lastMirrorSearch`
// starts at -1000, so the first search runs at once, even at frame 0. A find resets the failure
// count, so a mirror that is destroyed later is looked for again.
engine::Transform* SpeakingIndicator::ResolveMirror()
{
    if (engine::Object* mirror = _mirror.Get())
        return &mirror->Transform;
    if (_mirrorSearchFails >= MaxMirrorSearches)
        return nullptr;
    const std::int64_t frame = engine::Time::FrameCount();
    if (frame - _lastMirrorSearch < MirrorSearchEveryFrames)
        return nullptr;
    _lastMirrorSearch = frame;
    if (engine::Object* found = Object().World().FindObject(MirrorName)) {
        _mirror = found;
        _mirrorSearchFails = 0;
        return &found->Transform;
    }
    ++_mirrorSearchFails;
    return nullptr;
}

void SpeakingIndicator::RefreshRenderers()
{
    const double now = engine::Time::Unscaled();
    // An empty list is rebuilt on each call, so an avatar that has just appeared is found without
    // waiting out the interval.
    if (!_avatarRenderers.empty() && now < _nextRendererRefreshAt)
        return;
    _nextRendererRefreshAt = now + RendererRefreshInterval;
    std::vector<engine::Renderer*> found;
    Object().GetComponentsInChildren(found);
    _avatarRenderers.clear();
    const engine::Object* badge = _badge.Get();
    // Renderers under the badge are left out: counted in, they would raise the bounds and push the
    // badge higher every frame.
    for (engine::Renderer* renderer : found) {
        bool underBadge = false;
        for (const engine::Transform* walk = &renderer->Transform(); walk && badge; walk = walk->Parent())
            underBadge = underBadge || &walk->Owner() == badge;
        if (!underBadge)
            _avatarRenderers.emplace_back(renderer);
    }
}

void SpeakingIndicator::PlaceBadge(engine::Transform& badge)
{
    RefreshRenderers();
    std::optional<engine::Bounds> bounds;
    for (const auto& ref : _avatarRenderers) {
        const engine::Renderer* renderer = ref.Get();
        if (!renderer || !renderer->IsActiveAndEnabled())
            continue;
        const engine::Bounds each = renderer->ShapeBounds();
        if (bounds)
            bounds->Encapsulate(each);
        else
            bounds = each;
    }
    if (bounds) {
        const glm::vec3 centre = bounds->Center;
        // With the avatar's top at 1.7 and a half text height of 0.18, the middle sits at 1.7 +
        // 0.1 + 0.18 = 1.98.
        badge.SetPosition({centre.x, bounds->Max().y + AboveBounds + _textHalfHeight, centre.z});
        return;
    }
    badge.SetPosition(Transform().Position() + glm::vec3(0, Height + _textHalfHeight, 0));
}

bool SpeakingIndicator::ReadSpeaking()
{
    if (_localLevelFn) {
        const float level = _localLevelFn();
        // A level of 0.1 after silence gives 0.05 in one frame, above the default threshold of
        // 0.012. When the level drops back to 0, a tenth is lost per frame, so the badge stays lit
        // for 13 more frames.
        _localSmoothed += (level - _localSmoothed) * (level > _localSmoothed ? LevelAttack : LevelRelease);
        return _localSmoothed > LocalSpeakingThreshold;
    }
    const SpatialVoice* voice = _voice.Get();
    return voice && voice->IsSpeaking(_peerId);
}

glm::vec3 SpeakingIndicator::FacingDirection(const engine::Transform& badge, const engine::Transform* mirror) const
{
    if (_mirrorOnlyLayer) {
        if (!mirror)
            return Transform().Forward();
        const glm::vec3 forward = mirror->Forward();
        // Whichever side of the mirror the badge is on, its forward ends up pointing towards the
        // mirror's plane. With the mirror at the origin looking along +z and the badge at z = -2,
        // the dot product is -2 and the result is +z.
        const bool behindFront = glm::dot(forward, badge.Position() - mirror->Position()) < 0;
        return behindFront ? forward : -forward;
    }
    if (const engine::Camera* camera = _cam.Get())
        return badge.Position() - camera->Transform().Position();
    return badge.Forward();
}

} // namespace quamel
