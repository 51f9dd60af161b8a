#pragma once

#include <glm/glm.hpp>

namespace engine {

/// The computer's keyboard and mouse as the window sees them, for what reads them directly: the desktop preview
/// and the fly camera. The window reports them once a frame at the input stage; without a window every key reads
/// up and the mouse still. While `SimulatesHeadset` is off, the window plays no controller and turns no head with
/// them, so that a preview's own controls are the only ones.
class DesktopInput {
public:
    // clang-format off
    enum class Key {
        A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
        Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
        Space, Enter, Escape, Backspace, Tab, LeftShift, RightShift, LeftControl, RightControl,
        Left, Right, Up, Down,
        F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
        Count,
    };
    // clang-format on
    enum class MouseButton { Left, Right, Middle, Count };

    static bool Held(Key key);
    /// Went down this frame.
    static bool Pressed(Key key);
    static bool Held(MouseButton button);
    static bool Pressed(MouseButton button);
    /// Went up this frame.
    static bool Released(MouseButton button);
    /// How far the mouse moved this frame, in pixels: x to the right, y up. Locked, it still moves.
    static glm::vec2 MouseDelta();
    /// The same as look axes, the unit that mouse sensitivities are given in: a tenth of a pixel.
    static glm::vec2 MouseAxes();
    static constexpr float AxisUnitsPerPixel = 0.1F;
    /// Where the pointer is in the window, in pixels from its top left corner.
    static glm::vec2 PointerPosition();
    /// The window's size in pixels; zero while no window reports, so that there is no mouse to read.
    static glm::vec2 WindowSize();

    /// A locked cursor is hidden and held in the window, and only its movement counts.
    static void SetCursorLocked(bool locked);
    static bool CursorLocked();
    static void SetSimulatesHeadset(bool simulates);
    static bool SimulatesHeadset();

    /// What the window reports: a new frame (this frame's edges and movement start from nothing), then changes.
    static void BeginFrame();
    static void SetKey(Key key, bool down);
    static void SetButton(MouseButton button, bool down);
    static void AddMotion(glm::vec2 pixels);
    static void SetPointer(glm::vec2 pixels);
    static void SetWindowSize(glm::vec2 pixels);
};

} // namespace engine
