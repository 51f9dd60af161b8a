#pragma once

#include "Gltf/GltfDocument.h"

#include <glm/glm.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace engine::vrm {

/// A texture the toon extension names: an index into the file's textures, checked, or -1 for none.
struct ToonTexture {
    int Index = -1;
    /// The shading shift texture's scale; 1 for the others.
    float Scale = 1;
};

/// A material's VRMC_materials_mtoon as the file gives it, with the extension's defaults for what it leaves out.
/// Colours are linear; UV speeds are in the file's UV space.
struct ToonRecord {
    bool TransparentWithZWrite = false;
    int RenderQueueOffset = 0;
    glm::vec3 ShadeColor{0};
    ToonTexture ShadeMultiplyTexture;
    float ShadingShift = 0;
    ToonTexture ShadingShiftTexture;
    float ShadingToony = 0.9F;
    float GiEqualization = 0.9F;
    glm::vec3 MatcapColor{1};
    ToonTexture MatcapTexture;
    glm::vec3 RimColor{0};
    ToonTexture RimMultiplyTexture;
    float RimLightingMix = 1;
    float RimFresnelPower = 5;
    float RimLift = 0;
    /// "none", "worldCoordinates" or "screenCoordinates".
    std::string OutlineWidthMode = "none";
    float OutlineWidth = 0;
    ToonTexture OutlineWidthMultiplyTexture;
    glm::vec3 OutlineColor{0};
    float OutlineLightingMix = 1;
    ToonTexture UvAnimationMaskTexture;
    float UvAnimationScrollX = 0;
    float UvAnimationScrollY = 0;
    float UvAnimationRotation = 0;
};

/// What is wrong with a material's toon extension.
class ToonRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The toon extensions of one file's materials, read from its JSON text once and kept while the generator converts
/// the same file's materials.
class ToonRecords {
public:
    /// The material's extension, or null when it has none. Throws `ToonRecordError` when the extension (or the file's
    /// materials as a whole) cannot be read.
    const ToonRecord* For(const gltf::Document& document, int material);

private:
    using Entry = std::variant<std::monostate, ToonRecord, std::string>;
    void Read(const gltf::Document& document);

    const gltf::Document* _document = nullptr;
    std::string _json;
    std::vector<Entry> _entries;
    std::string _fileError;
};

} // namespace engine::vrm
