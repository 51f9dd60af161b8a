#pragma once

#include "Core/Bytes.h"

namespace engine::vrm {

/// Which VRM a file claims to be, from its GLB container alone.
enum class VrmVersion { Unknown = 0, Vrm0X = 1, Vrm10 = 2 };

/// Reads the first chunk of a GLB and looks for the quoted extension names: "VRMC_vrm" makes it 1.0 (even when
/// "VRM" occurs too), "VRM" alone 0.x. Anything that does not start like a GLB with a JSON chunk that fits, and any
/// JSON without either name, is Unknown. Nothing is parsed, so a file that sniffs as VRM may still fail to load.
VrmVersion SniffVrmVersion(ByteView glb);

} // namespace engine::vrm
