#pragma once

#include "Canvas/ScreenGui.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

namespace quamel {

class DesktopPlayerController;

/// The desktop preview's status and help on the window: whether the mouse is captured, and the keys, shown for a
/// few seconds at start and again after each H that brings them back.
class DesktopPlayerHud : public engine::Component {
public:
    engine::Ref<DesktopPlayerController> Controller;
    float VisibleSeconds = 8;

    static constexpr engine::ui::ScreenRect HelpBox{12, 12, 360, 220};
    static constexpr float StatusWidth = 280;
    static constexpr float StatusHeight = 30;
    static constexpr float Margin = 12;

    bool HelpVisible() const { return _helpVisible; }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnStart() override;
    void OnUpdate() override;

private:
    void Draw();

    bool _helpVisible = true;
    double _hideAt = 0;
    engine::ui::GuiStyle _style;
};

} // namespace quamel
