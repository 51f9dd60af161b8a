#pragma once

#include "Gltf/GltfDocument.h"

namespace engine::gltf {

/// Checks every index of the document against its array, every accessor's bytes against its buffer view and every
/// view against its buffer, with arithmetic that cannot overflow, and that the nodes form trees: no node with two
/// parents, no cycle. Fills in the nodes' parents. Throws `ImportError` naming the first fault.
void CheckDocument(Document& document);

/// The bytes one element of the accessor takes, its components packed.
std::size_t ElementSize(const Accessor& accessor);
std::size_t ComponentSize(ComponentType type);

} // namespace engine::gltf
