#pragma once

#include "Core/Bytes.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Material;
class Object;
class Texture;
} // namespace engine

namespace quamel {

/// Binds base-colour pictures that the import left off a material, straight from the file's binary chunk: a
/// material whose glTF record names a base-colour texture but that came out with no base map gets that picture,
/// a white tint and a cut-out set-up (foliage is the usual case). Materials are matched to their records by name.
/// A broken file or picture rescues nothing and logs why; nothing here throws for what a file holds.
class GlbTextureRescue {
public:
    struct RescueResult {
        int Rescued = 0;
        /// Pictures that would not decode or that the material had no slot for.
        int Skipped = 0;
        std::vector<std::string> RescuedNames;
    };

    /// Takes the bytes that were imported and the imported root. Main thread only.
    static RescueResult Rescue(engine::ByteView glbBytes, engine::Object& worldRoot);

    static bool HasBaseTexture(const engine::Material& material);
    /// Sets the picture as the base map (or the legacy main texture); false when the material has neither.
    static bool SetBaseTexture(engine::Material& material, const std::shared_ptr<engine::Texture>& texture);
    /// Alpha-tested at one half, both faces drawn, in the cut-out queue.
    static void ConfigureCutoutForFoliage(engine::Material& material);
};

} // namespace quamel
