#pragma once

#include "Core/Bytes.h"
#include "Gltf/GltfDocument.h"

namespace engine::gltf {

/// The deepest nesting of arrays and objects that a file's JSON may have.
constexpr int MaxJsonDepth = 64;

/// Parses a binary glTF file into a checked `Document` (`CheckDocument`). Runs on any thread. Buffers and images
/// that name anything but an embedded "data:" URI are never opened: such a buffer fails the file, such an image is
/// marked refused. Throws `ImportError` with what is wrong.
Document ReadDocument(ByteView glb);

} // namespace engine::gltf
