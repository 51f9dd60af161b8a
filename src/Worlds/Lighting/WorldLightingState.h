#pragma once

#include "Core/Context.h"

namespace quamel {

/// The loaded world's exposure baseline in EV, handed from the world's lighting to the room's exposure. Every world
/// load resets it; it takes effect with the next room state, since only the room settings read it. 0 until a world
/// sets it.
struct WorldLightingState {
    static float BaselineEv() { return Values().BaselineEv; }
    static void SetBaselineEv(float ev) { Values().BaselineEv = ev; }

private:
    struct State {
        float BaselineEv = 0;
    };
    static State& Values() { return engine::Context::Current().Slot<State>(); }
};

} // namespace quamel
