#pragma once

#include <glm/glm.hpp>

namespace quamel {

/// The one place that fixes the interface's look and motion: the palette the menus, the avatar tiles and the
/// loader paint with (red, green, blue, alpha, each 0 to 1), the durations and scales of hover, click and popup
/// animations, and their two easing curves. Nothing writes these.
class UIBrand {
public:
    UIBrand() = delete;

    static constexpr glm::vec4 Primary{0.91F, 0.32F, 0.42F, 1.00F};
    /// The selected or active choice: tabs, tiles, rows, toggles.
    static constexpr glm::vec4 Selected{0.62F, 0.42F, 0.86F, 1.00F};
    /// The inactive choice of a pair.
    static constexpr glm::vec4 SelectedIdle{0.25F, 0.27F, 0.34F, 1.00F};
    static constexpr glm::vec4 Secondary{0.20F, 0.20F, 0.24F, 1.00F};
    static constexpr glm::vec4 Tertiary{0.18F, 0.22F, 0.32F, 1.00F};
    static constexpr glm::vec4 Danger{0.62F, 0.20F, 0.20F, 1.00F};
    static constexpr glm::vec4 Surface{0.10F, 0.10F, 0.13F, 0.94F};
    /// The rows of a picker that are not selected.
    static constexpr glm::vec4 SurfaceSoft{0.16F, 0.16F, 0.20F, 0.95F};
    static constexpr glm::vec4 TextStrong{0.96F, 0.96F, 1.00F, 1.00F};
    static constexpr glm::vec4 Text{0.85F, 0.85F, 0.90F, 1.00F};
    static constexpr glm::vec4 TextDim{0.65F, 0.65F, 0.72F, 1.00F};
    static constexpr glm::vec4 TextError{0.95F, 0.45F, 0.45F, 1.00F};

    /// Scale of a hovered control.
    static constexpr float HoverScaleFactor = 1.05F;
    /// Seconds to grow from 1 to the hover scale.
    static constexpr float HoverDurationSec = 0.12F;
    /// Scale at the bottom of a click.
    static constexpr float ClickPressScale = 0.93F;
    /// Seconds to shrink to the press scale.
    static constexpr float ClickPressDuration = 0.07F;
    /// Seconds to grow back from the press scale.
    static constexpr float ClickReleaseDur = 0.11F;
    static constexpr float PopupEnterDuration = 0.18F;
    static constexpr float PopupExitDuration = 0.12F;
    /// Scale at which an opening popup starts.
    static constexpr float PopupEnterScale = 0.92F;

    /// t³, with t clamped to 0..1.
    static float EaseInCubic(float t);
    /// 1 − (1 − t)³, with t clamped to 0..1.
    static float EaseOutCubic(float t);
};

} // namespace quamel
