#pragma once

#include "Core/Bytes.h"
#include "Vrm/Migration/MigrationJson.h"

#include <optional>
#include <string>
#include <vector>

namespace engine::vrm::migration {

/// The 1.0 meta: names, authors, licence terms and the thumbnail's image.
Json MigrateMeta(const Source& source);
/// The 1.0 humanoid map, with 1.0 bone names; fails when a required bone is missing or a node is two bones.
Json MigrateHumanoid(const Source& source);
/// Preset and custom expressions from the 0.x blend shape groups.
Json MigrateExpressions(const Source& source);
Json MigrateFirstPerson(const Source& source);
Json MigrateLookAt(const Source& source);
/// A node the migration adds: a child of `Parent` with nothing but a name and a translation.
struct AddedNode {
    int Parent = -1;
    std::string Name;
    glm::vec3 Translation{0};
};

struct MigratedSprings {
    /// VRMC_springBone, or nothing for a model without springs or colliders.
    std::optional<Json> Extension;
    /// The nodes the springs end in, which the file does not have yet; they follow its own nodes in this order.
    std::vector<AddedNode> Tails;
};
MigratedSprings MigrateSprings(const Source& source);

/// Appends the nodes to the file's node list, each as the last child of its parent, so that no index changes.
void AddNodes(Json& gltf, const std::vector<AddedNode>& nodes);

/// Which material extensions the rewritten materials use.
struct MaterialUse {
    bool Mtoon = false;
    bool Unlit = false;
};
/// Rewrites `materials` (the file's own array) from the 0.x material properties.
MaterialUse MigrateMaterials(const Source& source, Json& materials);

/// Turns the whole model 180 degrees about y, so that it faces +z: node transforms in `gltf`, and vertices, morph
/// deltas, inverse bind matrices and animated transforms in `bin`, the file's binary chunk.
void TurnToFaceForward(const gltf::Document& doc, Json& gltf, Bytes& bin);

} // namespace engine::vrm::migration
