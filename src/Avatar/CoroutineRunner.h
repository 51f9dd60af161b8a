#pragma once

#include "Core/Task.h"
#include "Scene/Component.h"

namespace quamel {

/// A home for the frame-stepped routines of static classes, which have no component of their own to run them on.
/// The one runner lives on an object kept across scene loads, so its routines survive scene changes; it is made
/// on first use, and again when something destroyed it. Main thread only.
class CoroutineRunner : public engine::Component {
public:
    static constexpr const char* ObjectName = "QUAMEL.Avatar.CoroutineRunner";

    /// Starts the routine on the runner, making the runner first when there is none.
    static void Run(engine::Task<> routine);
    /// The runner, or null before the first `Run` and after it was destroyed.
    static CoroutineRunner* Instance();
};

} // namespace quamel
