/*
 * Imports the default avatar into a lit scene, renders it and judges the pictures by counting
 * pixels. The set-up imports a new avatar for each test, so weights and joint rotations changed by
 * one do not reach the next. Most checks take a picture at rest, change a morph weight or a bone,
 * take a second one from the same camera position and bound the number of changed pixels from both
 * sides, so that neither a dead control nor a change that spreads too far passes. One test reads
 * the imported meshes directly.
 */
#include "Gltf/GltfImporter.h"
#include "Render/Mesh.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Scene/Object.h"
#include "engine/Render/RenderFixture.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace engine;

namespace {

// The order matters: the tests use a name's position here as the blend shape index, so 0 is "aa"
// and 8 is "happy".
const std::vector<std::string> Expressions = {"aa",         "ih",    "ou",    "ee",  "oh",      "blink",    "blinkLeft",
                                              "blinkRight", "happy", "angry", "sad", "relaxed", "surprised"};
constexpr std::size_t TriangleBudget = 20000;
// Width and height of the pictures in pixels. Thresholds are fractions of it, so they scale along
// with the resolution.
constexpr int Side = 360;

/// The default avatar imported as the avatar loader imports one, under a light from the front, looked at by a
/// camera in front of it.
class DefaultAvatarPicture : public render_test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        std::ifstream file(QUAMEL_AVATARS_DIR "/ReziZizor.vrm", std::ios::binary);
        Bytes bytes(std::istreambuf_iterator<char>(file), {});
        gltf::ImportSettings settings;
        // Negating x mirrors the avatar: the left hand, beyond +0.4 in the file, ends up beyond
        // -0.4 in the scene.
        settings.Conversion = gltf::Handedness::NegateX;
        _avatar = Await(gltf::ImportGlb(std::move(bytes), settings), 60);
        _avatar.ShowMeshes();
        RenderSettings::SetAmbientLight(glm::vec4(glm::vec3(0.55F), 1));
        auto& sun = World().Create("Sun").AddComponent<Light>();
        sun.Type = LightType::Directional;
        sun.Intensity = 0.9F;
        // The light travels down and towards -z, onto the front of an avatar that faces +z.
        sun.Transform().SetRotation(Rotation::LookRotation(glm::normalize(glm::vec3(0.35F, -0.5F, -1))));
    }

    std::vector<SkinnedMeshRenderer*> Skinned() const
    {
        std::vector<SkinnedMeshRenderer*> skinned;
        _avatar.Root->GetComponentsInChildren<SkinnedMeshRenderer>(skinned, true);
        return skinned;
    }

    // Tells the face from the body by its morph targets and returns the first renderer that has
    // some, or null, which callers check before use.
    SkinnedMeshRenderer* Face() const
    {
        for (SkinnedMeshRenderer* renderer : Skinned())
            if (!renderer->SharedMesh->Morphs.empty())
                return renderer;
        return nullptr;
    }

    // Looks for the node's own name, not the humanoid map's entry, and skips empty slots. Null
    // when no node has that name.
    Object* Node(const std::string& name) const
    {
        for (const auto& node : _avatar.Nodes)
            if (node && node->Name == name)
                return node.Get();
        return nullptr;
    }

    /// The picture from `eye`, looking back along -z at the avatar's front.
    ReadbackResult Look(glm::vec3 eye, float fov, const std::string& name)
    {
        auto& camera = MakeCamera(eye, {0, 0, -1}, fov);
        // In bytes this is 237, 230, 219 (0.93 x 255 = 237.15, and so on), the values by which the
        // full-figure test tells background from avatar. Change both together.
        camera.BackgroundColor = {0.93F, 0.9F, 0.86F, 1};
        camera.NearClip = 0.05F;
        Step();
        auto pixels = Render(camera, name, Side, Side, 4);
        // A test calls this several times, so each call removes its camera again before the next
        // one is made.
        Destroy(&camera.Object());
        return pixels;
    }

    gltf::ImportedInstance _avatar;
};

// Counts pixels whose red, green and blue differ by more than 60 in sum; alpha is left out.
// Changes of 25, 20 and 15 add up to 60 and do not count, so slight shading differences are passed
// over.
int CountDifferent(const ReadbackResult& a, const ReadbackResult& b)
{
    int count = 0;
    for (std::size_t i = 0; i + 3 < a.Rgba.size() && i + 3 < b.Rgba.size(); i += 4) {
        const int change = std::abs(a.Rgba[i] - b.Rgba[i]) + std::abs(a.Rgba[i + 1] - b.Rgba[i + 1])
                           + std::abs(a.Rgba[i + 2] - b.Rgba[i + 2]);
        count += change > 60 ? 1 : 0;
    }
    return count;
}

TEST_F(DefaultAvatarPicture, ImportsSkinnedWithEveryExpressionFacingForwardWithinItsBudget)
{
    const auto skinned = Skinned();
    ASSERT_EQ(skinned.size(), 2U) << "the body and the face";
    std::size_t triangles = 0;
    for (const SkinnedMeshRenderer* renderer : skinned) {
        EXPECT_FALSE(renderer->Bones.empty());
        for (const Transform* bone : renderer->Bones)
            EXPECT_NE(bone, nullptr);
        // Three indices make a triangle; the budget covers both meshes together.
        triangles += renderer->SharedMesh->Indices.size() / 3;
    }
    EXPECT_LT(triangles, TriangleBudget);

    ASSERT_NE(Face(), nullptr);
    std::vector<std::string> names;
    for (const MorphTarget& morph : Face()->SharedMesh->Morphs)
        names.push_back(morph.Name);
    // Comparing the lists also fixes their order, on which the blend shape indices in the other
    // tests rest.
    EXPECT_EQ(names, Expressions);

    // Imported with x negated, the avatar faces +z with its left side at -x.
    ASSERT_NE(Node("leftEye"), nullptr);
    ASSERT_NE(Node("leftHand"), nullptr);
    EXPECT_LT(Node("leftHand")->Transform.Position().x, -0.4F);
    EXPECT_GT(Node("leftEye")->Transform.Position().z, Node("head")->Transform.Position().z);
}

TEST_F(DefaultAvatarPicture, StandsInFrontOfTheCameraAndMakesFacesWithItsMorphTargets)
{
    const auto whole = Look({0, 0.85F, 3.6F}, 32, "avatar-front");
    // The figure stands whole in the middle of the picture, from its shoes to its hair, arms out.
    glm::ivec2 low(Side), high(-1);
    // The box starts inside out, with low at 360 and high at -1, so the first figure pixel sets
    // both corners. A picture with no figure leaves a height of -361 and fails the checks below.
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const glm::ivec4 pixel = Pixel(whole, x, y);
            if (std::abs(pixel.r - 237) + std::abs(pixel.g - 230) + std::abs(pixel.b - 219) > 30) {
                low = glm::min(low, glm::ivec2(x, y));
                high = glm::max(high, glm::ivec2(x, y));
            }
        }
    // With 360 pixels a side, the figure must be over 252 high and over 180 wide, with its middle
    // within 18 of column 180.
    EXPECT_GT(high.y - low.y, Side * 7 / 10) << "as tall as it should be";
    EXPECT_GT(high.x - low.x, Side / 2) << "its arms reach out";
    EXPECT_NEAR((low.x + high.x) / 2, Side / 2, Side / 20) << "and it stands where it was put";

    const glm::vec3 faceAt{0, 1.38F, 0.95F};
    const auto rest = Look(faceAt, 28, "avatar-face");
    SkinnedMeshRenderer* face = Face();
    ASSERT_NE(face, nullptr);
    face->SetBlendShapeWeight(0, 1);    // aa
    face->SetBlendShapeWeight(8, 0.8F); // happy
    const auto speaking = Look(faceAt, 28, "avatar-face-aa-happy");
    const int changed = CountDifferent(rest, speaking);
    // Of 129600 pixels, more than 648 and fewer than 25920 may change.
    EXPECT_GT(changed, Side * Side / 200) << "the mouth opens and the eyes smile";
    EXPECT_LT(changed, Side * Side / 5) << "only the face's features move";

    face->SetBlendShapeWeight(0, 0);
    face->SetBlendShapeWeight(8, 0);
}

TEST_F(DefaultAvatarPicture, BendsItsLeftArmAtTheElbowWithSleeveHandAndFingers)
{
    const glm::vec3 eye{0, 0.85F, 3.6F};
    const auto rest = Look(eye, 32, "");
    ASSERT_NE(Node("leftLowerArm"), nullptr);
    // At rest the forearm points along -x; -80 degrees about z takes that direction to about
    // (-0.17, 0.98, 0), so the forearm stands almost upright.
    Node("leftLowerArm")->Transform.SetLocalRotation(glm::angleAxis(glm::radians(-80.0F), glm::vec3(0, 0, 1)));
    const auto bent = Look(eye, 32, "avatar-elbow");

    // Seen from the front, the avatar's left arm is on the picture's right; nothing on the other side moves.
    int left = 0;
    int right = 0;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const glm::ivec4 a = Pixel(rest, x, y);
            const glm::ivec4 b = Pixel(bent, x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60)
                (x < Side / 2 ? left : right) += 1;
        }
    EXPECT_GT(right, Side * Side / 300);
    // The bound follows the size of the real change: 2000 changed pixels on the right allow at
    // most 99 on the left.
    EXPECT_LT(left, right / 20);
}

TEST_F(DefaultAvatarPicture, EveryExpressionChangesTheFaceAfterImport)
{
    const glm::vec3 faceAt{0, 1.38F, 0.95F};
    const auto rest = Look(faceAt, 28, "");
    SkinnedMeshRenderer* face = Face();
    ASSERT_NE(face, nullptr);
    for (std::size_t i = 0; i < Expressions.size(); ++i) {
        face->SetBlendShapeWeight(i, 1);
        const auto made = Look(faceAt, 28, "avatar-face-" + Expressions[i]);
        // The weight returns to 0 before the next turn, so each picture shows one expression alone
        // against the same rest picture.
        face->SetBlendShapeWeight(i, 0);
        const int changed = CountDifferent(rest, made);
        // More than 162 pixels must change, fewer than the 648 asked of two expressions together,
        // since a single one may move just a small part of the face.
        EXPECT_GT(changed, Side * Side / 800) << Expressions[i];
        EXPECT_LT(changed, Side * Side / 6) << Expressions[i];
    }
}

} // namespace
