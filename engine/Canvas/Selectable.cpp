/*
 * Keeps the hover and press state of a control and paints it onto the target graphic. The pointer
 * handlers only record what happened; `OnUpdate` derives the state anew each frame and fades the
 * graphic's colour towards that state's colour. A change of interactability, which comes with no
 * pointer event, is therefore picked up as well.
 */
#include "Canvas/Selectable.h"

#include "Canvas/CanvasGroup.h"
#include "Canvas/EventSystem.h"
#include "Canvas/Graphic.h"
#include "Core/Time.h"
#include "Scene/Object.h"

#include <algorithm>

namespace engine::ui {

void Selectable::OnCreated()
{
    if (!TargetGraphic)
        TargetGraphic = Object().GetComponent<Graphic>();
}

void Selectable::OnEnabled()
{
    // Makes the next update set the colour outright instead of fading to it.
    _painted = false;
}

void Selectable::OnDisabled()
{
    // Forgotten here so that a control enabled again starts neither hovered nor pressed.
    _hovers = 0;
    _pressed = false;
}

bool Selectable::IsInteractable() const
{
    return Interactable && CanvasGroup::Resolve(Object()).Interactable;
}

Selectable::State Selectable::CurrentState() const
{
    // The order decides: disabled wins over pressed, and pressed over highlighted.
    if (!IsInteractable())
        return State::Disabled;
    if (_pressed)
        return State::Pressed;
    return _hovers > 0 ? State::Highlighted : State::Normal;
}

glm::vec4 Selectable::StateColor(State state) const
{
    switch (state) {
    case State::Normal:
        return Colors.Normal;
    case State::Highlighted:
        return Colors.Highlighted;
    case State::Pressed:
        return Colors.Pressed;
    case State::Disabled:
        return Colors.Disabled;
    }
    return Colors.Normal;
}

void Selectable::OnPointerEnter(PointerEventData&)
{
    // A count, since several pointers may be over the control: when two enter and one leaves, it
    // stays highlighted.
    ++_hovers;
}

void Selectable::OnPointerExit(PointerEventData&)
{
    _hovers = std::max(_hovers - 1, 0);
}

void Selectable::OnPointerDown(PointerEventData&)
{
    if (!IsInteractable())
        return;
    _pressed = true;
    EventSystem::Current().SetSelectedObject(&Object());
}

void Selectable::OnPointerUp(PointerEventData&)
{
    // Not tied to `IsInteractable`, so a control disabled while held still lets go of its press.
    _pressed = false;
}

void Selectable::OnUpdate()
{
    Graphic* graphic = TargetGraphic.Get();
    if (!graphic)
        return;
    const State state = CurrentState();
    if (!_painted) {
        // The first look is the state as it is, not a fade from whatever colour the graphic was made with.
        graphic->Color = StateColor(state);
        _shown = state;
        _fadeElapsed = Colors.FadeDuration;
        _painted = true;
        return;
    }
    if (state != _shown) {
        // Starts from the colour on show, so a change in mid-fade goes on without a jump.
        _fadeFrom = graphic->Color;
        _fadeElapsed = 0;
        _shown = state;
    }
    // With a zero duration this holds at once and the colour changes without a fade. It is written
    // every frame, so edits to `Colors` show on a resting control too.
    if (_fadeElapsed >= Colors.FadeDuration) {
        graphic->Color = StateColor(state);
        return;
    }
    _fadeElapsed += Time::UnscaledDeltaTime();
    const float t = Colors.FadeDuration > 0 ? std::clamp(_fadeElapsed / Colors.FadeDuration, 0.0F, 1.0F) : 1.0F;
    graphic->Color = _fadeFrom + (StateColor(state) - _fadeFrom) * t;
}

} // namespace engine::ui
