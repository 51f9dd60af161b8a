/*
 * Assembles the whole avatar into one binary glTF. The meshes come first, then a node and a skin
 * joint per bone, the portrait, the two skinned mesh nodes and last the VRM extensions, which
 * refer to nodes and the thumbnail by the indices gathered on the way.
 */
#include "Avatar/Avatar.h"

#include <glm/gtc/matrix_transform.hpp>

namespace quamel::assets {

namespace {

glb::Node NodeOf(std::string name, glm::vec3 translation = glm::vec3(0), int mesh = -1, int skin = -1)
{
    glb::Node node;
    node.Name = std::move(name);
    node.Translation = translation;
    node.Mesh = mesh;
    node.Skin = skin;
    return node;
}

} // namespace

std::vector<std::uint8_t> BuildReziZizor()
{
    glb::Document document;
    avatar::Meshes meshes = avatar::BuildMeshes(document);
    const int root = document.AddNode(NodeOf("ReziZizor"));

    // Every bone stands where it is at rest with no turn, so the file's rig is already the normalised one.
    const auto skeleton = avatar::Skeleton();
    std::vector<int> boneNodes;
    glb::Skin skin;
    skin.Name = "Skeleton";
    for (const avatar::Bone& bone : skeleton) {
        // Works because the skeleton lists a parent before its children, so the parent's node
        // already exists.
        const int parent = bone.Parent < 0 ? root : boneNodes[static_cast<std::size_t>(bone.Parent)];
        const glm::vec3 from =
            bone.Parent < 0 ? glm::vec3(0) : skeleton[static_cast<std::size_t>(bone.Parent)].Position;
        boneNodes.push_back(document.AddNode(NodeOf(bone.Name, bone.Position - from), parent));
        // Joints follow skeleton order, so the bone indices stored in the vertices serve directly
        // as joint indices.
        skin.Joints.push_back(boneNodes.back());
        skin.InverseBindMatrices.push_back(glm::translate(glm::mat4(1), -bone.Position));
    }
    skin.Skeleton = boneNodes.front();
    const int skinIndex = document.AddSkin(std::move(skin));

    // Has to come before the meshes are moved into the document below.
    const glb::Texture thumbnail = avatar::Portrait(document, meshes);
    const int body =
        document.AddNode(NodeOf("Body", glm::vec3(0), document.AddMesh(std::move(meshes.Body)), skinIndex), root);
    const int face =
        document.AddNode(NodeOf("Face", glm::vec3(0), document.AddMesh(std::move(meshes.Face)), skinIndex), root);
    const int image = document.AddTexture(thumbnail);
    document.Extensions = avatar::VrmExtensions(body, face, image, boneNodes);
    return WriteGlb(document);
}

} // namespace quamel::assets
