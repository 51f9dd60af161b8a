/*
 * Holds the device state that the back ends share: which device is current in the engine context,
 * the session state with its events, and two frames of input. A back end reports through
 * `SetState` and `CommitInput`; readers get button edges by comparing the two stored frames.
 */
#include "Xr/XrDevice.h"

#include "Core/Context.h"
#include "Core/Log.h"

namespace engine {

namespace {

struct CurrentDevice {
    XrDevice* Device = nullptr;
};

XrDevice*& CurrentSlot()
{
    return Context::Current().Slot<CurrentDevice>().Device;
}

} // namespace

std::string_view SessionStateName(XrSessionState state)
{
    switch (state) {
    case XrSessionState::Idle:
        return "idle";
    case XrSessionState::Ready:
        return "ready";
    case XrSessionState::Synchronized:
        return "synchronized";
    case XrSessionState::Visible:
        return "visible";
    case XrSessionState::Focused:
        return "focused";
    case XrSessionState::Stopping:
        return "stopping";
    case XrSessionState::Lost:
        return "lost";
    case XrSessionState::Exiting:
        return "exiting";
    }
    return "unknown";
}

XrDevice::~XrDevice()
{
    // Only the device that is still current clears the slot, so destroying a replaced one leaves
    // its successor in place. `TryCurrent` allows for there being no context by now.
    if (Context* context = Context::TryCurrent(); context && context->Slot<CurrentDevice>().Device == this)
        context->Slot<CurrentDevice>().Device = nullptr;
}

XrDevice* XrDevice::Current()
{
    Context* context = Context::TryCurrent();
    return context ? context->Slot<CurrentDevice>().Device : nullptr;
}

void XrDevice::MakeCurrent()
{
    CurrentSlot() = this;
}

bool XrDevice::WentDown(XrHand hand, XrButton button) const
{
    const int side = static_cast<int>(hand);
    // An edge lasts until the next `CommitInput`: up then down gives true, and a button held over
    // both frames gives false.
    return _input.Controllers[side].Pressed(button) && !_previous.Controllers[side].Pressed(button);
}

bool XrDevice::WentUp(XrHand hand, XrButton button) const
{
    const int side = static_cast<int>(hand);
    return !_input.Controllers[side].Pressed(button) && _previous.Controllers[side].Pressed(button);
}

void XrDevice::SetState(XrSessionState state)
{
    if (state == _state)
        return;
    Log::Info("[Xr] session {} -> {}", SessionStateName(_state), SessionStateName(state));
    // Stored before the events are raised, so handlers that ask the device see the new state.
    // Focused to Visible raises a focus loss but no presence change, since both states count as
    // present.
    _state = state;
    OnStateChanged.Raise(state);

    const bool focused = state == XrSessionState::Focused;
    const bool present = state == XrSessionState::Visible || focused;
    if (focused != _focused) {
        _focused = focused;
        OnFocusChanged.Raise(focused);
    }
    if (present != _present) {
        _present = present;
        OnPresenceChanged.Raise(present);
    }
    // Set last, after the handlers have run, and never cleared here.
    if (state == XrSessionState::Exiting || state == XrSessionState::Lost)
        _wantsQuit = true;
}

void XrDevice::CommitInput(XrFrameInput input)
{
    // The old input must move out first, or the new one would overwrite it and no edge would show.
    _previous = std::move(_input);
    _input = std::move(input);
}

void XrDevice::RaiseTrackingOriginChanged()
{
    Log::Info("[Xr] tracking origin changed");
    OnTrackingOriginChanged.Raise();
}

} // namespace engine
