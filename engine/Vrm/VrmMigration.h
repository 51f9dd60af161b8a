#pragma once

#include "Core/Bytes.h"

#include <stdexcept>

namespace engine::vrm {

/// A VRM 0.x file that cannot be migrated: what is wrong with it, never a path or URL.
class MigrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The largest file the migration takes.
constexpr std::size_t MaxMigratedFileBytes = std::size_t{512} << 20;

/// Turns a VRM 0.x GLB into VRM 1.0 GLB bytes: the model is turned to face +z (nodes, vertices, skins, morphs and
/// the offsets of colliders and the look-at), and the humanoid, meta and thumbnail, expressions, first person and
/// look-at, spring bones with their colliders, and MToon and unlit materials are rewritten as their 1.0 extensions.
/// Each spring ends in a new node where 0.x aimed its last bone (a leaf 7 cm beyond itself), appended to the node
/// list so that no index changes. Everything else in the file is kept. Runs on any thread. Throws `MigrationError` for
/// a file that is not a well-formed VRM 0.x GLB, with every index it names checked before it is used.
Bytes MigrateVrm0ToVrm1(ByteView glb);

} // namespace engine::vrm
