#pragma once

#include "Avatar/AvatarLoader.h"
#include "Avatar/IAvatarPoseApplier.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Scene/Object.h"
#include "Vrm/ControlRig.h"
#include "Vrm/VrmInstance.h"
#include "engine/Render/RenderFixture.h"

#include <cstdlib>
#include <string>

namespace avatar_testing {

/// Pixels that are not the light backdrop the avatar pictures are drawn against.
inline int FigurePixels(const engine::ReadbackResult& pixels)
{
    int count = 0;
    for (std::size_t at = 0; at + 3 < pixels.Rgba.size(); at += 4)
        count +=
            std::abs(pixels.Rgba[at] - 237) + std::abs(pixels.Rgba[at + 1] - 230) + std::abs(pixels.Rgba[at + 2] - 219)
                    > 30
                ? 1
                : 0;
    return count;
}

/// The mean difference of two pictures of one size, per channel, in steps of 255.
inline double MeanDifference(const engine::ReadbackResult& a, const engine::ReadbackResult& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.Rgba.size() && i < b.Rgba.size(); ++i)
        sum += std::abs(static_cast<int>(a.Rgba[i]) - static_cast<int>(b.Rgba[i]));
    return a.Rgba.empty() ? 0 : sum / static_cast<double>(a.Rgba.size());
}

/// An avatar made as the app makes one: a file through `AvatarLoader`, with its adapter, in a lit scene, and
/// pictures of it against a light backdrop.
class LoadedAvatarFixture : public render_test::RenderFixture {
protected:
    static constexpr double Frame = 1.0 / 72;
    static constexpr glm::vec4 Backdrop{0.93F, 0.9F, 0.86F, 1};

    void SetUp() override
    {
        RenderFixture::SetUp();
        engine::RenderSettings::SetAmbientLight(glm::vec4(glm::vec3(0.55F), 1));
        auto& sun = World().Create("Sun").AddComponent<engine::Light>();
        sun.Type = engine::LightType::Directional;
        sun.Intensity = 0.9F;
        sun.Transform().SetRotation(engine::Rotation::LookRotation(glm::normalize(glm::vec3(0.35F, -0.5F, 1))));
    }

    static std::string BundledAvatarPath() { return QUAMEL_AVATARS_DIR "/ReziZizor.vrm"; }

    /// The avatar root the loader hands over for the file, waiting for it; null when none came.
    engine::Object* Load(const std::string& path)
    {
        if (!_loader)
            _loader = &World().Create("Loader").AddComponent<quamel::AvatarLoader>();
        _received = {};
        _loader->LoadFromPath(path, [this](engine::Object& root) { _received = &root; });
        if (!RunUntil([&] { return static_cast<bool>(_received); }, 120))
            return nullptr;
        Avatar = _received.Get();
        Vrm = Avatar->GetComponent<engine::vrm::VrmInstance>();
        Adapter = Avatar->GetComponent<quamel::Vrm10AvatarAdapter>();
        Rig = Vrm && Vrm->Runtime() ? Vrm->Runtime()->ControlRig() : nullptr;
        return Avatar;
    }

    /// A person standing still, looking ahead (+z) with the eyes 1.6 m up and the hands down, for `seconds`.
    void Stand(double seconds, float yawDegrees = 0)
    {
        for (double t = 0; t < seconds; t += Frame) {
            Adapter->Apply(Head(yawDegrees), quamel::UntrackedHandPose(), quamel::UntrackedHandPose());
            Step(Frame);
        }
    }

    static engine::Pose Head(float yawDegrees = 0)
    {
        return {{0, 1.6F, 0}, engine::Rotation::Euler({0, yawDegrees, 0})};
    }

    /// Where the real skeleton (which the meshes follow) has the bone; the root when the avatar lacks it.
    glm::vec3 Skeleton(engine::vrm::HumanBone bone) const
    {
        const engine::Transform* at = Rig->SkeletonBone(bone);
        return at ? at->Position() : Avatar->Transform.Position();
    }

    /// The picture from `eye` looking at `target`.
    engine::ReadbackResult Look(glm::vec3 target, glm::vec3 eye, float fov, const std::string& name, int width = 360,
                                int height = 360)
    {
        auto& camera = MakeCamera(eye, target - eye, fov);
        camera.BackgroundColor = Backdrop;
        camera.NearClip = 0.05F;
        auto pixels = Render(camera, name, width, height, 4);
        engine::Destroy(&camera.Object());
        return pixels;
    }

    static int Figure(const engine::ReadbackResult& pixels) { return FigurePixels(pixels); }
    static double Difference(const engine::ReadbackResult& a, const engine::ReadbackResult& b)
    {
        return MeanDifference(a, b);
    }

    engine::Object* Avatar = nullptr;
    engine::vrm::VrmInstance* Vrm = nullptr;
    quamel::Vrm10AvatarAdapter* Adapter = nullptr;
    engine::vrm::ControlRig* Rig = nullptr;

private:
    quamel::AvatarLoader* _loader = nullptr;
    engine::Ref<engine::Object> _received;
};

} // namespace avatar_testing
