/*
 * Folds the settings of the enabled groups from an object up to its nearest canvas into one
 * effect, starting with the object itself; two groups of alpha 0.5 give 0.25.
 */
#include "Canvas/CanvasGroup.h"

#include "Canvas/Canvas.h"
#include "Scene/Object.h"

#include <algorithm>

namespace engine::ui {

CanvasGroup::Effect CanvasGroup::Resolve(const engine::Object& object)
{
    Effect effect;
    for (const engine::Transform* walk = &object.Transform; walk; walk = walk->Parent()) {
        const engine::Object& owner = walk->Owner();
        if (const auto* group = owner.GetComponent<CanvasGroup>(); group && group->Enabled()) {
            effect.Alpha *= std::clamp(group->Alpha, 0.0F, 1.0F);
            effect.Interactable = effect.Interactable && group->Interactable;
            effect.BlocksRaycasts = effect.BlocksRaycasts && group->BlocksRaycasts;
        }
        // Tested after the group, so a group on the canvas's own object still counts while those
        // above it do not; a disabled canvas ends the walk too.
        if (owner.GetComponent<Canvas>())
            break;
    }
    return effect;
}

} // namespace engine::ui
