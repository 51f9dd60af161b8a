#pragma once

#include "Render/Renderer.h"
#include "Scene/Transform.h"

#include <vector>

namespace engine {

/// Draws a mesh bent by bones and blend shapes. Joint i of the mesh follows `Bones[i]`, with `BindPoses[i]` the
/// inverse of that bone's world matrix at bind time, relative to `RootBone` (or this object). Morph weights go
/// from 0 to 1, one per morph target of the mesh; there may be any number. Skinning runs on the CPU before the
/// mesh is drawn, into a copy that is made once and reused, and again only when a bone, a weight or the mesh
/// changed: every camera and the shadow map of a frame share it.
class SkinnedMeshRenderer : public Renderer {
public:
    SkinnedMeshRenderer();
    ~SkinnedMeshRenderer() override;

    std::shared_ptr<engine::Mesh> SharedMesh;
    std::vector<engine::Transform*> Bones;
    std::vector<glm::mat4> BindPoses;
    engine::Transform* RootBone = nullptr;

    void SetBlendShapeWeight(std::size_t index, float weight);
    float GetBlendShapeWeight(std::size_t index) const;

    engine::Bounds WorldBounds() const override;
    /// The rest pose, without blend shapes.
    engine::Bounds ShapeBounds() const override;
    engine::Mesh* DrawMesh() override;
    glm::mat4 DrawMatrix() const override;

private:
    glm::mat4 RestMatrix() const;
    void Skin();
    std::vector<float> _weights;
    std::shared_ptr<engine::Mesh> _skinned;
    void BuildPalette(std::vector<glm::mat4>& palette) const;
    void IndexMorphs(const engine::Mesh& source);
    /// For each morph, the vertices it moves: a face's shapes touch a small part of an avatar.
    std::vector<std::vector<std::uint32_t>> _morphVertices;
    std::uint64_t _morphIndexVersion = 0;
    std::vector<glm::mat4> _palette;
    std::vector<glm::mat4> _nextPalette;
    std::uint64_t _skinnedVersion = 0;
    bool _weightsChanged = true;
};

} // namespace engine
