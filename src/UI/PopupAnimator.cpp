/*
 * Animates a popup's opacity and scale in answer to its shown and hidden events. Each event stores
 * start and end values and restarts the clock; OnUpdate then advances the tween and Apply writes
 * the result to the canvas group and the transform. The subscriptions last only while the
 * component is enabled.
 */
#include "UI/PopupAnimator.h"

#include "Canvas/CanvasGroup.h"
#include "Core/Time.h"
#include "InRoom/Popups/PopupCanvas.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "UI/UIAudio.h"
#include "UI/UIBrand.h"
#include "UI/UIHaptics.h"

#include <algorithm>

namespace quamel {
namespace {

/// The scale at which a closing popup ends.
constexpr float PopupExitScale = 0.94F;

} // namespace

void PopupAnimator::OnCreated()
{
    PopupCanvas* popup = Object().GetComponent<PopupCanvas>();
    if (!popup) {
        SetEnabled(false);
        return;
    }
    _popup = popup;
    engine::ui::CanvasGroup* group = popup->Group.Get();
    if (!group)
        group = Object().GetComponent<engine::ui::CanvasGroup>();
    if (!group)
        group = &Object().AddComponent<engine::ui::CanvasGroup>();
    _group = group;
    // Animated scales multiply this one, so a popup built at another size than 1 returns to its
    // own size.
    _baseScale = Transform().LocalScale();
}

void PopupAnimator::OnEnabled()
{
    if (PopupCanvas* popup = _popup.Get()) {
        popup->OnShownEvent.Subscribe(this, [this] { OnPopupShown(); });
        popup->OnHiddenEvent.Subscribe(this, [this] { OnPopupHidden(); });
    }
}

void PopupAnimator::OnDisabled()
{
    if (PopupCanvas* popup = _popup.Get()) {
        popup->OnShownEvent.UnsubscribeAll(this);
        popup->OnHiddenEvent.UnsubscribeAll(this);
    }
}

void PopupAnimator::OnPopupShown()
{
    _tweening = true;
    _entering = true;
    _elapsed = 0;
    _alphaFrom = 0;
    _alphaTo = 1;
    _scaleFrom = UIBrand::PopupEnterScale;
    _scaleTo = 1;
    // Sets the starting look at once instead of leaving it to the next update.
    Apply(0);

    if (UIAudio* audio = UIAudio::Get())
        audio->PlayModalOpen();
    if (UIHaptics::Get()) {
        UIHaptics::SendTo(engine::XrHand::Left, UIHaptics::ModalOpenAmplitude, UIHaptics::ModalOpenDuration);
        UIHaptics::SendTo(engine::XrHand::Right, UIHaptics::ModalOpenAmplitude, UIHaptics::ModalOpenDuration);
    }
}

void PopupAnimator::OnPopupHidden()
{
    const PopupCanvas* popup = _popup.Get();
    // An inactive object gets no updates to run the tween, so only a popup hidden through its
    // canvas group is animated.
    if (!popup || !Object().ActiveInHierarchy() || popup->KeepAliveMode() != PopupKeepAlive::Hidden_CanvasGroup)
        return;
    _tweening = true;
    _entering = false;
    _elapsed = 0;
    _alphaFrom = 1;
    _alphaTo = 0;
    _scaleFrom = 1;
    _scaleTo = PopupExitScale;
    Apply(0);
}

void PopupAnimator::OnUpdate()
{
    if (!_tweening)
        return;
    // Unscaled time keeps popups moving while the game's time is slowed or stopped.
    _elapsed += engine::Time::UnscaledDeltaTime();
    const float duration = _entering ? UIBrand::PopupEnterDuration : UIBrand::PopupExitDuration;
    const float progress = std::clamp(_elapsed / duration, 0.0F, 1.0F);
    Apply(_entering ? UIBrand::EaseOutCubic(progress) : UIBrand::EaseInCubic(progress));
    // Checked after Apply, so that the clamped final step is still written.
    if (progress >= 1)
        _tweening = false;
}

void PopupAnimator::Apply(float eased)
{
    if (engine::ui::CanvasGroup* group = _group.Get())
        group->Alpha = _alphaFrom + (_alphaTo - _alphaFrom) * eased;
    Transform().SetLocalScale(_baseScale * (_scaleFrom + (_scaleTo - _scaleFrom) * eased));
}

} // namespace quamel
