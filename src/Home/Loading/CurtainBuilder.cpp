/*
 * Finds the rig's head by its path and creates the curtain as its child, so the curtain follows
 * the head.
 */
#include "Home/Loading/CurtainBuilder.h"

#include "Core/Log.h"
#include "Home/Loading/LoadingCurtain.h"

namespace quamel {

LoadingCurtain* BuildLoadingCurtain(engine::World& world, engine::Object& rig)
{
    engine::Transform* space = rig.Transform.Find("TrackingSpace");
    // A missing space leaves `head` null too, so one check covers both lookups.
    engine::Transform* head = space ? space->Find("CenterEyeAnchor") : nullptr;
    if (!head) {
        engine::Log::Warning("[LoadingCurtain] {} has no TrackingSpace/CenterEyeAnchor; the scene has no curtain",
                             rig.Name);
        return nullptr;
    }
    return &world.Create("LoadingCurtain", head).AddComponent<LoadingCurtain>();
}

} // namespace quamel
