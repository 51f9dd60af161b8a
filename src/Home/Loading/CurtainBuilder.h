#pragma once

#include "Scene/World.h"

namespace quamel {

class LoadingCurtain;

/// Hangs the loading curtain in front of the rig's head ("TrackingSpace/CenterEyeAnchor", the main camera), as an
/// object named "LoadingCurtain". Call it while building a scene, after `PlayerRig::Build`: the scene then opens
/// behind the curtain from its first frame. Without a head it logs a warning and builds nothing.
LoadingCurtain* BuildLoadingCurtain(engine::World& world, engine::Object& rig);

} // namespace quamel
