/*
 * Draws whole avatars from sample files and checks the pictures, the materials they were given and
 * the time a frame takes. A file is read, brought to the newer VRM form if need be, and imported
 * with a chosen material generator. Cameras are then fitted to the figure's bounds and to its head
 * bone. The picture test draws each avatar with and without the outline pass and compares the two.
 * The timing test draws one avatar with toon and with lit materials through the same camera.
 */
#include "engine/Gltf/GltfFixture.h"

#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/RenderSettings.h"
#include "Vrm/ToonMaterials.h"
#include "Vrm/VrmMigration.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

using namespace engine;

namespace {

/// The grey behind the avatars, so that both a dark outline and a light surface stand out from it.
constexpr glm::vec4 Backdrop{0.55F, 0.6F, 0.65F, 1};

// Finds an avatar's file. One lies in a directory fixed at build time and always yields a path;
// the others come from the samples and yield nothing when those are not set up, which the picture
// test takes as a reason to skip.
std::optional<std::filesystem::path> AvatarPath(std::string_view file)
{
    if (file == "ReziZizor.vrm")
        return std::filesystem::path(QUAMEL_AVATARS_DIR) / file;
    return testing_support::SamplePath(std::string("avatars/") + std::string(file));
}

/// Imports avatars with a material generator and looks at them from the front, lit by a sun over the camera's
/// shoulder.
class ToonAvatar : public gltf_test::GltfFixture {
protected:
    gltf::ImportedInstance ImportAvatar(const std::filesystem::path& path, std::shared_ptr<gltf::MaterialGenerator> gen)
    {
        Bytes bytes = ReadSample(path);
        // The file name's prefix decides this, not its content. Older files must be migrated
        // first, because HeadOf() reads the VRMC_vrm extension.
        if (path.filename().string().starts_with("vrm0_"))
            bytes = vrm::MigrateVrm0ToVrm1(bytes);
        gltf::ImportSettings settings;
        settings.Materials = std::move(gen);
        settings.Conversion = gltf::Handedness::NegateX;
        // Keeps lights in a file from adding to the sun that LightTheScene() sets up.
        settings.ImportLights = false;
        auto instance = Import(std::move(bytes), settings);
        instance.ShowMeshes();
        return instance;
    }

    /// A camera before the avatar, which faces +z, that fits a box about `center` of `halfSize` into the picture.
    Camera& FrontCamera(glm::vec3 center, glm::vec2 halfSize, float depth, int width, int height)
    {
        constexpr float FieldOfView = 30;
        const float tanHalf = std::tan(glm::radians(FieldOfView) / 2);
        const float aspect = float(width) / float(height);
        // The farther of the two distances at which the width and the height fit, with 8% to
        // spare. The depth is added so that the front of the box fits and not just its middle. In
        // a square picture, a half size of 0.5 by 0.9 and a depth of 0.2 give max(1.87, 3.36) *
        // 1.08 + 0.2, about 3.83.
        const float distance = std::max(halfSize.x / (tanHalf * aspect), halfSize.y / tanHalf) * 1.08F + depth;
        auto& camera = MakeCamera(center + glm::vec3(0, 0, distance), {0, 0, -1}, FieldOfView);
        camera.BackgroundColor = Backdrop;
        camera.NearClip = 0.01F;
        camera.FarClip = distance * 4;
        return camera;
    }

    /// Where the humanoid's head bone is, from the file's VRM extension.
    static glm::vec3 HeadOf(const gltf::ImportedInstance& instance)
    {
        const auto json = nlohmann::json::parse(instance.Source->Json);
        const int node = json["extensions"]["VRMC_vrm"]["humanoid"]["humanBones"]["head"]["node"].get<int>();
        // The extension names the bone by its index among the file's nodes, so the instance's
        // nodes have to be in the same order. An index past the end throws.
        return instance.Nodes.at(static_cast<std::size_t>(node))->Transform.Position();
    }

    /// The whole figure, and its face: a box above the head bone of a size in proportion to the figure.
    std::pair<ReadbackResult, ReadbackResult> TakeFrontViews(const gltf::ImportedInstance& instance,
                                                             const std::string& name)
    {
        const Bounds bounds = FramedBounds(*instance.Root);
        auto& body = FrontCamera(bounds.Center, glm::vec2(bounds.Extents), bounds.Extents.z, 320, 320);
        auto full = Render(body, "toon-avatar-" + name, 320, 320);
        const glm::vec3 head = HeadOf(instance);
        // A tenth of the head bone's height above the lowest point. With the head at 1.4 m the
        // half size is 0.14, and the box reaches from about 0.03 below the bone to 0.25 above it.
        const float size = (head.y - (bounds.Center.y - bounds.Extents.y)) * 0.1F;
        auto& face = FrontCamera(head + glm::vec3(0, size * 0.8F, 0), glm::vec2(size), bounds.Extents.z, 160, 160);
        auto close = Render(face, "toon-avatar-" + name + "-face", 160, 160);
        return {std::move(full), std::move(close)};
    }

    void LightTheScene()
    {
        RenderSettings::SetAmbientLight(glm::vec4(0.45F, 0.45F, 0.5F, 1));
        auto& sun = World().Create("Sun").AddComponent<Light>();
        sun.Type = LightType::Directional;
        sun.Intensity = 1;
        // Shines mainly along -z, the way the camera looks, and so onto the front of an avatar
        // that faces +z; it also slants down and to one side.
        sun.Transform().SetRotation(Rotation::LookRotation(glm::normalize(glm::vec3(-0.3F, -0.4F, -1))));
    }
};

/// The share of the picture's pixels that are nearly black.
double BlackShare(const ReadbackResult& pixels)
{
    int black = 0;
    const std::size_t count = pixels.Rgba.size() / 4;
    // Judged by the brightest channel, so a dark blue of (0, 0, 40) does not count as black. The
    // backdrop's pixels are part of the total.
    for (std::size_t i = 0; i < count; ++i)
        black += std::max({pixels.Rgba[i * 4], pixels.Rgba[i * 4 + 1], pixels.Rgba[i * 4 + 2]}) < 12 ? 1 : 0;
    return double(black) / double(count);
}

/// The pixels of two pictures of one size that differ.
int ChangedPixels(const ReadbackResult& a, const ReadbackResult& b)
{
    int changed = 0;
    // Any difference in red, green or blue counts, however small, while alpha is ignored. Should
    // the sizes differ, only the length both share is compared.
    for (std::size_t i = 0; i + 3 < std::min(a.Rgba.size(), b.Rgba.size()); i += 4)
        changed += a.Rgba[i] != b.Rgba[i] || a.Rgba[i + 1] != b.Rgba[i + 1] || a.Rgba[i + 2] != b.Rgba[i + 2] ? 1 : 0;
    return changed;
}

struct AvatarCase {
    const char* File;
    /// Of the file's materials, how many carry the toon extension.
    int ToonMaterials;
    // Whether turning off the outline pass has to change the picture; if false, not one pixel may
    // change.
    bool Outlined;
};

class ToonAvatarPicture : public ToonAvatar, public testing::WithParamInterface<AvatarCase> {};

TEST_P(ToonAvatarPicture, LooksAsTheAvatarIsMeantTo)
{
    const AvatarCase& avatar = GetParam();
    const auto path = AvatarPath(avatar.File);
    if (!path)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    auto instance = ImportAvatar(*path, std::make_shared<vrm::ToonMaterialGenerator>());
    LightTheScene();
    const std::string name = std::filesystem::path(avatar.File).stem().string();
    const auto [body, face] = TakeFrontViews(instance, name);
    // Counted by the shader each material ended up with, so a toon material that fell back to
    // another shader shows up as a lower number.
    const auto toon = std::count_if(instance.Materials.begin(), instance.Materials.end(),
                                    [](const auto& material) { return material->Shader()->Name == "Engine/Toon"; });
    EXPECT_EQ(toon, avatar.ToonMaterials);
    // Nothing turned inside out or unlit shows as black.
    EXPECT_LT(BlackShare(body), 0.01);
    for (const auto& material : instance.Materials)
        material->SetShaderPassEnabled("Outline", false);
    // The same scene and framing again, so that the outline is the only thing that can differ. An
    // outlined avatar must change more than 100 of the 102400 pixels.
    const auto [plainBody, plainFace] = TakeFrontViews(instance, name + "-without-outline");
    if (avatar.Outlined)
        EXPECT_GT(ChangedPixels(body, plainBody), 100);
    else
        EXPECT_EQ(ChangedPixels(body, plainBody), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Avatars, ToonAvatarPicture,
    testing::Values(AvatarCase{"ReziZizor.vrm", 14, true}, AvatarCase{"vrm0_godette.vrm", 2, true},
                    AvatarCase{"vrm0_the_worm.vrm", 1, false}, AvatarCase{"vrm0_cool_spaguetti.vrm", 1, false},
                    AvatarCase{"vrm0_witch.vrm", 1, false}, AvatarCase{"vrm1_binary_overridden.vrm", 0, false},
                    AvatarCase{"vrm1_binary_overrides.vrm", 0, false}, AvatarCase{"vrm1_debug_robot.vrm", 0, false}),
    [](const auto& info) {
        std::string name = std::filesystem::path(info.param.File).stem().string();
        // Test names should hold only letters and digits, so vrm0_the_worm becomes vrm0theworm.
        // The names must still differ from one another afterwards.
        std::erase(name, '_');
        return name;
    });

/// Seconds that drawing one frame of the camera takes, the best of a few.
double FrameSeconds(Camera& camera, int width, int height)
{
    RenderTextureDesc desc;
    desc.Width = width;
    desc.Height = height;
    RenderTexture target(desc);
    double best = 1e9;
    // The best of five is kept, so a slow first frame or a passing hiccup does not count.
    for (int frame = 0; frame < 5; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        Graphics::DrawCamera(camera, target);
        // Reading back is part of the measured time, because the pixels can only arrive once the
        // drawing is done; without it, little more than handing over the work might be timed.
        EXPECT_TRUE(Graphics::ReadPixels(target).Ok);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

TEST_F(ToonAvatar, DrawsAFrameAboutAsFastAsTheLitMaterials)
{
    // Used without a check, because AvatarPath() always gives a path for this file.
    const auto path = AvatarPath("ReziZizor.vrm");
    auto toon = ImportAvatar(*path, std::make_shared<vrm::ToonMaterialGenerator>());
    LightTheScene();
    const Bounds bounds = FramedBounds(*toon.Root);
    // Half the extents bring the camera closer than a full view needs, so the figure fills more of
    // the picture.
    auto& camera = FrontCamera(bounds.Center, glm::vec2(bounds.Extents) * 0.5F, bounds.Extents.z, 1280, 720);
    const double toonSeconds = FrameSeconds(camera, 1280, 720);
    // Hidden before the second import, or the lit frame would draw both avatars. The camera and
    // the sun stay as they were.
    toon.Root->SetActive(false);
    auto lit = ImportAvatar(*path, std::make_shared<gltf::DefaultMaterialGenerator>());
    const double litSeconds = FrameSeconds(camera, 1280, 720);
    std::printf("a frame of the avatar at 1280 x 720: toon %.1f ms, lit %.1f ms\n", toonSeconds * 1000,
                litSeconds * 1000);
    // A ratio and not a fixed time, so that the limit moves with the machine: a lit frame of 4 ms
    // allows a toon frame of just under 10 ms.
    EXPECT_LT(toonSeconds, litSeconds * 2.5);
}

} // namespace
