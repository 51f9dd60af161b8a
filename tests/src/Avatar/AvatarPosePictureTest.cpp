#include "Avatar/IAvatarPoseApplier.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "LoadedAvatarFixture.h"
#include "Scene/Object.h"
#include "Vrm/ControlRig.h"
#include "Vrm/VrmImporter.h"
#include "Vrm/VrmInstance.h"
#include "engine/Render/RenderFixture.h"

#include <fstream>
#include <iterator>
#include <string>

namespace {

using engine::vrm::HumanBone;

constexpr int Side = 360;
constexpr double Frame = 1.0 / 72;
constexpr glm::vec4 Background{0.93F, 0.9F, 0.86F, 1};

/// The bundled avatar driven as a user drives it: walking slowly to its right while looking ahead (so the body
/// turns toward the walk and the head stays), the left hand held out before the chest in a fist, the right arm
/// waving.
class AvatarPosePicture : public render_test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        std::ifstream file(QUAMEL_AVATARS_DIR "/ReziZizor.vrm", std::ios::binary);
        engine::Bytes bytes(std::istreambuf_iterator<char>(file), {});
        ASSERT_FALSE(bytes.empty());
        engine::vrm::VrmImportSettings settings;
        settings.Path = "ReziZizor.vrm";
        _root = Await(engine::vrm::ImportVrm(std::move(bytes), settings), 60).Root.Get();
        ASSERT_NE(_root, nullptr);
        _rig = _root->GetComponent<engine::vrm::VrmInstance>()->Runtime()->ControlRig();
        _adapter = &_root->AddComponent<quamel::Vrm10AvatarAdapter>();

        engine::RenderSettings::SetAmbientLight(glm::vec4(glm::vec3(0.55F), 1));
        auto& sun = World().Create("Sun").AddComponent<engine::Light>();
        sun.Type = engine::LightType::Directional;
        sun.Intensity = 0.9F;
        sun.Transform().SetRotation(engine::Rotation::LookRotation(glm::normalize(glm::vec3(0.35F, -0.5F, -1))));
    }

    /// Where the left controller is held: before the chest, a little in and down, pointing ahead.
    engine::Pose LeftController() const
    {
        const engine::Transform& root = _root->Transform;
        const glm::vec3 shoulder = _rig->Bone(HumanBone::LeftUpperArm)->Position();
        return {shoulder + root.Rotation() * glm::vec3(0.12F, -0.12F, 0.38F), root.Rotation()};
    }

    void Pose(int frames)
    {
        glm::vec3 head{0, _adapter->EyeHeightFromRoot(), 0};
        _adapter->PlayGesture("wave", 10);
        _adapter->ApplyHandStates({1, 1, true}, quamel::AvatarHandState::Default());
        for (int i = 0; i < frames; ++i) {
            head.x += 0.2F / 72;
            _adapter->Apply({head, engine::Rotation::Euler({8, 0, 0})}, LeftController(), quamel::UntrackedHandPose());
            Step(Frame);
        }
    }

    /// The picture from `offset` in the body's frame, looking back at `target`.
    engine::ReadbackResult Look(glm::vec3 target, glm::vec3 offset, float fov, const std::string& name)
    {
        const glm::vec3 eye = target + _root->Transform.Rotation() * offset;
        auto& camera = MakeCamera(eye, target - eye, fov);
        camera.BackgroundColor = Background;
        camera.NearClip = 0.05F;
        auto pixels = Render(camera, name, Side, Side, 4);
        engine::Destroy(&camera.Object());
        return pixels;
    }

    static int Figure(const engine::ReadbackResult& pixels) { return avatar_testing::FigurePixels(pixels); }

    engine::Object* _root = nullptr;
    engine::vrm::ControlRig* _rig = nullptr;
    quamel::Vrm10AvatarAdapter* _adapter = nullptr;
};

TEST_F(AvatarPosePicture, WalksReachesWavesAndMakesAFistSeenFromTheFrontAndTheSide)
{
    Pose(100);
    const engine::Pose target = LeftController();

    // What the meshes follow: the real skeleton, as the runtime wrote it.
    const glm::vec3 shoulder = _rig->SkeletonBone(HumanBone::LeftUpperArm)->Position();
    const glm::vec3 elbow = _rig->SkeletonBone(HumanBone::LeftLowerArm)->Position();
    const glm::vec3 hand = _rig->SkeletonBone(HumanBone::LeftHand)->Position();
    EXPECT_LT(glm::distance(hand, target.Position), 0.01F);
    const glm::quat body = _root->Transform.Rotation();
    const glm::vec3 along = glm::normalize(hand - shoulder);
    const glm::vec3 bend = glm::inverse(body) * (elbow - shoulder - along * glm::dot(elbow - shoulder, along));
    EXPECT_LT(bend.x, -0.01F) << "the left elbow goes out to the left";
    EXPECT_LT(bend.y, -0.01F) << "and down";
    // The body has turned toward its walk to the right; the head still looks ahead.
    EXPECT_GT(engine::Rotation::ToEuler(body).y, 10);
    EXPECT_LT(engine::Rotation::ToEuler(body).y, 40);

    const glm::vec3 middle = _root->Transform.Position() + glm::vec3(0, 0.85F, 0);
    const auto front = Look(middle, {0, 0.25F, 3.8F}, 34, "avatar-posed-front");
    const auto side = Look(middle, {-3.8F, 0.25F, 0}, 34, "avatar-posed-side");
    const auto close = Look(hand, {-0.35F, 0.3F, 0.45F}, 40, "avatar-posed-left-hand");
    EXPECT_GT(Figure(front), Side * Side / 20);
    EXPECT_GT(Figure(side), Side * Side / 40);
    EXPECT_GT(Figure(close), Side * Side / 10);
}

} // namespace
