#pragma once

#include "Core/Lifetime.h"
#include "InRoom/Popups/IPopup.h"
#include "Scene/Component.h"

#include <vector>

namespace quamel {

/// The scene's popup stack: of the popups that somebody wants to see, only the one of highest priority is on
/// show; the others stay wanted and come back as the ones above them go. One a scene: a second controller
/// removes itself. Popups that no controller knows are shown and hidden directly by their owners.
class PopupController : public engine::Component {
public:
    /// The live controller of the running scene, or null.
    static PopupController* Instance();

    /// Adds the popup to the registry unless it is null or known already.
    void Register(IPopup* popup);
    /// Makes the popup wanted and shows whichever wanted popup is on top.
    void Show(IPopup* popup);
    /// Makes the popup unwanted, hides it, and shows whichever wanted popup is now on top.
    void Hide(IPopup* popup);
    /// Hides every registered popup, shown or not, and forgets all wanted ones.
    void HideAll();
    /// The top wanted popup, shown yet or not; null when nothing is wanted.
    IPopup* TopMostVisible() const;

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    void Reconcile();

    std::vector<engine::Ref<IPopup>> _registry;
    std::vector<engine::Ref<IPopup>> _wants;
};

} // namespace quamel
