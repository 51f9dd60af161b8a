#pragma once

#include "Scene/Component.h"

#include <string_view>

namespace engine {
class Object;
class Transform;
} // namespace engine

namespace quamel {

/// Keeps hand and controller visuals under its object out of mirrors: each node whose name marks it as one goes to
/// `Layer` (the layer that mirrors never draw) with its whole subtree, at once when enabled and then every
/// `PollInterval` seconds of unscaled time, so that visuals made later by the headset layer follow. Avatar holders
/// are passed over whole, as avatars keep their own layers; a marked node already on `Layer` keeps its children's
/// layers, so a child may be put back on another layer on purpose (the pointer rays under the controllers' poses).
class NoMirrorVisualSweeper : public engine::Component {
public:
    /// The headset layer's tracked-hand objects carry this in their names.
    static constexpr const char* HeadsetHandFragment = "XrHand";

    int Layer = 7;
    float PollInterval = 0.5F;

    /// One pass now.
    void Sweep();

    static void SetLayerRecursively(engine::Object* root, int layer);

protected:
    void OnEnabled() override;
    void OnUpdate() override;

private:
    void Visit(engine::Transform* t);
    static bool LooksLikeHandOrControllerVisual(std::string_view name);

    double _nextPoll = 0;
};

} // namespace quamel
