#pragma once

#include "Core/Bytes.h"
#include "Core/FrameBudget.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Material;
class Mesh;
class Object;
class Texture;
} // namespace engine

namespace engine::gltf {

/// The parsed and checked file (GltfDocument.h): every index, offset and count in it has been checked.
struct Document;

/// A file that cannot be imported: what is wrong, never a path or URL.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a material generator may use while it converts one material: the parsed file and its textures, decoded,
/// sampled as the file says and made once per texture index and colour space.
class MaterialContext {
public:
    virtual ~MaterialContext() = default;
    virtual const Document& Doc() const = 0;
    /// The texture of the file's texture index, sRGB for colours (base colour, emission) and linear for data;
    /// null for an index that names nothing usable.
    virtual std::shared_ptr<engine::Texture> TextureFor(int textureIndex, bool srgb) const = 0;
};

/// A texture that a material samples, sRGB for colours and linear for data.
struct TextureUse {
    int Texture = -1;
    bool Srgb = true;
};

/// Turns the file's materials into engine materials. Every engine material is named after its glTF material; an
/// unnamed one gets `DefaultMaterialName`.
class MaterialGenerator {
public:
    virtual ~MaterialGenerator() = default;
    /// The material for the file's material `index`.
    virtual std::shared_ptr<engine::Material> Get(const MaterialContext& context, int index) = 0;
    /// The material of a primitive that names none, under the given name.
    virtual std::shared_ptr<engine::Material> GetGltfDefault(std::string_view materialName) = 0;
    /// The textures that `Get` asks for for the file's material `index`, asked before any material is made: their
    /// pictures are decoded on workers ahead of it, and a picture that no material uses is not decoded at all. A
    /// texture asked for beyond these is decoded when asked, on the main thread. By default the glTF material's maps.
    virtual std::vector<TextureUse> TexturesOf(const Document& document, int index);
};

/// The name of an unnamed material, and of the material of primitives that name none (index -1).
std::string DefaultMaterialName(int index);

/// The metal-roughness converter: base colour, metallic-roughness, normal, occlusion and emissive maps (with
/// emissive strength), texture transforms, alpha modes and double-sidedness onto "Engine/Lit". Declines (null) a
/// material it cannot express.
class LitPbrConverter {
public:
    std::shared_ptr<engine::Material> Convert(const MaterialContext& context, int index) const;
    /// Gives a material of another shader the glTF material's values, as far as that shader has their properties:
    /// what a generator starts from before it adds its own.
    void Fill(engine::Material& material, const MaterialContext& context, int index) const;
};

/// The plain grey lit material that glTF prescribes for primitives without one.
class DefaultMaterialConverter {
public:
    std::shared_ptr<engine::Material> Convert(std::string_view materialName) const;
};

/// The importer's own choice: unlit materials onto "Engine/Unlit", the rest through the lit converter, else the
/// default.
class DefaultMaterialGenerator : public MaterialGenerator {
public:
    std::shared_ptr<engine::Material> Get(const MaterialContext& context, int index) override;
    std::shared_ptr<engine::Material> GetGltfDefault(std::string_view materialName) override;

private:
    LitPbrConverter _lit;
    DefaultMaterialConverter _default;
};

/// How the file's right-handed space becomes the engine's left-handed one: worlds negate z, avatars negate x
/// (so that they face +z). Winding is turned with it.
enum class Handedness { NegateZ, NegateX };

struct ImportSettings {
    /// Names the file in messages and logs; the importer never opens it, nor any file or URL that the model names.
    std::string Path;
    /// Yields between units of main-thread work; none works through in one go.
    FrameBudget* Budget = nullptr;
    /// None: a `DefaultMaterialGenerator`.
    std::shared_ptr<MaterialGenerator> Materials;
    Handedness Conversion = Handedness::NegateZ;
    /// Makes an engine light of each KHR_lights_punctual light, on its node's object. A caller that places lights by
    /// rules of its own turns it off.
    bool ImportLights = true;
};

/// How the main thread's share of an import went, for benchmarks.
struct ImportTimings {
    /// The longest stretch of the import's main-thread work within one frame, in seconds.
    double LongestSlice = 0;
    /// The same, without the time spent handing textures and meshes to the GPU.
    double LongestSliceOutsideGl = 0;
    int Slices = 0;
    /// All the time spent handing textures and meshes to the GPU, in seconds.
    double Gl = 0;

    /// These and `other` as the figures of one import.
    ImportTimings With(const ImportTimings& other) const
    {
        return {std::max(LongestSlice, other.LongestSlice),
                std::max(LongestSliceOutsideGl, other.LongestSliceOutsideGl), Slices + other.Slices, Gl + other.Gl};
    }
};

/// What an import made, under one root object in the running world. Renderers start disabled, so that a scene
/// being put together shows nothing half-built; `ShowMeshes` switches them on.
struct ImportedInstance {
    Ref<engine::Object> Root;
    /// The object of each glTF node, in the file's node order.
    std::vector<Ref<engine::Object>> Nodes;
    std::vector<std::shared_ptr<engine::Mesh>> Meshes;
    std::vector<std::shared_ptr<engine::Material>> Materials;
    /// The material of each of the file's materials, in the file's order; null where the generator declined one.
    std::vector<std::shared_ptr<engine::Material>> FileMaterials;
    std::vector<std::shared_ptr<engine::Texture>> Textures;
    /// The parsed file, for callers that read extensions the importer does not.
    std::shared_ptr<const Document> Source;
    ImportTimings Timings;

    void ShowMeshes() const;
};

/// Imports a binary glTF 2.0 file (".glb"). Parsing and picture decoding run on workers; the main thread only
/// creates objects and uploads, in slices of the budget. Throws `ImportError` for a file it cannot import,
/// `std::runtime_error` otherwise; a failed import leaves no object behind.
Task<ImportedInstance> ImportGlb(Bytes glb, ImportSettings settings);
/// The same for a file already parsed by `ReadDocument` (DocumentReader.h), for a caller that reads and checks its
/// extensions before any object is made.
Task<ImportedInstance> ImportDocument(std::shared_ptr<const Document> document, ImportSettings settings);

} // namespace engine::gltf
