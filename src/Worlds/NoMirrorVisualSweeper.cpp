/*
 * Walks the tree below its object and moves nodes with hand or controller names to the layer kept
 * out of mirrors. `Sweep` does one full pass, run on enabling and again whenever the poll time has
 * passed. The walk stops at avatar holders and at a node it has just moved.
 */
#include "Worlds/NoMirrorVisualSweeper.h"

#include "Core/Text.h"
#include "Core/Time.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"

#include <array>
#include <span>

namespace quamel {

namespace {

/// Avatars keep their own layers: the user's own is seen only in mirrors.
constexpr std::array<std::string_view, 2> AvatarHolders{"LocalAvatarHolder", "AvatarHolder"};
/// The rig's own nodes, which hold the head as well as the hands.
constexpr std::array<std::string_view, 2> RigNodes{"CenterEyeAnchor", "TrackingSpace"};

bool IsOneOf(std::string_view name, std::span<const std::string_view> names)
{
    for (const std::string_view candidate : names)
        if (name == candidate)
            return true;
    return false;
}

} // namespace

bool NoMirrorVisualSweeper::LooksLikeHandOrControllerVisual(std::string_view name)
{
    static constexpr std::array<std::string_view, 7> Fragments{
        "Controller", "HandPrefab", "HandVisual", "HandModel", "HandMesh", "ControllerVisual", HeadsetHandFragment};
    // Rig nodes are matched whole and with case, the fragments anywhere in the name and without
    // case: "lefthandmesh_0" is a match, "LeftHand" is not.
    if (IsOneOf(name, RigNodes))
        return false;
    for (const std::string_view fragment : Fragments)
        if (engine::ContainsIgnoringCase(name, fragment))
            return true;
    return false;
}

void NoMirrorVisualSweeper::SetLayerRecursively(engine::Object* root, int layer)
{
    if (root)
        root->SetLayerRecursively(layer);
}

void NoMirrorVisualSweeper::OnEnabled()
{
    Sweep();
    _nextPoll = engine::Time::Unscaled() + PollInterval;
}

void NoMirrorVisualSweeper::OnUpdate()
{
    const double now = engine::Time::Unscaled();
    if (now < _nextPoll)
        return;
    // Counted from now rather than from the missed deadline, so a long stall is followed by one
    // sweep and not by several.
    _nextPoll = now + PollInterval;
    Sweep();
}

void NoMirrorVisualSweeper::Sweep()
{
    Visit(&Transform());
}

void NoMirrorVisualSweeper::Visit(engine::Transform* t)
{
    if (!t)
        return;
    engine::Object& node = t->Owner();
    if (IsOneOf(node.Name, AvatarHolders))
        return;
    // A marked node already on `Layer` falls through to its children, so marked nodes added
    // beneath it later are still found.
    if (LooksLikeHandOrControllerVisual(node.Name) && node.Layer() != Layer) {
        SetLayerRecursively(&node, Layer);
        return;
    }
    for (engine::Transform* child : t->Children())
        Visit(child);
}

} // namespace quamel
