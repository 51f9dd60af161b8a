/*
 * Turns an SDL window into a headset by writing mouse, wheel and key input into the base device's
 * script and sending the eye draw to the window. Start sets _window as its last step of creation,
 * and the frame methods leave the window alone until then. Each frame pumps events, turns the head
 * from held keys, and aims the controllers from the resulting head pose and pointer, before the
 * base class commits the script. A key press shorter than a frame is kept down for one frame
 * through a pair of bit masks, which the next pump applies and clears.
 */
#include "Xr/Simulated/WindowDevice.h"

#include "Core/Log.h"
#include "Core/Time.h"
#include "Scene/Transform.h"
#include "Xr/DesktopInput.h"
#include "Xr/SystemKeyboard.h"

#include <EGL/egl.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float HeadTurnDegreesPerSecond = 90.0F;
constexpr float HeadTiltLimitDegrees = 80.0F;
// A wheel notch has no release event, so the thumbstick stays deflected for this long after the
// last one.
constexpr double WheelHoldSeconds = 0.15;
// Caps the time step after a stall: at 90 degrees per second, a one-second frame turns the head 9
// degrees instead of 90.
constexpr float MaxFrameSeconds = 0.1F;
constexpr glm::vec3 RightHandOffset{0.2F, -0.4F, 0.3F};
constexpr glm::vec3 LeftHandOffset{-0.2F, -0.4F, 0.3F};

const char* const HelpLines[] = {
    "mouse pointer         the right controller's ray meets the surface that is under the pointer",
    "left, right, middle   right trigger, right grip, left grip",
    "wheel                 right thumbstick up and down",
    "W S, A D              left thumbstick forward and back, left and right",
    "arrow keys            turn and tilt the head",
    "M, Space, B           thumbstick click, right primary button, right secondary button",
    "typing, Enter, Esc    go to the system keyboard while it is open: text, done, cancel",
};

using Key = DesktopInput::Key;

struct NamedKey {
    SDL_Scancode Code;
    Key Name;
};

// Digit 0 is listed because SDL numbers it after 9, outside the run that KeyOf maps by offset.
// Both Enter keys share one name.
constexpr NamedKey OtherKeys[] = {
    {SDL_SCANCODE_0, Key::Digit0},
    {SDL_SCANCODE_SPACE, Key::Space},
    {SDL_SCANCODE_RETURN, Key::Enter},
    {SDL_SCANCODE_KP_ENTER, Key::Enter},
    {SDL_SCANCODE_ESCAPE, Key::Escape},
    {SDL_SCANCODE_BACKSPACE, Key::Backspace},
    {SDL_SCANCODE_TAB, Key::Tab},
    {SDL_SCANCODE_LSHIFT, Key::LeftShift},
    {SDL_SCANCODE_RSHIFT, Key::RightShift},
    {SDL_SCANCODE_LCTRL, Key::LeftControl},
    {SDL_SCANCODE_RCTRL, Key::RightControl},
    {SDL_SCANCODE_LEFT, Key::Left},
    {SDL_SCANCODE_RIGHT, Key::Right},
    {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_DOWN, Key::Down},
};

// The key a scancode is, or Count for one the desktop readers do not know. Letters, digits 1 to 9 and the
// function keys run in order in both tables.
Key KeyOf(SDL_Scancode code)
{
    // The distance from the start of the run carries over: SDL_SCANCODE_D is 3 past A and becomes
    // Key::A + 3. This holds only while Key keeps its letters, digits 1 to 9 and function keys
    // contiguous and in order.
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
    for (const auto& named : OtherKeys)
        if (named.Code == code)
            return named.Name;
    return Key::Count;
}

DesktopInput::MouseButton ButtonOf(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return DesktopInput::MouseButton::Left;
    case SDL_BUTTON_RIGHT:
        return DesktopInput::MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
        return DesktopInput::MouseButton::Middle;
    default:
        return DesktopInput::MouseButton::Count;
    }
}

// Every key and the mouse go to the desktop readers too.
void ReportToDesktop(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The system repeats key-down events while a key is held; passing on just the first keeps
        // one press from being reported many times.
        if (event.key.repeat == 0)
            DesktopInput::SetKey(KeyOf(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        DesktopInput::SetButton(ButtonOf(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEMOTION:
        // SDL's y grows downwards, so motion is negated to make upward positive, while the pointer
        // position keeps window coordinates with y down.
        DesktopInput::AddMotion({static_cast<float>(event.motion.xrel), -static_cast<float>(event.motion.yrel)});
        DesktopInput::SetPointer({static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
        break;
    default:
        break;
    }
}

void SetBit(std::uint32_t& bits, XrButton button, bool on)
{
    const auto bit = static_cast<std::uint32_t>(button);
    bits = on ? (bits | bit) : (bits & ~bit);
}

/// The mouse's buttons and what each plays: the hand (0 left, 1 right) and its control.
struct MouseBinding {
    Uint8 Button;
    int Hand;
    XrButton Control;
};

constexpr MouseBinding MouseBindings[] = {
    {SDL_BUTTON_LEFT, 1, XrButton::Trigger},
    {SDL_BUTTON_RIGHT, 1, XrButton::Grip},
    {SDL_BUTTON_MIDDLE, 0, XrButton::Grip},
};

/// The keys that play the right controller's buttons.
struct KeyBinding {
    SDL_Scancode Key;
    XrButton Control;
};

// An entry's index is its bit in the key masks, so Space, at index 1, uses the value 2. The shift
// of 1U leaves room for 32 entries.
constexpr KeyBinding KeyBindings[] = {
    {SDL_SCANCODE_M, XrButton::ThumbstickClick},
    {SDL_SCANCODE_SPACE, XrButton::Primary},
    {SDL_SCANCODE_B, XrButton::Secondary},
};

// SDL numbers the left, middle and right buttons 1, 2 and 3, giving 2, 4 and 8. Callers pass
// buttons found in MouseBindings, which keeps the shift within 32 bits.
std::uint32_t BitOf(Uint8 button)
{
    return 1U << button;
}

// Sets the button bit and the matching analogue value together, so that readers of either agree.
// Whatever is not Trigger writes the grip value, so pass only Trigger or Grip.
void SetControl(ControllerState& hand, XrButton control, bool down)
{
    SetBit(hand.Buttons, control, down);
    (control == XrButton::Trigger ? hand.TriggerValue : hand.GripValue) = down ? 1.0F : 0.0F;
}

} // namespace

// Owns the SDL window and its GL context. Either may still be null, because Start can fail between
// creating the two, and the context goes before the window it was made for.
struct WindowDevice::Window {
    SDL_Window* Handle = nullptr;
    SDL_GLContext Context = nullptr;
    bool TextInput = false;

    ~Window()
    {
        if (Context)
            SDL_GL_DeleteContext(Context);
        if (Handle)
            SDL_DestroyWindow(Handle);
        // SDL's video stays initialised: quitting it terminates the EGL display, which is shared by everyone in
        // the process who draws on this display connection.
    }
};

WindowDevice::WindowDevice() = default;

WindowDevice::~WindowDevice() = default;

bool WindowDevice::Start()
{
    // On X11 only an EGL context can be shared with a headset runtime.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        _startError = fmt::format("no window: {}", SDL_GetError());
        return false;
    }
    // Held locally until all steps have succeeded, so an early return destroys whatever was
    // created and leaves _window unset.
    auto window = std::make_unique<Window>();
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);
    window->Handle = SDL_CreateWindow("QUAMEL", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, InitialWidth,
                                      InitialHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window->Handle) {
        _startError = fmt::format("no window: {}", SDL_GetError());
        return false;
    }
    window->Context = SDL_GL_CreateContext(window->Handle);
    if (!window->Context || SDL_GL_MakeCurrent(window->Handle, window->Context) != 0) {
        _startError = fmt::format("no GL context in the window: {}", SDL_GetError());
        return false;
    }
    // Frames are paced by the loop; waiting for the screen as well would halve the rate on a slow server.
    SDL_GL_SetSwapInterval(0);

    // These calls report what is current on this thread, so they depend on SDL_GL_MakeCurrent
    // having succeeded above.
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
    EGLint configId = 0;
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The context yields only the ID of its config. Asking eglChooseConfig for that ID then
    // returns the one config that carries it, which sharing a context needs.
    eglQueryContext(display, context, EGL_CONFIG_ID, &configId);
    const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    eglChooseConfig(display, byId, &config, 1, &count);
    // A context made through another API, such as GLX, leaves EGL with no current context, and the
    // failure surfaces here rather than in whoever uses the handles.
    if (context == EGL_NO_CONTEXT || count == 0) {
        _startError = "the window's GL context is not an EGL context";
        return false;
    }
    _gpu = {display, config, context, reinterpret_cast<void* (*)(const char*)>(eglGetProcAddress)};
    _window = std::move(window);

    // These hold until the first pump, which sets Active again each frame from whether the desktop
    // input simulates a headset.
    Script().Controllers[0].Active = true;
    Script().Controllers[1].Active = true;
    Script().Profiles = {"/interaction_profiles/oculus/touch_controller",
                         "/interaction_profiles/oculus/touch_controller"};
    Log::Info("[Xr] window {}x{}; F1 lists the controls", InitialWidth, InitialHeight);
    return SimulatedDevice::Start();
}

void WindowDevice::BeginFrame()
{
    if (_window) {
        const double now = Time::Realtime();
        // A negative _lastFrameAt means there was no earlier frame, so the first one turns the
        // head by nothing.
        const float seconds = _lastFrameAt < 0 ? 0 : std::min(MaxFrameSeconds, static_cast<float>(now - _lastFrameAt));
        _lastFrameAt = now;
        // The order matters: the pump updates the pointer and window size, ReadHeldKeys turns the
        // head, and PointRightRay combines all of them. Aiming earlier would leave the ray a frame
        // behind the head.
        PumpEvents();
        ReadHeldKeys(seconds);
        PointRightRay();
    }
    SimulatedDevice::BeginFrame();
}

void WindowDevice::PumpEvents()
{
    SystemKeyboard* keyboard = SystemKeyboard::Focused();
    // TextInput remembers what SDL was last told, so text input is switched only when a keyboard
    // gains or loses focus, not on each frame.
    if (keyboard && !_window->TextInput)
        SDL_StartTextInput();
    else if (!keyboard && _window->TextInput)
        SDL_StopTextInput();
    _window->TextInput = keyboard != nullptr;

    DesktopInput::BeginFrame();
    const bool locked = DesktopInput::CursorLocked();
    if (locked != (SDL_GetRelativeMouseMode() == SDL_TRUE))
        SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
    const bool simulating = DesktopInput::SimulatesHeadset();
    Script().Controllers[0].Active = Script().Controllers[1].Active = simulating;

    // Has to run before the events are read: it lets go of presses held over from the last frame
    // and clears the masks that this frame's events fill.
    ReleaseQuickClicks();
    SDL_Event event;
    // A button plays where the pointer was when it went: what follows it waits for the next frame, so that a
    // click and the move after it, queued within one long frame, do not press at the place moved to.
    bool buttonPlayed = false;
    // Events left after a button stay in SDL's queue, so a press and its release are played in
    // different frames.
    while (!buttonPlayed && SDL_PollEvent(&event)) {
        ReportToDesktop(event);
        // Without simulation the desktop readers have already had the event, and only closing and
        // window changes go further. No button is played then, so the whole queue drains in one
        // frame.
        if (!simulating && event.type != SDL_QUIT && event.type != SDL_WINDOWEVENT)
            continue;
        switch (event.type) {
        case SDL_QUIT:
            Log::Info("[Xr] window closed");
            RequestExit();
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The floor of 1 keeps PointRightRay from dividing by zero.
                _width = std::max(1, event.window.data1);
                _height = std::max(1, event.window.data2);
            }
            break;
        case SDL_MOUSEMOTION:
            _pointerX = static_cast<float>(event.motion.x);
            _pointerY = static_cast<float>(event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            PlayMouseButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
            buttonPlayed = true;
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.y != 0) {
                // Only the direction counts: a wheel step of 3 deflects the stick to 1.0, just as
                // a step of 1 does. A further notch restarts the hold time.
                _wheel = event.wheel.y > 0 ? 1.0F : -1.0F;
                _wheelUntil = Time::Realtime() + WheelHoldSeconds;
            }
            break;
        case SDL_TEXTINPUT:
            if (keyboard)
                keyboard->Type(event.text.text);
            break;
        case SDL_KEYUP:
            // Releases are played even while the system keyboard is open, so a key that was down
            // when it opened does not leave its button stuck.
            if (event.key.repeat == 0)
                PlayKey(event.key.keysym.scancode, false);
            break;
        case SDL_KEYDOWN:
            // Keys typed into the system keyboard press no button.
            if (!keyboard && event.key.repeat == 0)
                PlayKey(event.key.keysym.scancode, true);
            // Characters arrive as SDL_TEXTINPUT, so only the keys that edit or close are handled
            // here. Repeats are let through, so holding Backspace keeps deleting.
            if (keyboard) {
                if (event.key.keysym.sym == SDLK_BACKSPACE)
                    keyboard->Backspace();
                else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
                    keyboard->Submit();
                else if (event.key.keysym.sym == SDLK_ESCAPE)
                    keyboard->Cancel();
            } else if (event.key.keysym.sym == SDLK_F1 && event.key.repeat == 0) {
                for (const char* line : HelpLines)
                    Log::Info("[Xr] {}", line);
            }
            break;
        default:
            break;
        }
    }
    // Comes after the loop so that a resize read in this pump is already included.
    DesktopInput::SetWindowSize({static_cast<float>(_width), static_cast<float>(_height)});
}

void WindowDevice::ReadHeldKeys(float seconds)
{
    ControllerState& right = Script().Controllers[1];
    ControllerState& left = Script().Controllers[0];
    // Set ahead of the early return, so that a wheel deflection still runs out while the system
    // keyboard is open.
    right.Thumbstick.y = Time::Realtime() < _wheelUntil ? _wheel : 0.0F;
    // Keys typed into the system keyboard move nothing, and a desktop preview reads the keys itself.
    if (SystemKeyboard::Focused() || !DesktopInput::SimulatesHeadset()) {
        left.Thumbstick = glm::vec2(0);
        return;
    }
    // SDL refreshes this array as it pumps events, so it is current only because PumpEvents ran
    // first.
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    const auto held = [&](SDL_Scancode code) { return keys[code] != 0 ? 1.0F : 0.0F; };
    // Opposite keys cancel out: A with D gives 0, and W alone gives (0, 1).
    left.Thumbstick = {held(SDL_SCANCODE_D) - held(SDL_SCANCODE_A), held(SDL_SCANCODE_W) - held(SDL_SCANCODE_S)};

    // Scaling by the frame time makes the speed independent of the frame rate: a key held for 1/60
    // s turns the head 1.5 degrees.
    _headYaw += (held(SDL_SCANCODE_RIGHT) - held(SDL_SCANCODE_LEFT)) * HeadTurnDegreesPerSecond * seconds;
    _headPitch += (held(SDL_SCANCODE_DOWN) - held(SDL_SCANCODE_UP)) * HeadTurnDegreesPerSecond * seconds;
    _headPitch = std::clamp(_headPitch, -HeadTiltLimitDegrees, HeadTiltLimitDegrees);
    // The rotation is rebuilt from the two stored angles, so one written into the script elsewhere
    // is replaced here. The head's position is left as scripted.
    Script().Head.Rotation = Rotation::Euler({_headPitch, _headYaw, 0});
}

void WindowDevice::PlayMouseButton(Uint8 button, bool down)
{
    for (const MouseBinding& binding : MouseBindings) {
        if (binding.Button != button)
            continue;
        // A click quicker than a frame would come and go unseen; its button is held for this frame instead.
        if (!down && (_pressedThisFrame & BitOf(button)) != 0) {
            _releaseNextFrame |= BitOf(button);
            return;
        }
        if (down)
            _pressedThisFrame |= BitOf(button);
        SetControl(Script().Controllers[static_cast<std::size_t>(binding.Hand)], binding.Control, down);
    }
}

// Space pressed and released within one pump sets bit 2 in the pressed mask, and the release then
// only marks the same bit for the next frame. Primary thus stays down in the committed frame, and
// ReleaseQuickClicks lets it go at the next pump.
void WindowDevice::PlayKey(int scancode, bool down)
{
    for (std::size_t i = 0; i < std::size(KeyBindings); ++i) {
        if (KeyBindings[i].Key != scancode)
            continue;
        const std::uint32_t bit = 1U << i;
        // As with the mouse: a press that comes and goes within a frame is held for this frame.
        if (!down && (_keysPressedThisFrame & bit) != 0) {
            _keysReleaseNextFrame |= bit;
            return;
        }
        if (down)
            _keysPressedThisFrame |= bit;
        SetBit(Script().Controllers[1].Buttons, KeyBindings[i].Control, down);
    }
}

// Lets go of just the controls whose release was put off. A key or button that is still physically
// held has no release bit, so it stays down.
void WindowDevice::ReleaseQuickClicks()
{
    for (std::size_t i = 0; i < std::size(KeyBindings); ++i)
        if ((_keysReleaseNextFrame & (1U << i)) != 0)
            SetBit(Script().Controllers[1].Buttons, KeyBindings[i].Control, false);
    _keysReleaseNextFrame = 0;
    // Once cleared, a release that arrives in a later frame than its press takes effect at once.
    _keysPressedThisFrame = 0;
    for (const MouseBinding& binding : MouseBindings)
        if ((_releaseNextFrame & BitOf(binding.Button)) != 0)
            SetControl(Script().Controllers[static_cast<std::size_t>(binding.Hand)], binding.Control, false);
    _releaseNextFrame = 0;
    _pressedThisFrame = 0;
}

// Turns the pointer's window position into a direction from the head, then places both controllers
// relative to the head.
void WindowDevice::PointRightRay()
{
    const Pose head = Script().Head;
    // The ray matches the picture only while the window is drawn with this same vertical angle.
    const float tanHalf = std::tan(glm::radians(VerticalFovDegrees) / 2);
    const float aspect = static_cast<float>(_width) / static_cast<float>(_height);
    // Maps pixels to the plane one unit ahead of the eye. In a 1600 by 900 window, the pointer at
    // (1200, 225) gives x = 0.5 * tanHalf * 1.78 and y = 0.5 * tanHalf; y is flipped because
    // window rows count downwards.
    const float x = (2.0F * _pointerX / static_cast<float>(_width) - 1.0F) * tanHalf * aspect;
    const float y = (1.0F - 2.0F * _pointerY / static_cast<float>(_height)) * tanHalf;
    // With z fixed at 1 the vector cannot have zero length, so normalising it is well defined.
    const glm::quat towardsPointer = Rotation::LookRotation(glm::normalize(glm::vec3(x, y, 1)));

    ControllerState& right = Script().Controllers[1];
    ControllerState& left = Script().Controllers[0];
    // The ray starts at the eye, so it meets exactly what the pointer shows.
    right.Aim = {head.Position, head.Rotation * towardsPointer};
    // The right grip sits at the hand but turns with the ray, so its direction follows the
    // pointer. The left hand has no pointer and simply faces where the head does.
    right.Grip = {head.Position + head.Rotation * RightHandOffset, right.Aim.Rotation};
    left.Grip = {head.Position + head.Rotation * LeftHandOffset, head.Rotation};
    left.Aim = left.Grip;
    for (ControllerState* hand : {&left, &right})
        hand->GripTracked = hand->AimTracked = true;
}

// Replaces the base class's small picture with a full draw to the window at its current size. The
// buffers are swapped even when there is nothing to draw.
void WindowDevice::EndFrame(const EyeDrawer& draw)
{
    if (!_window)
        return;
    if (draw) {
        RenderTarget target;
        target.Type = RenderTarget::Kind::Window;
        target.Width = _width;
        target.Height = _height;
        draw(target, nullptr);
    }
    SDL_GL_SwapWindow(_window->Handle);
}

} // namespace engine
