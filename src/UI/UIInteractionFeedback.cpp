/*
 * Animates a control's scale and triggers sound and vibration when it is hovered or clicked.
 * OnCreated finds the control and subscribes to its click or toggle event, and OnEnabled
 * subscribes to the hover events of the canvas module. The handlers only set targets and start
 * times; OnUpdate turns these into a scale. Hover growth and click bounce are separate factors on
 * the captured base scale, so they can overlap.
 */
#include "UI/UIInteractionFeedback.h"

#include "Canvas/Button.h"
#include "Canvas/InputField.h"
#include "Canvas/Selectable.h"
#include "Canvas/Toggle.h"
#include "Core/Approximately.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "Input/CustomPointableCanvasModule.h"
#include "Scene/Object.h"
#include "UI/UIAudio.h"
#include "UI/UIBrand.h"
#include "UI/UIHaptics.h"

#include <algorithm>

namespace quamel {

namespace {

/// Scale per second of the hover growth: from 1 to the hover scale in the hover time.
constexpr float HoverScalePerSecond = (UIBrand::HoverScaleFactor - 1) / UIBrand::HoverDurationSec;
constexpr float ClickBounceSeconds = UIBrand::ClickPressDuration + UIBrand::ClickReleaseDur;

float MoveTowards(float current, float target, float step)
{
    // The min and max stop the move at the target, so a long frame cannot overshoot it.
    return current < target ? std::min(current + step, target) : std::max(current - step, target);
}

/// The bounce's factor on the scale, `seconds` after the click.
float ClickFactor(double seconds)
{
    const auto s = static_cast<float>(seconds);
    // Shrinks first, then grows back. At 0.035 s, half the press time, the easing gives 0.875 and
    // the factor is 1 - 0.07 * 0.875 = 0.93875; at 0.07 s it reaches 0.93.
    if (s < UIBrand::ClickPressDuration)
        return 1 + (UIBrand::ClickPressScale - 1) * UIBrand::EaseOutCubic(s / UIBrand::ClickPressDuration);
    const float back = UIBrand::EaseOutCubic((s - UIBrand::ClickPressDuration) / UIBrand::ClickReleaseDur);
    return UIBrand::ClickPressScale + (1 - UIBrand::ClickPressScale) * back;
}

} // namespace

void UIInteractionFeedback::OnCreated()
{
    auto* selectable = Object().GetComponent<engine::ui::Selectable>();
    if (!selectable) {
        engine::Log::Warning("[UIInteractionFeedback] no Selectable on {}; disabling.", Object().Name);
        SetEnabled(false);
        return;
    }
    // Text fields get no feedback, and unlike a missing control this is no cause for a warning.
    if (dynamic_cast<engine::ui::InputField*>(selectable)) {
        SetEnabled(false);
        return;
    }
    // Set only past the early returns, so OnEnabled finds it empty on a rejected object and
    // subscribes to nothing.
    _sel = selectable;
    // Captured before any animation, since every later scale is a multiple of it.
    _baseScale = Transform().LocalScale();
    if (auto* button = dynamic_cast<engine::ui::Button*>(selectable))
        button->OnClick.Subscribe(this, [this] { OnClicked(); });
    else if (auto* toggle = dynamic_cast<engine::ui::Toggle*>(selectable))
        toggle->OnValueChanged.Subscribe(this, [this](bool) { OnClicked(); });
}

void UIInteractionFeedback::OnEnabled()
{
    if (_wired || !_sel)
        return;
    CustomPointableCanvasModule::WhenSelectableHovered().Subscribe(
        this, [this](const engine::ui::PointableCanvasEventArgs& args) { OnHovered(args); });
    CustomPointableCanvasModule::WhenSelectableUnhovered().Subscribe(
        this, [this](const engine::ui::PointableCanvasEventArgs&) { OnUnhovered(); });
    _wired = true;
}

void UIInteractionFeedback::OnDisabled()
{
    // Also keeps a component that was never wired from writing a base scale it did not capture.
    if (!_wired)
        return;
    CustomPointableCanvasModule::WhenSelectableHovered().UnsubscribeAll(this);
    CustomPointableCanvasModule::WhenSelectableUnhovered().UnsubscribeAll(this);
    _wired = false;
    // Ends the hover and bounce at once, so a control disabled in mid-animation returns to its
    // base size.
    _hovered = false;
    _clickPulse = 0;
    _scaleTarget = _scaleCurrent = 1;
    Transform().SetLocalScale(_baseScale);
}

void UIInteractionFeedback::OnHovered(const engine::ui::PointableCanvasEventArgs& args)
{
    const engine::ui::Selectable* control = _sel.Get();
    if (!control || !control->IsInteractable())
        return;
    // The event is shared, so hovers of other controls arrive here too.
    if (args.Hovered.Get() != &Object()) {
        // Moving straight onto another control raises no unhover, so its hover is this one's cue to let go.
        if (_hovered)
            OnUnhovered();
        return;
    }
    // A repeated hover on the same control brings no second sound or vibration.
    if (_hovered)
        return;
    _hovered = true;
    _scaleTarget = UIBrand::HoverScaleFactor;
    if (UIAudio* audio = UIAudio::Get())
        audio->PlayHover();
    Tick(UIHaptics::HoverAmplitude, UIHaptics::HoverDuration);
}

void UIInteractionFeedback::OnUnhovered()
{
    if (!_hovered)
        return;
    _hovered = false;
    _scaleTarget = 1;
}

void UIInteractionFeedback::OnClicked()
{
    const engine::ui::Selectable* control = _sel.Get();
    if (!control || !control->IsInteractable())
        return;
    // Works as a flag. A click during a bounce restarts it, because the start time is overwritten.
    _clickPulse = 1;
    _clickPulseStart = engine::Time::Unscaled();
    if (UIAudio* audio = UIAudio::Get())
        audio->PlayClick();
    Tick(UIHaptics::ClickAmplitude, UIHaptics::ClickDuration);
}

void UIInteractionFeedback::Tick(float amplitude, float duration)
{
    // The instance is only checked for. The sends are static and go to both hands.
    if (!UIHaptics::Get())
        return;
    UIHaptics::SendTo(engine::XrHand::Left, amplitude, duration);
    UIHaptics::SendTo(engine::XrHand::Right, amplitude, duration);
}

void UIInteractionFeedback::OnUpdate()
{
    if (engine::Approximately(_scaleCurrent, _scaleTarget) && _clickPulse == 0)
        return;
    _scaleCurrent = MoveTowards(_scaleCurrent, _scaleTarget, HoverScalePerSecond * engine::Time::UnscaledDeltaTime());
    float click = 1;
    if (_clickPulse > 0) {
        const double since = engine::Time::Unscaled() - _clickPulseStart;
        // On this last update the click factor stays 1, so the scale is written without the bounce
        // before the early return above can take effect.
        if (since >= ClickBounceSeconds)
            _clickPulse = 0;
        else
            click = ClickFactor(since);
    }
    // The factors multiply: a fully hovered control at the bottom of a click stands at 1.05 * 0.93
    // = 0.9765 of its base scale.
    Transform().SetLocalScale(_baseScale * (click * _scaleCurrent));
}

} // namespace quamel
