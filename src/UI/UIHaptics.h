#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "Xr/XrTypes.h"

namespace quamel {

/// Short vibration impulses to the hand controllers, for the feel of the panels under a controller ray. One a
/// scene, living under the scene's main camera. Main thread only.
class UIHaptics : public engine::Component {
public:
    enum class Hand { Both = 0, Left = 1, Right = 2 };

    /// The scene's instance, made under the main camera on first use; none without a main camera, and then the
    /// caller skips its impulse.
    static UIHaptics* Get();

    /// Sends one impulse, as given, to the controller of that hand; skipped without a headset device or while that
    /// controller is not reported.
    static void SendTo(engine::XrHand node, float amplitude, float duration);

    /// An impulse with the amplitude clamped to 0..1 and the duration to `MinDuration`..`MaxDuration` seconds;
    /// `Both` sends it to the left hand, then the right.
    void Pulse(Hand hand, float amplitude, float duration);
    void PulseHover(Hand hand) { Pulse(hand, HoverAmplitude, HoverDuration); }
    void PulseClick(Hand hand) { Pulse(hand, ClickAmplitude, ClickDuration); }
    void PulseModalOpen(Hand hand) { Pulse(hand, ModalOpenAmplitude, ModalOpenDuration); }

    static constexpr float MinDuration = 0.005F;
    static constexpr float MaxDuration = 1.0F;
    static constexpr float HoverAmplitude = 0.1F;
    static constexpr float HoverDuration = 0.03F;
    static constexpr float ClickAmplitude = 0.3F;
    static constexpr float ClickDuration = 0.06F;
    static constexpr float ModalOpenAmplitude = 0.2F;
    static constexpr float ModalOpenDuration = 0.05F;

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    inline static engine::Ref<UIHaptics> _instance;
};

} // namespace quamel
