/*
 * Keeps the keyboard and mouse state that the window reports and other code polls. A frame starts
 * with `BeginFrame`, which clears the edges and the movement; the setters then add this frame's
 * changes, and the getters read the sum. The state sits in a slot of the current context, so the
 * static methods share nothing between contexts.
 */
#include "Xr/DesktopInput.h"

#include "Core/Context.h"

#include <bitset>

namespace engine {

namespace {

// `Count` stands last in its enum, so its value is the number of real entries and the size of the
// bitsets.
constexpr auto KeyCount = static_cast<std::size_t>(DesktopInput::Key::Count);
constexpr auto ButtonCount = static_cast<std::size_t>(DesktopInput::MouseButton::Count);

struct DesktopState {
    std::bitset<KeyCount> Held;
    // Edges last one frame, while `Held` carries over from frame to frame.
    std::bitset<KeyCount> Pressed;
    std::bitset<ButtonCount> ButtonsHeld;
    std::bitset<ButtonCount> ButtonsPressed;
    std::bitset<ButtonCount> ButtonsReleased;
    glm::vec2 Motion{0};
    glm::vec2 Pointer{0};
    glm::vec2 WindowSize{0};
    bool CursorLocked = false;
    bool SimulatesHeadset = true;
};

DesktopState& State()
{
    return Context::Current().Slot<DesktopState>();
}

std::size_t Index(DesktopInput::Key key)
{
    return static_cast<std::size_t>(key);
}

std::size_t Index(DesktopInput::MouseButton button)
{
    return static_cast<std::size_t>(button);
}

} // namespace

bool DesktopInput::Held(Key key)
{
    return State().Held.test(Index(key));
}

bool DesktopInput::Pressed(Key key)
{
    return State().Pressed.test(Index(key));
}

bool DesktopInput::Held(MouseButton button)
{
    return State().ButtonsHeld.test(Index(button));
}

bool DesktopInput::Pressed(MouseButton button)
{
    return State().ButtonsPressed.test(Index(button));
}

bool DesktopInput::Released(MouseButton button)
{
    return State().ButtonsReleased.test(Index(button));
}

glm::vec2 DesktopInput::MouseDelta()
{
    return State().Motion;
}

glm::vec2 DesktopInput::MouseAxes()
{
    // A movement of 30 pixels reads as 3 axis units.
    return State().Motion * AxisUnitsPerPixel;
}

glm::vec2 DesktopInput::PointerPosition()
{
    return State().Pointer;
}

glm::vec2 DesktopInput::WindowSize()
{
    return State().WindowSize;
}

void DesktopInput::SetWindowSize(glm::vec2 pixels)
{
    State().WindowSize = pixels;
}

void DesktopInput::SetCursorLocked(bool locked)
{
    State().CursorLocked = locked;
}

bool DesktopInput::CursorLocked()
{
    return State().CursorLocked;
}

void DesktopInput::SetSimulatesHeadset(bool simulates)
{
    State().SimulatesHeadset = simulates;
}

bool DesktopInput::SimulatesHeadset()
{
    return State().SimulatesHeadset;
}

void DesktopInput::BeginFrame()
{
    DesktopState& state = State();
    state.Pressed.reset();
    state.ButtonsPressed.reset();
    state.ButtonsReleased.reset();
    state.Motion = glm::vec2(0);
}

void DesktopInput::SetKey(Key key, bool down)
{
    DesktopState& state = State();
    // `Count` is no key, and its index lies one past the bitset, where `set` would throw.
    if (key == Key::Count)
        return;
    // Only a change from up to down is an edge, so a key that repeats while held is pressed once.
    if (down && !state.Held.test(Index(key)))
        state.Pressed.set(Index(key));
    state.Held.set(Index(key), down);
}

void DesktopInput::SetButton(MouseButton button, bool down)
{
    DesktopState& state = State();
    if (button == MouseButton::Count)
        return;
    if (down && !state.ButtonsHeld.test(Index(button)))
        state.ButtonsPressed.set(Index(button));
    // Compared with the state before this report. A click that goes down and up within one frame
    // leaves both edges set and the button not held, so readers of the edges still see it.
    if (!down && state.ButtonsHeld.test(Index(button)))
        state.ButtonsReleased.set(Index(button));
    state.ButtonsHeld.set(Index(button), down);
}

void DesktopInput::AddMotion(glm::vec2 pixels)
{
    // Added up, since several movements may arrive in one frame: 3 and then 4 pixels read as 7.
    State().Motion += pixels;
}

void DesktopInput::SetPointer(glm::vec2 pixels)
{
    State().Pointer = pixels;
}

} // namespace engine
