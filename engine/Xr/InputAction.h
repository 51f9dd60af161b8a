#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace engine {

struct XrFrameInput;

/// A named input that reads the controllers through binding paths, so that a component says what it wants
/// ("the right thumbstick") and not which device gives it. A path is a hand and a control:
/// "/user/hand/right/input/thumbstick", ".../trigger/value", ".../squeeze/value", ".../a/click",
/// ".../thumbstick/click", ".../thumbstick/touch", ".../menu/click", ".../select/click". A path may begin with an
/// interaction profile ("/interaction_profiles/oculus/touch_controller/user/hand/right/input/a/click"); it then
/// reads only while that hand is bound to that profile. Of several bindings the strongest wins. A disabled
/// action, or one without a running device, reads zero.
class InputAction {
public:
    enum class Type {
        /// Pressed or not; analogue controls count as pressed from half travel.
        Button,
        /// One axis, 0 to 1 (or -1 to 1 for a stick's axis).
        Value,
        /// Two axes, each -1 to 1.
        Vector2,
    };

    InputAction(std::string name, Type type, std::vector<std::string> bindings);

    const std::string& Name() const { return _name; }
    Type ValueType() const { return _type; }
    const std::vector<std::string>& Bindings() const { return _bindings; }

    void Enable() { _enabled = true; }
    void Disable() { _enabled = false; }
    bool Enabled() const { return _enabled; }

    float ReadValue() const;
    glm::vec2 ReadVector2() const;
    bool IsPressed() const;
    bool WasPressedThisFrame() const;
    bool WasReleasedThisFrame() const;

    /// What one binding path reads in a frame: the stick or value in `x` (and `y`) and whether it is pressed.
    /// Paths that name no known control read zero.
    struct Reading {
        glm::vec2 Axes{0};
        bool Pressed = false;
    };
    static Reading ReadPath(const std::string& path, const XrFrameInput& frame);

private:
    Reading Strongest(const XrFrameInput& frame) const;
    bool PressedIn(const XrFrameInput& frame) const;

    std::string _name;
    Type _type;
    std::vector<std::string> _bindings;
    bool _enabled = false;
};

} // namespace engine
