#pragma once

#include "Core/Context.h"

namespace quamel {

/// The light rig's process-wide values, kept in the running context so that each engine starts from its own.
struct LightRigState {
    float DebugAmbientMult = -1;
    float LastAppliedAmbientBoost = 0;
    double LastStateLogAt = -999;
    double LastHitLogAt = -999;

    static LightRigState& Get() { return engine::Context::Current().Slot<LightRigState>(); }
};

} // namespace quamel
