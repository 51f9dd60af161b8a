#pragma once

#include "Glb/GlbWriter.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quamel::assets {

/// The bundled default avatar as a VRM 1.0 file: a stylised humanoid in a T-pose with every rest rotation identity,
/// facing +z with its left side at +x, as the format asks.
std::vector<std::uint8_t> BuildReziZizor();

namespace avatar {

/// One bone of the skeleton: its humanoid name (also the node's name), its parent bone (-1 for the top) and where
/// it stands at rest.
struct Bone {
    std::string Name;
    int Parent = -1;
    glm::vec3 Position{0};
};

/// The humanoid skeleton followed by the ponytail's chain.
std::vector<Bone> Skeleton();
/// The index of a bone in `Skeleton()`; throws for a name it does not have.
int BoneIndex(const std::string& name);
/// The ponytail's joints from the head down, the last one its tip.
std::vector<std::string> PonytailChain();

/// Up to four bones and their weights for one vertex.
struct Skinning {
    glm::u16vec4 Joints{0};
    glm::vec4 Weights{1, 0, 0, 0};
};

/// The expressions that the face can make, in the order of the face mesh's morph targets.
const std::vector<std::string>& ExpressionNames();

struct Meshes {
    glb::Mesh Body;
    glb::Mesh Face;
};

/// Builds the materials into the document and returns the two skinned meshes: the body (everything that bends
/// with the skeleton) and the face (eyes, brows, mouth and cheeks, with a morph target for each expression).
Meshes BuildMeshes(glb::Document& document);

/// The extension objects of the file, as JSON text.
std::string VrmExtensions(int bodyNode, int faceNode, int thumbnailImage, const std::vector<int>& boneNodes);
/// The toon-shading extension of one material.
std::string ToonMaterial(glm::vec3 shadeSrgb, bool outline);

/// A 512 x 512 portrait of the character's head and shoulders, drawn from its meshes and materials.
glb::Texture Portrait(const glb::Document& document, const Meshes& meshes);

} // namespace avatar

} // namespace quamel::assets
