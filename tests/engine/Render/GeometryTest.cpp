/*
 * Draws small scenes through a camera and checks chosen pixels of the picture that comes back,
 * covering textures, primitives, bones, morph targets, multisampling, bad indices and lines. Each
 * test builds its objects in the fixture's world, calls Render and reads the result with Pixel or
 * Center, where row 0 is the bottom. No test adds a lamp, so a pixel's colour alone tells which
 * surface covers it. Several tests alter the scene and render again, which also checks that the
 * change reaches the next picture.
 */
#include "RenderFixture.h"

#include "Render/LineRenderer.h"
#include "Render/SkinnedMeshRenderer.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

using Geometry = RenderFixture;

const glm::ivec4 Red{255, 0, 0, 255};
const glm::ivec4 Green{0, 255, 0, 255};
const glm::ivec4 Blue{0, 0, 255, 255};
const glm::ivec4 White{255, 255, 255, 255};
const glm::ivec4 Black{0, 0, 0, 255};

TEST_F(Geometry, TheQuadShowsItsPictureUprightAndUnmirroredFromTheFront)
{
    // Rows run from the bottom: red bottom-left, green bottom-right, blue top-left, white top-right.
    auto picture = std::make_shared<Texture>(2, 2, true, false);
    // Point filtering keeps every texel a flat block. Blending between texels would mix the four
    // colours and miss the tolerance of 2.
    picture->Filter = FilterMode::Point;
    picture->SetPixels(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    auto& quad = MakeQuad({0, 0, 0}, glm::vec4(1), 2);
    quad.SharedMaterial()->SetTexture("_BaseMap", picture);
    auto& camera = MakeCamera({0, 0, -1.5F}, {0, 0, 1}, 90);
    const auto pixels = Render(camera, "quad-orientation");
    // The seams between the texels cross at the middle of the picture, near pixel 32, so 16 and 48
    // fall well inside one texel each.
    EXPECT_THAT(Pixel(pixels, 16, 16), render_test::RgbNear(Red, 2));
    EXPECT_THAT(Pixel(pixels, 48, 16), render_test::RgbNear(Green, 2));
    EXPECT_THAT(Pixel(pixels, 16, 48), render_test::RgbNear(Blue, 2));
    EXPECT_THAT(Pixel(pixels, 48, 48), render_test::RgbNear(White, 2));
}

TEST_F(Geometry, APictureGivenAnotherSizeShowsItsNewPixels)
{
    auto picture = std::make_shared<Texture>(1, 1, true, true);
    picture->Filter = FilterMode::Point;
    picture->SetPixels(1, 1, {0, 0, 0, 255});
    auto& quad = MakeQuad({0, 0, 0}, glm::vec4(1), 2);
    quad.SharedMaterial()->SetTexture("_BaseMap", picture);
    auto& camera = MakeCamera({0, 0, -1.5F}, {0, 0, 1}, 90);
    EXPECT_THAT(Pixel(Render(camera, "picture-before-resize"), 16, 16), render_test::RgbNear(Black, 2));
    // The same Texture object grows from 1x1 to 2x2 after it has already been drawn once. The
    // material is not touched, so the new size and pixels have to arrive through the texture it
    // still holds.
    picture->SetPixels(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    const auto pixels = Render(camera, "picture-after-resize");
    EXPECT_THAT(Pixel(pixels, 16, 16), render_test::RgbNear(Red, 2));
    EXPECT_THAT(Pixel(pixels, 48, 48), render_test::RgbNear(White, 2));
}

TEST_F(Geometry, PrimitivesFaceOutwards)
{
    auto& camera = MakeCamera({0, 0, -3});
    auto& shape = Primitives::Create(PrimitiveType::Cube);
    shape.GetComponent<MeshRenderer>()->SetMaterial(Primitives::UnlitMaterial({1, 0, 0, 1}));
    for (PrimitiveType type :
         {PrimitiveType::Cube, PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder}) {
        shape.GetComponent<MeshRenderer>()->Mesh = Primitives::Get(type);
        // The view from above is shifted by 0.01 in z, because looking straight down would make
        // the view direction parallel to the up axis and leave the rotation undefined.
        for (glm::vec3 from : {glm::vec3(0, 0, -3), glm::vec3(3, 0, 0), glm::vec3(0, 3, 0.01F)}) {
            camera.Transform().SetPositionAndRotation(from, Rotation::LookRotation(-from));
            EXPECT_THAT(Center(Render(camera, "primitive")), render_test::RgbNear(Red, 2))
                << static_cast<int>(type) << " from " << from.x << "," << from.y << "," << from.z;
        }
    }
}

/// A strip of two quads along x: the left one bound to bone 0, the right one to bone 1.
std::shared_ptr<Mesh> TwoBoneStrip()
{
    auto mesh = std::make_shared<Mesh>();
    for (int i = 0; i < 2; ++i) {
        // The quads cover x from -1 to 0 and from 0 to 1. They meet at x = 0 but share no
        // vertices, so each can move away from the other without stretching.
        const float x0 = -1.0F + static_cast<float>(i);
        const auto base = static_cast<std::uint32_t>(mesh->Positions.size());
        mesh->Positions.insert(mesh->Positions.end(),
                               {{x0, -0.5F, 0}, {x0 + 1, -0.5F, 0}, {x0 + 1, 0.5F, 0}, {x0, 0.5F, 0}});
        for (int v = 0; v < 4; ++v) {
            // Only the first of the four joint slots counts, since its weight is 1 and the others
            // are 0. Each quad therefore follows its bone rigidly.
            mesh->Joints.push_back({static_cast<std::uint16_t>(i), 0, 0, 0});
            mesh->Weights.push_back({1, 0, 0, 0});
        }
        // Both triangles run clockwise as seen from negative z, where the camera stands. The
        // offsets start at base, so the second quad refers to vertices 4 to 7.
        mesh->Indices.insert(mesh->Indices.end(), {base, base + 3, base + 2, base, base + 2, base + 1});
    }
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    return mesh;
}

TEST_F(Geometry, SkinningMovesVerticesWithTheirBones)
{
    auto& camera = MakeCamera({0, 0, -3});
    auto& body = World().Create("Body");
    auto& left = World().Create("Left", &body.Transform);
    auto& right = World().Create("Right", &body.Transform);
    auto& skinned = body.AddComponent<SkinnedMeshRenderer>();
    skinned.SharedMesh = TwoBoneStrip();
    skinned.Bones = {&left.Transform, &right.Transform};
    // Identity bind poses mean the vertices are already given in the space of the bones at rest,
    // so the unmoved bones leave the strip where it was built.
    skinned.BindPoses = {glm::mat4(1), glm::mat4(1)};
    skinned.SetMaterial(Primitives::UnlitMaterial({1, 0, 0, 1}));
    const auto rest = Render(camera, "skin-rest");
    EXPECT_THAT(Pixel(rest, 40, 32), render_test::RgbNear(Red, 2));
    EXPECT_THAT(Pixel(rest, 40, 56), render_test::RgbNear(Black, 2));
    // The right quad spanned y from -0.5 to 0.5 and now spans 0.4 to 1.4. Row 49 must be covered,
    // row 28 just below the middle must be empty, and column 24 on the left bone must not have
    // changed.
    right.Transform.SetLocalPosition({0, 0.9F, 0});
    const auto bent = Render(camera, "skin-moved");
    EXPECT_THAT(Pixel(bent, 40, 32 + 17), render_test::RgbNear(Red, 2));
    EXPECT_THAT(Pixel(bent, 40, 28), render_test::RgbNear(Black, 2));
    EXPECT_THAT(Pixel(bent, 24, 32), render_test::RgbNear(Red, 2));
}

TEST_F(Geometry, AMorphTargetMovesTheSurfaceByItsWeight)
{
    auto& camera = MakeCamera({0, 0, -3});
    auto& object = World().Create("Face");
    auto& skinned = object.AddComponent<SkinnedMeshRenderer>();
    // The morphs go onto a clone, so the mesh that Primitives::Get hands out is left as it was.
    auto mesh = Primitives::Get(PrimitiveType::Quad)->Clone();
    // This morph keeps weight 0 throughout. If weights were applied to the wrong index, the quad
    // would drop 5 units and leave the picture.
    mesh->Morphs.push_back({"Unused", std::vector<glm::vec3>(4, glm::vec3(0, -5, 0)), {}});
    mesh->Morphs.push_back({"Right", std::vector<glm::vec3>(4, glm::vec3(1, 0, 0)), {}});
    mesh->RecalculateBounds();
    skinned.SharedMesh = mesh;
    skinned.SetMaterial(Primitives::UnlitMaterial({0, 1, 0, 1}));
    EXPECT_THAT(Center(Render(camera, "morph-0")), render_test::RgbNear(Green, 2));
    // A weight of 1 applies the whole offset, so the quad is centred on x = 1 and uncovers the
    // middle. At 0.5 it is centred on x = 0.5, about 9 pixels from the middle instead of 17.
    skinned.SetBlendShapeWeight(1, 1);
    const auto moved = Render(camera, "morph-1");
    EXPECT_THAT(Center(moved), render_test::RgbNear(Black, 2));
    EXPECT_THAT(Pixel(moved, 32 + 17, 32), render_test::RgbNear(Green, 2));
    skinned.SetBlendShapeWeight(1, 0.5F);
    EXPECT_THAT(Pixel(Render(camera, "morph-half"), 32 + 9, 32), render_test::RgbNear(Green, 2));
}

/// How many pixels of the picture are neither fully red nor fully black.
int PartialPixels(const ReadbackResult& pixels)
{
    int partial = 0;
    for (std::size_t i = 0; i < pixels.Rgba.size(); i += 4)
        partial += pixels.Rgba[i] > 8 && pixels.Rgba[i] < 247;
    return partial;
}

TEST_F(Geometry, MultisamplingSoftensEdges)
{
    auto& camera = MakeCamera({0, 0, -2});
    auto& quad = MakeQuad({0, 0, 0}, {1, 0, 0, 1});
    // Tilted edges cut the pixels at many different places, so multisampling yields many
    // in-between values. With one sample a pixel is either red or black, hence exactly 0 partial
    // pixels.
    quad.Transform().SetRotation(Rotation::Euler({0, 0, 30}));
    const int hard = PartialPixels(Render(camera, "msaa-off"));
    camera.AllowMsaa = true;
    const int soft = PartialPixels(Render(camera, "msaa-on", 64, 64, 4));
    EXPECT_EQ(hard, 0);
    EXPECT_GT(soft, 40);
}

TEST_F(Geometry, AMeshWhoseIndicesRunPastItsVerticesIsNotDrawn)
{
    auto& camera = MakeCamera();
    auto& quad = MakeQuad({0, 0, 0}, {1, 0, 0, 1});
    auto broken = Primitives::Get(PrimitiveType::Quad)->Clone();
    broken->Name = "Broken";
    broken->Indices.push_back(0);
    broken->Indices.push_back(1);
    // One index out of range is enough to keep the whole mesh from being drawn, including its two
    // good triangles, so the middle stays black.
    broken->Indices.push_back(400000);
    quad.Mesh = broken;
    EXPECT_THAT(Center(Render(camera, "broken-mesh")), render_test::RgbNear(Black, 2));
    Render(camera, "");
    // Two pictures have been rendered by now, yet the message may appear only once: it is not
    // repeated for each frame.
    EXPECT_EQ(CountLogged("mesh 'Broken' has indices beyond its 4 vertices"), 1);
    // Keeping the first 6 indices restores the two triangles of the quad. Indices is edited in
    // place, so MarkChanged announces the edit before the next render.
    broken->Indices.resize(6);
    broken->MarkChanged();
    EXPECT_THAT(Center(Render(camera, "mended-mesh")), render_test::RgbNear(Red, 2));
}

TEST_F(Geometry, ALineIsDrawnBetweenItsPoints)
{
    auto& camera = MakeCamera({0, 0, -2});
    auto& line = World().Create("Line").AddComponent<LineRenderer>();
    line.SetPositions({{-0.5F, 0, 0}, {0.5F, 0, 0}});
    line.StartWidth = line.EndWidth = 0.1F;
    line.StartColor = {1, 0, 0, 1};
    line.EndColor = {0, 0, 1, 1};
    const auto pixels = Render(camera, "line");
    // Columns 20 and 44 lie a little inside the ends, where the gradient has already mixed in some
    // of the other colour, so the limits are looser than for a plain surface. Row 44 lies well
    // above the half width of 0.05.
    EXPECT_GT(Pixel(pixels, 20, 32).r, 150);
    EXPECT_GT(Pixel(pixels, 44, 32).b, 150);
    EXPECT_THAT(Pixel(pixels, 32, 44), render_test::RgbNear(Black, 2));
}

} // namespace
