#pragma once

#include "Core/Task.h"
#include "Gltf/GltfDocument.h"
#include "Gltf/GltfImporter.h"
#include "Gltf/MeshBuilder.h"
#include "Gltf/SliceClock.h"
#include "Gltf/SpaceConversion.h"
#include "Gltf/TextureSet.h"

#include <map>
#include <vector>

namespace engine {
class Transform;
}

namespace engine::gltf {

/// Puts an import together on the main thread, one unit of work between checkpoints: uploads the textures and
/// meshes, converts the materials, and creates the objects of the default scene's nodes with their renderers
/// (disabled), skins and lights. Objects go into `out` as they are made, so that a failure can take them away.
class SceneBuilder {
public:
    SceneBuilder(const Document& document, std::vector<BuiltMesh> meshes, const ImportSettings& settings,
                 TextureSet& textures, SliceClock& clock);

    Task<> Build(ImportedInstance& out);

private:
    /// Yields between units of work, and stops an import whose root has gone.
    Task<> Next(const ImportedInstance& out);
    Task<> Upload(ImportedInstance& out);
    Task<> ConvertMaterials(ImportedInstance& out);
    Task<> CreateNodes(ImportedInstance& out);
    void CreateNode(int index, engine::Transform& parent, ImportedInstance& out);
    void AddRenderer(int node, engine::Object& object);
    void BindSkins(const ImportedInstance& out);
    void AddLight(int node, engine::Object& object);
    std::shared_ptr<engine::Material> MaterialFor(int index);
    std::vector<int> SceneRoots() const;

    const Document& _document;
    std::vector<BuiltMesh> _meshes;
    const ImportSettings& _settings;
    TextureSet& _textures;
    SliceClock& _clock;
    SpaceConversion _space;
    std::shared_ptr<MaterialGenerator> _generator;
    std::vector<std::shared_ptr<engine::Material>> _materials;
    std::shared_ptr<engine::Material> _defaultMaterial;
    std::map<int, engine::Object*> _skinned;
};

} // namespace engine::gltf
