#pragma once

#include "Core/Bytes.h"
#include "Core/FrameBudget.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Gltf/GltfImporter.h"

#include <memory>
#include <string>

namespace engine {
class Object;
}

namespace engine::vrm {

struct VrmImportSettings {
    /// Names the file in messages and logs; nothing is opened.
    std::string Path;
    /// Yields between units of main-thread work; none works through in one go.
    FrameBudget* Budget = nullptr;
    /// None: a `ToonMaterialGenerator`.
    std::shared_ptr<gltf::MaterialGenerator> Materials;
};

struct ImportedVrm {
    /// The avatar root, with a `VrmInstance` and a `HumanoidAnimator`, in its rest pose facing +z, left at -x, its
    /// meshes shown.
    Ref<engine::Object> Root;
    gltf::ImportTimings Timings;
};

/// Imports a VRM 1.0 file (migrate a 0.x one first, VrmMigration.h). The glTF is imported with x negated, the VRM
/// extensions read and checked (VrmDocument.h), the control rig, expressions and spring bones made, and the
/// thumbnail decoded. Parsing and decoding run on workers; the main thread works in slices of the budget. Throws
/// `VrmError` or `gltf::ImportError` for a file it cannot use; a failed import leaves no object behind.
Task<ImportedVrm> ImportVrm(Bytes vrm10, VrmImportSettings settings);

} // namespace engine::vrm
