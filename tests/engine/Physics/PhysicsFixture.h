#pragma once

#include "Physics/BakedMesh.h"
#include "Physics/BoxCollider.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/MeshCollider.h"
#include "Physics/Physics.h"
#include "Physics/SphereCollider.h"
#include "support/EngineFixture.h"

#include <glm/glm.hpp>
#include <string>

namespace testing_support {

/// The quad of the platform: 1 x 1 in XY, its front towards -z, u along +x and v along +y.
engine::CollisionMesh QuadMesh();
/// A grid of `cells` x `cells` squares (two triangles each) over `size` x `size` metres in XZ, centred on the
/// origin, at the height `height(x, z)`.
engine::CollisionMesh GridMesh(int cells, float size, float (*height)(float x, float z));
/// A closed cube, 1 m across, centred on the origin.
engine::CollisionMesh CubeMesh();

/// An engine with helpers that place colliders.
class PhysicsFixture : public EngineFixture {
protected:
    template <class T>
    T& Place(glm::vec3 position, std::string name = "collider")
    {
        engine::Object& object = World().Create(std::move(name));
        object.Transform.SetPosition(position);
        return object.AddComponent<T>();
    }
    engine::BoxCollider& Box(glm::vec3 position, glm::vec3 size);
    engine::MeshCollider& Mesh(glm::vec3 position, std::shared_ptr<const engine::BakedMesh> mesh);

    /// The nearest ray hit against every layer, or none.
    std::optional<engine::RaycastHit> Ray(glm::vec3 origin, glm::vec3 direction, float distance = 100);
};

} // namespace testing_support
