/*
 * Gives primitive objects a collider matched to their type. Cube, sphere and capsule return from
 * the switch with a component of their own; the rest leave it for a mesh collider, whose baked
 * mesh is looked up in the context's slot and baked only when the slot is still empty. The
 * colliders made here for one such type in a context therefore share a single mesh.
 */
#include "Physics/PrimitiveColliders.h"

#include "Core/Context.h"
#include "Physics/BoxCollider.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/MeshCollider.h"
#include "Physics/RenderMeshCollision.h"
#include "Physics/SphereCollider.h"
#include "Scene/Object.h"

#include <array>

namespace engine {

namespace {

// The numeric value of a `PrimitiveType` indexes an array of this size, so the count must stay
// above the highest value.
constexpr std::size_t PrimitiveCount = 6;

/// The baked meshes of the primitives that collide as meshes, made on first use in each engine.
struct BakedPrimitives {
    std::array<std::shared_ptr<const BakedMesh>, PrimitiveCount> Meshes;
};

std::shared_ptr<const BakedMesh> BakedPrimitive(PrimitiveType type)
{
    auto& baked = Context::Current().Slot<BakedPrimitives>().Meshes[static_cast<std::size_t>(type)];
    if (!baked)
        baked = BakedMesh::Bake(ToCollisionMesh(*Primitives::Get(type)));
    return baked;
}

} // namespace

Object& PrimitiveColliders::Create(PrimitiveType type, std::string name)
{
    Object& object = Primitives::Create(type, std::move(name));
    Add(object, type);
    return object;
}

Collider& PrimitiveColliders::Add(Object& object, PrimitiveType type)
{
    switch (type) {
    case PrimitiveType::Cube:
        return object.AddComponent<BoxCollider>();
    case PrimitiveType::Sphere:
        return object.AddComponent<SphereCollider>();
    case PrimitiveType::Capsule:
        return object.AddComponent<CapsuleCollider>();
    case PrimitiveType::Cylinder:
    case PrimitiveType::Quad:
    case PrimitiveType::Plane:
        break;
    }
    auto& mesh = object.AddComponent<MeshCollider>();
    mesh.Mesh = BakedPrimitive(type);
    return mesh;
}

} // namespace engine
