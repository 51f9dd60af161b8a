#pragma once

#include "Physics/Collider.h"
#include "Render/Primitives.h"

#include <string>

namespace engine {

class Object;

/// The engine's primitive shapes with colliders that fit them: a box for the cube, a ball for the sphere, a
/// capsule for the capsule, and for the cylinder, quad and plane a mesh collider of their own mesh, baked once per
/// engine. A collider is a component like any other, so a caller that wants none destroys it.
struct PrimitiveColliders {
    /// `Primitives::Create` with the fitting collider added.
    static Object& Create(PrimitiveType type, std::string name = {});
    /// Adds the collider that fits the primitive to an object.
    static Collider& Add(Object& object, PrimitiveType type);
};

} // namespace engine
