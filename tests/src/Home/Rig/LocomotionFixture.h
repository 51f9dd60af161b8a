#pragma once

#include "Home/Rig/Locomotion.h"
#include "Home/Rig/PlayerRig.h"
#include "Home/Rig/SpawnFaceTarget.h"
#include "Home/Rig/UserComfortPrefs.h"
#include "Physics/Physics.h"
#include "Physics/PrimitiveColliders.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "support/EngineFixture.h"

namespace rig_testing {

/// The headset rig in a simulated headset, standing at the origin of a wide floor whose top is at height 0, the
/// head 1.6 m up looking along +z; both controllers are on and held still.
class LocomotionFixture : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        Headset = &PlaySimulatedHeadset();
        Headset->Script().HeadTracked = true;
        for (engine::ControllerState& controller : Headset->Script().Controllers) {
            controller.Active = true;
            controller.AimTracked = true;
            controller.GripTracked = true;
        }
        Box("Floor", {0, -0.5F, 0}, {40, 1, 40});
        Rig = &quamel::PlayerRig::Build(World());
        // The start-up turn towards the room's screen would spoil the test's own turns.
        for (quamel::SpawnFaceTarget* facer : World().FindAll<quamel::SpawnFaceTarget>(true))
            engine::Destroy(facer);
        Moves = Rig->GetComponent<quamel::Locomotion>();
        Step();
    }

    static engine::Object& Box(const char* name, glm::vec3 centre, glm::vec3 size, glm::quat rotation = {1, 0, 0, 0})
    {
        engine::Object& box = engine::PrimitiveColliders::Create(engine::PrimitiveType::Cube, name);
        box.Transform.SetPositionAndRotation(centre, rotation);
        box.Transform.SetLocalScale(size);
        return box;
    }

    engine::ControllerState& Left() { return Headset->Script().Controllers[0]; }
    engine::ControllerState& Right() { return Headset->Script().Controllers[1]; }
    void Sticks(glm::vec2 left, glm::vec2 right = glm::vec2(0))
    {
        Left().Thumbstick = left;
        Right().Thumbstick = right;
    }
    /// Frames of the headset's rate for about that long.
    void Run(double seconds) { Step(1.0 / 72, static_cast<int>(seconds * 72 + 0.5)); }

    glm::vec3 RigAt() const { return Rig->Transform.Position(); }
    float RigYaw() const { return engine::Rotation::YawOf(Rig->Transform.Forward()); }
    static glm::vec3 HeadAt() { return engine::Camera::Main()->Transform().Position(); }

    engine::SimulatedDevice* Headset = nullptr;
    engine::Object* Rig = nullptr;
    quamel::Locomotion* Moves = nullptr;
};

} // namespace rig_testing
