#pragma once

#include "Scene/Component.h"

#include <cstdint>

namespace quamel {

/// The user's own avatar and badge: seen only in mirrors, never by the headset camera.
inline constexpr int MirrorOnlyLayer = 6;
/// Overlay visuals that mirrors leave out: the teleport arc, the loader, hand and controller visuals.
inline constexpr int NoMirrorLayer = 7;
/// Avatars, the screen surface, ray visuals and mirror surfaces, drawn after post-processing.
inline constexpr int AfterPostFXLayer = 11;

/// Makes sure the headset's centre-eye camera is the main camera, so that everything that asks for the main
/// camera (locomotion, seats, popups, sounds, screenshots) gets the headset's. Acts once, when created.
class EnsureHmdMainCameraTag : public engine::Component {
protected:
    void OnCreated() override;
};

/// Keeps the mirror-only layer out of the headset camera and its background cleared to the skybox, every frame:
/// whatever puts them back is undone on the next.
class MainCameraExcludeLayer : public engine::Component {
public:
    int LayerToExclude = MirrorOnlyLayer;
    std::uint32_t ExtraLayersMask = 0;

protected:
    void OnCreated() override;
    void OnUpdate() override;

private:
    void ApplyRules();
    bool _hasCamera = false;
};

} // namespace quamel
