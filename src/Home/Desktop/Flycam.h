#pragma once

#include "Canvas/ScreenGui.h"
#include "Core/Task.h"
#include "Scene/Component.h"
#include "Xr/DesktopInput.h"

#include <filesystem>

namespace quamel {

/// A free-flying desktop camera for looking around a scene without a headset: mouse look, flight without
/// collisions, a pause key with a menu on the screen (Resume, Quit), a named screenshot key and a timed screenshot
/// that keeps rewriting "last.png" in the folder "screenshots" beside the data folder. The cursor is locked while
/// flying and free while paused.
class Flycam : public engine::Component {
public:
    using Key = engine::DesktopInput::Key;

    float WalkSpeed = 3;
    /// Degrees per unit of raw mouse movement (a unit is a tenth of a pixel).
    float LookSensitivity = 2;
    /// At least 0.5 s is used.
    float AutoShotIntervalSec = 2;
    Key ScreenshotKey = Key::F12;
    Key PauseKey = Key::Escape;

    static constexpr int ShotWidth = 1280;
    static constexpr int ShotHeight = 720;
    /// The pause menu's box, centred on the screen, in pixels.
    static constexpr glm::vec2 MenuSize{320, 220};

    /// Takes yaw and pitch from the object's orientation, so that a camera moved by something else flies on
    /// from where it is.
    void ResyncFromTransform();
    bool Paused() const { return _paused; }
    /// The folder the shots go to.
    static std::filesystem::path ShotFolder();

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    engine::Task<> AutoShots();
    void Look();
    void Fly();
    void WriteShot(const std::string& fileName);
    void SetPaused(bool paused);
    void DrawPauseMenu();

    float _yaw = 0;
    float _pitch = 0;
    bool _paused = false;
    engine::ui::GuiStyle _titleStyle;
    engine::ui::GuiStyle _buttonStyle;
};

} // namespace quamel
