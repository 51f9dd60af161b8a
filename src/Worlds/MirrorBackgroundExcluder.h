#pragma once

#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Scene/Component.h"

#include <cstdint>

namespace quamel {

class PlanarReflections;

/// Sits beside a world's mirror and keeps the small things that stand just behind it (a frame's back, a lamp, a
/// shelf against the wall) out of its reflection: one frame after it starts, it looks behind the mirror along a ray
/// and adds each such renderer to the mirror's `hideDuringReflection`. A wall or floor that reaches well into the
/// room is left alone, since hiding it would leave a hole; the mirror's cutting plane deals with those. It looks
/// once: what is placed later is not considered.
class MirrorBackgroundExcluder : public engine::Component {
public:
    static constexpr float ProbeDistanceMeters = 10;
    /// A renderer whose bounds reach further than this in front of the mirror spans the room.
    static constexpr float WorldMeshFrontThresholdMeters = 1.5F;
    /// The clip offset that puts the mirror's cutting plane on its surface.
    static constexpr float MirrorClipPlaneOffsetMeters = 0.1F;
    static constexpr int MaxHits = 8;

    /// Remembers the mirror and puts its cutting plane on its surface. The layer mask is not used.
    void Configure(PlanarReflections* pr, std::uint32_t mask);

protected:
    void OnStart() override;

private:
    engine::Task<> ScanAfterAFrame();
    void Scan();

    engine::Ref<PlanarReflections> _pr;
};

} // namespace quamel
