#pragma once

#include "Core/Bytes.h"
#include "Render/Material.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace engine {
class Object;
}

namespace quamel {

/// Settles how each world material treats alpha. Exporters often mark a material "BLEND" when its picture is
/// opaque, which costs sorting and depth; so a blended material whose base-colour picture is almost all opaque
/// becomes opaque, and one whose alpha is nearly all-or-nothing becomes alpha-tested. "MASK" stays alpha-tested,
/// anything else is opaque. Materials are matched to their glTF records by name; one without a record is left
/// alone. A broken file or picture logs why and leaves the material blended; nothing here throws for what a file
/// holds.
class GlbTransparency {
public:
    enum class Mode { Opaque = 0, Blend = 1, Mask = 2 };

    struct AlphaStats {
        bool Measured = false;
        float OpaqueFrac = 0;
        float TransparentFrac = 0;
    };
    static constexpr AlphaStats Unmeasured{false, 0, 0};
    static constexpr AlphaStats FullyOpaque{true, 1, 0};

    struct MatSpec {
        std::string alphaMode = "OPAQUE";
        float cutoff = 0.5F;
        bool doubleSided = false;
        /// The base-colour texture's image, -1 without one.
        int srcImage = -1;
    };

    struct Result {
        int Materials = 0;
        int ForcedOpaque = 0;
        int KeptBlend = 0;
        int KeptMask = 0;
    };

    static constexpr float OpaqueAlphaThreshold = 250.0F / 255.0F;
    static constexpr float TransparentAlphaThreshold = 16.0F / 255.0F;
    static constexpr std::uint8_t OpaqueAlphaByte = 250;
    static constexpr std::uint8_t TransparentAlphaByte = 16;
    static constexpr float OpaqueAlphaFraction = 0.9F;
    static constexpr float TransparentAlphaFraction = 0.05F;
    static constexpr float BinaryAlphaFraction = 0.85F;

    /// The material properties and keywords that the passes set, under the names the lit shader and the older
    /// shaders give them.
    static constexpr const char* UrpBaseMap = "_BaseMap";
    static constexpr const char* LegacyMainTex = "_MainTex";
    static constexpr const char* UrpBaseColor = "_BaseColor";
    static constexpr const char* KwSurfaceTransparent = "_SURFACE_TYPE_TRANSPARENT";
    static constexpr const char* KwAlphaTest = "_ALPHATEST_ON";
    static constexpr const char* KwAlphaBlend = "_ALPHABLEND_ON";
    static constexpr const char* KwAlphaPremultiply = "_ALPHAPREMULTIPLY_ON";

    /// Takes the bytes that were imported and the imported root. Main thread only.
    static Result Apply(engine::ByteView glbBytes, engine::Object& worldRoot);

    /// The materials that the latest pass left blended or alpha-tested, by identity (never dereferenced), with
    /// their names; for the diagnostics.
    static const std::map<const engine::Material*, std::string>& LastTransparentMaterials();

    /// The glTF records of the named materials; empty, with a warning, for a broken file.
    static std::map<std::string, MatSpec> ParseMaterialSpecs(engine::ByteView glbBytes);
    /// The mode for a glTF mode and the measured alpha of its picture (only "BLEND" looks at it).
    static Mode ClassifyTarget(const std::string& alphaMode, const AlphaStats& alpha);
    /// Of bytes at `offset`: 1 when a PNG says it has alpha (an alpha channel or a transparency chunk), 0 when
    /// it says it has none, -1 when the bytes are no PNG.
    static int PngHasAlpha(engine::ByteView buffer, std::size_t offset, std::size_t length);
    /// What share of the pixels is opaque and what share transparent, sampling at most about 65536 of them.
    static AlphaStats ComputeAlphaStats(engine::ByteView rgba);

    static void ConfigureOpaque(engine::Material& material);
    static void ConfigureBlend(engine::Material& material);
    /// A cutoff of 0 or less tests at one half.
    static void ConfigureMask(engine::Material& material, float cutoff);

    /// A surface set-up: what a configuration writes, each property only where the material has it.
    struct SurfaceSetup {
        float Surface = 0;
        std::optional<float> Blend;
        float AlphaClip = 0;
        std::optional<float> Cutoff;
        int SrcBlend = engine::RenderState::BlendOne;
        int DstBlend = engine::RenderState::BlendZero;
        float ZWrite = 1;
        std::optional<float> Cull;
        bool SurfaceTransparent = false;
        bool AlphaTest = false;
        std::optional<bool> DepthOnly;
        std::optional<const char*> RenderType;
        int Queue = engine::RenderState::QueueGeometry;
    };
    static void ApplySetup(engine::Material& material, const SurfaceSetup& setup);
};

} // namespace quamel
