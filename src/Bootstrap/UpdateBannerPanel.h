#pragma once

#include "Scene/World.h"

#include <glm/glm.hpp>

namespace quamel {

class UpdateBanner;

/// The Home scene's update banner: a slim panel a metre wide that hangs above where the Home menu opens, so that
/// a user who stands at the spawn and looks ahead sees it just over the menu and never behind it. It is a child of
/// the rig, so that it stays in front of the user wherever the rig is placed or turned:
///     PlayerRig / UpdateBanner        the canvas, its rounded background and the `UpdateBanner`
///                                / Accent / Label / InstallBtn / Caption
/// It starts hidden; the banner shows it when there is an update.
struct UpdateBannerPanel {
    /// Canvas units are millimetres.
    static constexpr glm::vec2 Size{1000, 180};
    static constexpr float Scale = 0.001F;
    /// Where the panel's centre hangs from the rig's origin (on the floor): a little further off than the menu
    /// opens (1.3 m ahead, 0.15 m below the eyes, about 0.6 m tall), and above its top edge.
    static constexpr glm::vec3 Position{0, 1.9F, 1.4F};
    /// The eye height it is turned to face.
    static constexpr float EyeHeight = 1.6F;
    static constexpr float StatusFontSize = 28;

    static UpdateBanner& Build(engine::World& world, engine::Object& rig);
};

} // namespace quamel
