/*
 * Decides which of the wanted popups is on show. Requests change a list of wanted popups sorted by
 * falling priority, and a reconcile step then hides the others and shows the front one. A separate
 * registry remembers popups that were registered or shown here, so that those no longer wanted can
 * be found and hidden. One controller per engine context holds the instance slot.
 */
#include "InRoom/Popups/PopupController.h"

#include "Core/Context.h"
#include "Scene/Object.h"

#include <algorithm>

namespace quamel {
namespace {

struct PopupStackState {
    engine::Ref<PopupController> Instance;
};

PopupStackState& State()
{
    return engine::Context::Current().Slot<PopupStackState>();
}

bool Contains(const std::vector<engine::Ref<IPopup>>& list, const IPopup* popup)
{
    return std::any_of(list.begin(), list.end(), [&](const engine::Ref<IPopup>& entry) { return entry == popup; });
}

} // namespace

PopupController* PopupController::Instance()
{
    return State().Instance.Get();
}

void PopupController::OnCreated()
{
    PopupStackState& state = State();
    // A second controller destroys itself and leaves the first in place.
    if (state.Instance && state.Instance.Get() != this) {
        engine::Destroy(this);
        return;
    }
    state.Instance = this;
}

void PopupController::OnDestroyed()
{
    PopupStackState& state = State();
    // A rejected duplicate is destroyed too, and must not clear the slot of the controller in use.
    if (state.Instance.Get() == this)
        state.Instance.Reset();
}

void PopupController::Register(IPopup* popup)
{
    if (popup && !Contains(_registry, popup))
        _registry.emplace_back(popup);
}

void PopupController::Show(IPopup* popup)
{
    if (!popup)
        return;
    Register(popup);
    // Taking out the old entry keeps a popup from being listed twice. Dead entries must go as
    // well, since the sort below calls Priority on each one.
    std::erase_if(_wants, [&](const engine::Ref<IPopup>& entry) { return entry == popup || !entry; });
    _wants.emplace_back(popup);
    std::sort(_wants.begin(), _wants.end(),
              [](const engine::Ref<IPopup>& a, const engine::Ref<IPopup>& b) { return a->Priority() > b->Priority(); });
    Reconcile();
}

void PopupController::Hide(IPopup* popup)
{
    if (!popup)
        return;
    std::erase_if(_wants, [&](const engine::Ref<IPopup>& entry) { return entry == popup; });
    // Hidden directly, because Reconcile reaches just registered popups that report being shown.
    // Reconcile then brings up the next wanted one: with a Modal (50) over a QuickMenu (30),
    // hiding the Modal shows the menu again.
    popup->Hide();
    Reconcile();
}

void PopupController::HideAll()
{
    // A hide hook may show or hide other popups: walk a copy.
    const std::vector<engine::Ref<IPopup>> registry = _registry;
    for (const engine::Ref<IPopup>& popup : registry)
        if (popup)
            popup->Hide();
    // With no Reconcile after this, no popup of lower priority comes up in place of the hidden
    // ones.
    _wants.clear();
}

IPopup* PopupController::TopMostVisible() const
{
    // The list is sorted, so the first live entry has the highest priority. IsShown is not asked.
    for (const engine::Ref<IPopup>& popup : _wants)
        if (popup)
            return popup.Get();
    return nullptr;
}

void PopupController::Reconcile()
{
    std::erase_if(_wants, [](const engine::Ref<IPopup>& entry) { return !entry; });
    // Show and Hide run hooks and listeners that may call back into this controller and change
    // both lists, so the loops walk copies.
    const std::vector<engine::Ref<IPopup>> registry = _registry;
    for (const engine::Ref<IPopup>& popup : registry)
        if (popup && !Contains(_wants, popup.Get()) && popup->IsShown())
            popup->Hide();
    const std::vector<engine::Ref<IPopup>> wants = _wants;
    for (std::size_t i = 1; i < wants.size(); ++i)
        if (wants[i] && wants[i]->IsShown())
            wants[i]->Hide();
    // The front popup comes last, after the others were told to hide. One already on show is left
    // alone, so it is not posed again and its shown event is not repeated.
    if (!wants.empty() && wants.front() && !wants.front()->IsShown())
        wants.front()->Show();
}

} // namespace quamel
