#include "engine/Render/RenderFixture.h"

#include "Home/Rig/CameraRules.h"
#include "Render/RenderTexture.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Text/TextMesh.h"
#include "Worlds/PlanarReflections.h"
#include "Worlds/WorldElementBinder.h"

#include <fmt/format.h>

#include <cmath>

using namespace engine;
using quamel::PlanarReflections;
using quamel::WorldElementBinder;

namespace {

constexpr int EyeWidth = 160;
constexpr int EyeHeight = 120;
constexpr int OnlyMirrors = 1 << Layers::AfterPostFX;
/// Behind the mirror: drawn by nobody but a reflection that fails to cut it away.
constexpr int BehindLayer = 3;
constexpr glm::vec3 MirrorCentre{0, 1.4F, 2};
constexpr glm::vec4 Red{1, 0, 0, 1};
constexpr glm::vec4 Green{0, 1, 0, 1};
constexpr glm::vec4 Blue{0, 0, 1, 1};
constexpr glm::vec4 Yellow{1, 1, 0, 1};

/// A room in front of a wall mirror that a world's manifest puts at z = 2, facing the room (-z): a floor, a red
/// block on the left and a green one on the right, a label facing the mirror, a yellow block on the layer that
/// mirrors leave out, and a blue wall behind the mirror.
class MirrorPicture : public render_test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        BuildRoom();
        BindMirror();
    }

    Object& Block(glm::vec3 position, glm::vec3 size, glm::vec4 colour, int layer = 0)
    {
        Object& block = Primitives::Create(PrimitiveType::Cube);
        block.Transform.SetPosition(position);
        block.Transform.SetLocalScale(size);
        block.SetLayer(layer);
        block.GetComponent<MeshRenderer>()->SetMaterial(Primitives::UnlitMaterial(colour));
        return block;
    }

    void BuildRoom()
    {
        Object& floor = Primitives::Create(PrimitiveType::Quad, "Floor");
        floor.Transform.SetPositionAndRotation({0, 0, -1}, Rotation::Euler({90, 0, 0}));
        floor.Transform.SetLocalScale({8, 6, 1});
        floor.GetComponent<MeshRenderer>()->SetMaterial(Primitives::UnlitMaterial({0.45F, 0.4F, 0.35F, 1}));
        Block({-0.7F, 0.9F, 1.0F}, glm::vec3(0.4F), Red);
        Block({0.7F, 0.9F, 1.0F}, glm::vec3(0.4F), Green);
        Block({0, 0.6F, 1.2F}, glm::vec3(0.3F), Yellow, quamel::NoMirrorLayer);
        Block({0, 1.4F, 3}, {6, 4, 0.1F}, Blue, BehindLayer);

        Object& label = World().Create("Label");
        // It reads the right way round from the mirror's side, as a shirt's print faces a mirror.
        label.Transform.SetPositionAndRotation({0, 1.75F, 1.0F}, Rotation::Yaw(180));
        auto& text = label.AddComponent<TextMesh>();
        text.Text = "RF";
        text.FontSize = 3;
        text.Alignment = HorizontalAlignment::Center;
        text.Vertical = VerticalAlignment::Middle;
        text.Color = {1, 1, 1, 1};
        text.ForceMeshUpdate();
    }

    void BindMirror()
    {
        Object& root = World().Create("WorldRoot");
        Object& anchor = World().Create("[QUAMEL_mirror]_main", &root.Transform);
        anchor.Transform.SetPositionAndRotation(MirrorCentre, Rotation::Yaw(180));
        const std::string manifest = R"({"interactables":[{"id":"main","type":"mirror","pos":{"x":0,"y":1.4,"z":-2},)"
                                     R"("extra":"{\"width\":8,\"height\":5,\"texture_size\":1024}"}]})";
        ASSERT_EQ(WorldElementBinder::Bind(manifest, &root), 1);
        Mirror = root.GetComponentInChildren<PlanarReflections>();
        ASSERT_NE(Mirror, nullptr);
    }

    static EyeView Eye(float x)
    {
        // Not centred, as a headset's eyes are not: each looks a little more towards its own side.
        const float outward = x < 0 ? -0.05F : 0.05F;
        return {{x, 1.5F, -1.0F}, {1, 0, 0, 0}, -0.5F + outward, 0.5F + outward, 0.4F, -0.38F};
    }

    std::shared_ptr<RenderTexture> EyeTexture()
    {
        RenderTextureDesc desc;
        desc.Width = EyeWidth;
        desc.Height = EyeHeight;
        return std::make_shared<RenderTexture>(desc);
    }

    /// Draws a headset's two eyes in one frame, as the display does, and reads them back.
    std::array<ReadbackResult, 2> DrawStereo(Camera& camera, const EyeView& left, const EyeView& right)
    {
        camera.SetStereoEyes(left, right);
        std::array<ReadbackResult, 2> pictures;
        const EyeView* eyes[2] = {&left, &right};
        std::shared_ptr<RenderTexture> textures[2] = {EyeTexture(), EyeTexture()};
        for (int eye = 0; eye < 2; ++eye) {
            const RenderTarget target{RenderTarget::Kind::ExternalTexture, textures[eye]->GlName(), -1, EyeWidth,
                                      EyeHeight};
            Graphics::DrawCamera(camera, target, eyes[eye]);
        }
        for (int eye = 0; eye < 2; ++eye)
            pictures[static_cast<std::size_t>(eye)] = Graphics::ReadPixels(*textures[eye]);
        return pictures;
    }

    /// What a camera at the eye's mirror image sees of the room, without the mirror or what is behind it; shown
    /// flipped left to right, it is what the mirror must show that eye.
    ReadbackResult DirectFromMirroredEye(const EyeView& eye, const std::string& sample)
    {
        const glm::vec3 n{0, 0, -1};
        const auto reflect = [&n](glm::vec3 v) { return v - 2 * glm::dot(v, n) * n; };
        EyeView mirrored = eye;
        mirrored.Position = MirrorCentre + reflect(eye.Position - MirrorCentre);
        mirrored.Rotation = Rotation::LookRotation(reflect(eye.Rotation * glm::vec3(0, 0, 1)),
                                                   reflect(eye.Rotation * glm::vec3(0, 1, 0)));
        mirrored.AngleLeft = -eye.AngleRight;
        mirrored.AngleRight = -eye.AngleLeft;
        Camera& direct = MakeCamera();
        direct.CullingMask =
            Layers::Everything
            & ~(Layers::Bit(Layers::AfterPostFX) | Layers::Bit(BehindLayer) | Layers::Bit(quamel::NoMirrorLayer));
        direct.BackgroundColor = {0.1F, 0.1F, 0.12F, 1};
        direct.SetEnabled(false);
        auto texture = EyeTexture();
        Graphics::DrawCamera(direct, *texture, &mirrored);
        auto pixels = Graphics::ReadPixels(*texture);
        Save(pixels, sample);
        return pixels;
    }

    Camera& Viewer()
    {
        Camera& camera = MakeCamera({0, 1.5F, -1});
        camera.CullingMask = OnlyMirrors;
        camera.BackgroundColor = {0.1F, 0.1F, 0.12F, 1};
        return camera;
    }

    /// The share of pixels that differ by more than a few steps from the other picture flipped left to right.
    static double MismatchAgainstFlipped(const ReadbackResult& picture, const ReadbackResult& flipped)
    {
        int wrong = 0;
        for (int y = 0; y < picture.Height; ++y)
            for (int x = 0; x < picture.Width; ++x) {
                const glm::ivec4 a = Pixel(picture, x, y);
                const glm::ivec4 b = Pixel(flipped, picture.Width - 1 - x, y);
                const glm::ivec4 d = glm::abs(a - b);
                wrong += std::max({d.r, d.g, d.b}) > 12 ? 1 : 0;
            }
        return static_cast<double>(wrong) / (picture.Width * picture.Height);
    }

    struct Found {
        int Count = 0;
        float MeanX = 0;
    };
    static Found FindColour(const ReadbackResult& picture, glm::ivec3 colour)
    {
        Found found;
        double sumX = 0;
        for (int y = 0; y < picture.Height; ++y)
            for (int x = 0; x < picture.Width; ++x) {
                const glm::ivec3 d = glm::abs(glm::ivec3(Pixel(picture, x, y)) - colour);
                if (std::max({d.r, d.g, d.b}) <= 30) {
                    ++found.Count;
                    sumX += x;
                }
            }
        found.MeanX = found.Count ? static_cast<float>(sumX / found.Count) : -1;
        return found;
    }

    PlanarReflections* Mirror = nullptr;
};

TEST_F(MirrorPicture, EachEyeSeesTheRoomWhereTheMirrorPutsItWithItsOwnParallax)
{
    Camera& camera = Viewer();
    const EyeView left = Eye(-0.032F);
    const EyeView right = Eye(0.032F);
    const auto eyes = DrawStereo(camera, left, right);
    Save(eyes[0], "mirror-stereo-left");
    Save(eyes[1], "mirror-stereo-right");
    ASSERT_TRUE(eyes[0].Ok && eyes[1].Ok);

    const EyeView views[2] = {left, right};
    for (int eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
        const auto& picture = eyes[static_cast<std::size_t>(eye)];
        const auto direct = DirectFromMirroredEye(views[eye], eye == 0 ? "mirror-direct-left" : "mirror-direct-right");
        // Left and right kept, the label reversed, the parallax of this eye: the whole picture agrees.
        EXPECT_LT(MismatchAgainstFlipped(picture, direct), 0.02);
        const Found red = FindColour(picture, {255, 0, 0});
        const Found green = FindColour(picture, {0, 255, 0});
        EXPECT_GT(red.Count, 50);
        EXPECT_GT(green.Count, 50);
        EXPECT_LT(red.MeanX, green.MeanX) << "the block on the left is reflected on the left";
        EXPECT_EQ(FindColour(picture, {0, 0, 255}).Count, 0) << "what stands behind the mirror is not reflected";
        EXPECT_EQ(FindColour(picture, {255, 255, 0}).Count, 0) << "the layer that mirrors leave out";
    }
    // The reflected block lies 4 m beyond the eyes: the left eye sees it further right than the right eye does.
    EXPECT_GT(FindColour(eyes[0], {255, 0, 0}).MeanX - FindColour(eyes[1], {255, 0, 0}).MeanX, 1.0F);
    EXPECT_NE(Mirror->LeftTexture(), Mirror->RightTexture());
}

TEST_F(MirrorPicture, TheLabelReadsReversedInTheMirror)
{
    // Seen straight, the label faces away; the mirror shows it reversed, as the flipped view from the mirror's
    // side does.
    Camera& camera = Viewer();
    const auto pictures = DrawStereo(camera, Eye(0), Eye(0));
    Save(pictures[0], "mirror-label");
    const auto direct = DirectFromMirroredEye(Eye(0), "mirror-label-direct");
    int label = 0;
    for (int y = 0; y < EyeHeight; ++y)
        for (int x = 0; x < EyeWidth; ++x)
            label += Pixel(pictures[0], x, y).r > 200 && Pixel(pictures[0], x, y).b > 200 ? 1 : 0;
    EXPECT_GT(label, 20) << "the label is seen in the mirror";
    EXPECT_LT(MismatchAgainstFlipped(pictures[0], direct), 0.02);
}

} // namespace
