/*
 * Loads whole avatars through the importer and checks what the runtime does to them frame by
 * frame. The expression tests set weights, step a frame and compare morph weights and material
 * values with the neutral look or with a known chart. The spring tests turn the avatar's root over
 * many frames and measure where the ponytail goes, both in numbers and in rendered pictures.
 * Weights and turns show up only after a Step, so each check steps between the change and the
 * reading.
 */
#include "engine/Render/RenderFixture.h"
#include "support/Samples.h"

#include "Core/Files.h"
#include "Render/Mesh.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Scene/Object.h"
#include "Vrm/Expressions.h"
#include "Vrm/SpringBones.h"
#include "Vrm/ToonMaterials.h"
#include "Vrm/VrmDocument.h"
#include "Vrm/VrmImporter.h"
#include "Vrm/VrmInstance.h"
#include "Vrm/VrmMigration.h"
#include "Vrm/VrmVersion.h"

#include <array>
#include <filesystem>

using namespace engine;
using namespace engine::vrm;

namespace {

constexpr float FrameSeconds = 1.0F / 72;
const std::filesystem::path DefaultAvatar = QUAMEL_AVATARS_DIR "/ReziZizor.vrm";

/// An avatar imported as the avatar loader imports one; the engine's runtime stage poses it each frame.
struct Avatar {
    // The accessors below start from this root and dereference what they find, so they need an
    // import that left a VrmInstance with a runtime on it.
    ImportedVrm Imported;

    Object& Root() const { return *Imported.Root; }
    VrmInstance& Instance() const { return *Root().GetComponent<VrmInstance>(); }
    const VrmDocument& Vrm() const { return Instance().Vrm(); }
    engine::vrm::Expressions& Face() const { return Instance().Runtime()->Expressions(); }
    engine::vrm::SpringBones& Springs() const { return Instance().Runtime()->SpringBones(); }

    // Depth-first search from the root, which is itself a candidate. The last child is looked at
    // first, so of two nodes with the same name the one in the later branch is found. Returns null
    // when no node has the name.
    Transform* Node(std::string_view name) const
    {
        std::vector<Transform*> pending{&Root().Transform};
        while (!pending.empty()) {
            Transform* node = pending.back();
            pending.pop_back();
            if (node->Owner().Name == name)
                return node;
            pending.insert(pending.end(), node->Children().begin(), node->Children().end());
        }
        return nullptr;
    }

    /// Every morph weight and every material value that an expression can move, in one list.
    std::vector<float> Look() const
    {
        // Values are appended in the order of renderers, morphs and materials, with no labels. Two
        // looks can be compared only if they come from the same avatar with its renderers and
        // materials unchanged.
        std::vector<float> values;
        std::vector<Renderer*> renderers;
        Root().GetComponentsInChildren<Renderer>(renderers, true);
        for (const Renderer* renderer : renderers) {
            // Morph weights exist only on skinned renderers; one without a mesh adds none, but its
            // materials still count.
            if (const auto* skinned = dynamic_cast<const SkinnedMeshRenderer*>(renderer))
                for (std::size_t m = 0; skinned->SharedMesh && m < skinned->SharedMesh->Morphs.size(); ++m)
                    values.push_back(skinned->GetBlendShapeWeight(m));
            for (const auto& material : renderer->Materials) {
                if (!material)
                    continue;
                for (const int type : {0, 1, 2, 3, 4, 5}) {
                    const glm::vec4 v = material->GetVector(ToonColorProperty(static_cast<MaterialColorType>(type)));
                    values.insert(values.end(), {v.x, v.y, v.z, v.w});
                }
                // Scale in x and y, offset in z and w: the part that texture transform binds move.
                const glm::vec4 st = material->GetVector("_BaseMap_ST");
                values.insert(values.end(), {st.x, st.y, st.z, st.w});
            }
        }
        return values;
    }
};

// The base is a parameter so that plain engine tests and rendering tests share one Load. Await
// belongs to that dependent base, so it must be called through this.
template <class Base>
class AvatarFixture : public Base {
protected:
    Avatar Load(const std::filesystem::path& path)
    {
        const auto file = Files::ReadBytes(path);
        // An EXPECT, because a function that returns a value cannot use ASSERT. After a failed
        // read the code goes on with empty bytes.
        EXPECT_TRUE(file) << path;
        Bytes bytes(file ? Bytes(file->begin(), file->end()) : Bytes{});
        // VRM 0.x files are rewritten as 1.0 first, so both versions go through the same import.
        if (SniffVrmVersion(bytes) == VrmVersion::Vrm0X)
            bytes = MigrateVrm0ToVrm1(bytes);
        return Avatar{this->Await(ImportVrm(std::move(bytes), {}), 60)};
    }
};

/// Whether a bind of the expression has something to move on an avatar whose materials are plain lit ones.
bool MovesSomething(const Expression& expression)
{
    // Binds of other colour types do not count, so an expression that has nothing else is passed
    // over by the test below instead of failing it.
    const auto litColour = [](const MaterialColorBind& bind) {
        return bind.Type == MaterialColorType::Color || bind.Type == MaterialColorType::EmissionColor;
    };
    return !expression.MorphTargetBinds.empty() || !expression.TextureTransformBinds.empty()
           || std::any_of(expression.MaterialColorBinds.begin(), expression.MaterialColorBinds.end(), litColour);
}

class AvatarExpressions : public AvatarFixture<testing_support::EngineFixture>,
                          public testing::WithParamInterface<const char*> {};

TEST_P(AvatarExpressions, EveryExpressionThatBindsSomethingChangesTheAvatarAndUndoesIt)
{
    // Comparing with a std::string compares the text; two const char pointers would compare
    // addresses. The default avatar has a folder of its own, while the others need the samples and
    // are skipped without them.
    std::filesystem::path path = GetParam() == std::string("ReziZizor.vrm") ? DefaultAvatar : std::filesystem::path();
    if (path.empty()) {
        const auto sample = testing_support::SamplePath(std::string("avatars/") + GetParam());
        if (!sample)
            GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
        path = *sample;
    }
    Avatar avatar = Load(path);
    Expressions& face = avatar.Face();
    // The loop uses one index for the keys and for the document's expressions, so the two lists
    // must match in length and order.
    ASSERT_EQ(face.Keys().size(), avatar.Vrm().Expressions.size());
    // The neutral look is taken after a frame, so that it has been through the runtime just like
    // the looks compared with it.
    Step();
    const std::vector<float> neutral = avatar.Look();
    int moving = 0;
    for (std::size_t e = 0; e < face.Keys().size(); ++e) {
        const ExpressionKey& key = face.Keys()[e];
        if (!MovesSomething(avatar.Vrm().Expressions[e]))
            continue;
        ++moving;
        face.SetWeight(key, 1);
        Step();
        EXPECT_NE(avatar.Look(), neutral) << key.Name << " changes nothing";
        // Back to zero before the next expression, so each is tried alone. The comparison is
        // exact: the values must return to the very same floats.
        face.SetWeight(key, 0);
        Step();
        EXPECT_EQ(avatar.Look(), neutral) << key.Name << " leaves something behind";
    }
    // Guards against a run in which every expression was passed over and nothing was tested.
    EXPECT_GT(moving, 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, AvatarExpressions,
                         testing::Values("ReziZizor.vrm", "vrm0_godette.vrm", "vrm0_the_worm.vrm",
                                         "vrm0_cool_spaguetti.vrm", "vrm0_witch.vrm", "vrm1_binary_overrides.vrm",
                                         "vrm1_binary_overridden.vrm"),
                         [](const auto& info) {
                             // GoogleTest wants plain letters and digits in these names:
                             // "vrm0_the_worm.vrm" becomes "vrm0theworm".
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             std::erase_if(name, [](char c) { return c == '_'; });
                             return name;
                         });

/// The samples' validation window shows one eighth of an 8 x 8 chart, moved right by happy and down by blink; the
/// chart is green along its top row and in its bottom-left cell, and red wherever the binary rule or the override
/// went wrong.
class ValidationWindow : public AvatarFixture<testing_support::EngineFixture> {
protected:
    /// Where in the chart the window looks, in the file's v-down space: its top-left corner and its size.
    static std::pair<glm::vec2, glm::vec2> Shown(const Material& window)
    {
        const glm::vec4 r = window.GetVector("_BaseMap_Rotation");
        const glm::vec4 st = window.GetVector("_BaseMap_ST");
        // Only the diagonal of the rotation is used, so this holds for a window that is not
        // turned.
        const glm::vec2 size(r.x * st.x, r.w * st.y);
        const glm::vec2 lowerLeft(st.z, st.w);
        // The material's offset counts from the bottom and the chart from the top. An offset of
        // 0.875 with a size of 0.125 gives 1 - 0.875 - 0.125 = 0, the top row.
        return {{lowerLeft.x, 1 - lowerLeft.y - size.y}, size};
    }

    // The window must be one cell large and lie either anywhere along the top row, x from 0 to
    // 0.875, or at (0, 0.875). Thus (0.25, 0) is green and (0.25, 0.125) is not. The slack takes
    // up float rounding.
    static bool IsGreen(glm::vec2 corner, glm::vec2 size)
    {
        constexpr float Cell = 0.125F;
        constexpr float Slack = 1e-3F;
        const bool oneCell = std::abs(size.x - Cell) < Slack && std::abs(size.y - Cell) < Slack;
        const bool topRow = std::abs(corner.y) < Slack && corner.x > -Slack && corner.x < 1 - Cell + Slack;
        const bool bottomLeft = std::abs(corner.x) < Slack && std::abs(corner.y - (1 - Cell)) < Slack;
        return oneCell && (topRow || bottomLeft);
    }
};

TEST_F(ValidationWindow, BinaryExpressionsAndTheirOverridesShowGreen)
{
    struct Case {
        const char* File;
        float Happy, Blink;
    };
    // In the first file happy is binary and blends blink away; in the second blink is binary and happy blends it.
    const Case cases[] = {
        {"vrm1_binary_overrides.vrm", 0, 0},     {"vrm1_binary_overrides.vrm", 0, 1},
        {"vrm1_binary_overrides.vrm", 1, 1},     {"vrm1_binary_overrides.vrm", 0.6F, 1},
        {"vrm1_binary_overrides.vrm", 0.4F, 1},  {"vrm1_binary_overrides.vrm", 0.3F, 0},
        {"vrm1_binary_overridden.vrm", 0, 0.6F}, {"vrm1_binary_overridden.vrm", 0, 0.4F},
        {"vrm1_binary_overridden.vrm", 1, 1},    {"vrm1_binary_overridden.vrm", 0.5F, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.File << " happy " << c.Happy << ", blink " << c.Blink);
        const auto path = testing_support::SamplePath(std::string("avatars/") + c.File);
        if (!path)
            GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
        Avatar avatar = Load(*path);
        std::shared_ptr<Material> window;
        std::vector<Renderer*> renderers;
        avatar.Root().GetComponentsInChildren<Renderer>(renderers, true);
        for (const Renderer* renderer : renderers)
            if (renderer->SharedMaterial() && renderer->SharedMaterial()->Name == "Validation Window")
                window = renderer->SharedMaterial();
        // The material is fetched before the weights are set and read after the frame, so the test
        // relies on the runtime changing this same object in place.
        ASSERT_TRUE(window);
        avatar.Face().SetWeight(ExpressionKey::CreateFromPreset(ExpressionPreset::Happy), c.Happy);
        avatar.Face().SetWeight(ExpressionKey::CreateFromPreset(ExpressionPreset::Blink), c.Blink);
        Step();
        const auto [corner, size] = Shown(*window);
        EXPECT_TRUE(IsGreen(corner, size))
            << "the window shows (" << corner.x << ", " << corner.y << ") sized (" << size.x << ", " << size.y << ")";
        // Each case loads its own avatar, so the old one leaves the world first.
        Destroy(&avatar.Root());
        Step();
    }
}

/// The default avatar, whose ponytail hangs from the head on five joints past a head and a chest collider.
class DefaultAvatarSprings : public AvatarFixture<render_test::RenderFixture> {
protected:
    void SetUp() override
    {
        // The engine must be up before Load can import anything. The joint count and the node
        // names checked here are what the helpers below build on.
        RenderFixture::SetUp();
        _avatar = std::make_unique<Avatar>(Load(DefaultAvatar));
        ASSERT_EQ(_avatar->Springs().JointCount(), 5);
        Tip = _avatar->Node("ponytail5");
        Head = _avatar->Node("head");
        ASSERT_TRUE(Tip && Head);
        RenderSettings::SetAmbientLight(glm::vec4(glm::vec3(0.55F), 1));
        auto& sun = World().Create("Sun").AddComponent<Light>();
        sun.Type = LightType::Directional;
        sun.Intensity = 0.9F;
        sun.Transform().SetRotation(Rotation::LookRotation(glm::normalize(glm::vec3(-0.6F, -0.5F, -0.4F))));
    }

    /// Runs `seconds` of frames, the avatar turned to `yaw(t)` degrees before each.
    template <class Yaw>
    void Run(float seconds, Yaw yaw, const std::function<void()>& perFrame = {})
    {
        // The frame count is cut to a whole number: 2 seconds are 144 frames, 0.2 seconds are 14.
        // _time carries on from one call to the next, so yaw gets the time since the fixture began
        // and not since this call.
        for (int f = 0; f < static_cast<int>(seconds / FrameSeconds); ++f) {
            _time += FrameSeconds;
            // The turn comes before the step, so the springs meet it in the same frame, and
            // perFrame then sees the result.
            _avatar->Root().Transform.SetRotation(Rotation::Yaw(yaw(_time)));
            Step(FrameSeconds);
            if (perFrame)
                perFrame();
        }
    }
    void Hold(float seconds, float yaw = 0)
    {
        Run(seconds, [yaw](float) { return yaw; });
    }

    // Measured in the root's space, so the avatar's own turning does not count as a swing; only
    // the ponytail's lag does.
    glm::vec3 TipInRoot() const { return _avatar->Root().Transform.InverseTransformPoint(Tip->Position()); }

    /// Every ponytail joint's clearance from the head's sphere, less the joint's own radius.
    float LeastClearance() const
    {
        // Takes collider 0 to be the head's and spring 0 to be the ponytail. A joint 0.15 from the
        // centre, with radii 0.1 and 0.02, has 0.03 of clearance; a negative result is the depth
        // inside the sphere.
        const glm::vec3 centre = Head->TransformPoint(_avatar->Vrm().SpringColliders[0].Offset);
        const float radius = _avatar->Vrm().SpringColliders[0].Radius;
        float least = 1e9F;
        const Spring& ponytail = _avatar->Vrm().Springs[0];
        // Starts at the second joint, index 1, whose node is "ponytail2".
        for (std::size_t j = 1; j < ponytail.Joints.size(); ++j) {
            const Transform* joint = _avatar->Node("ponytail" + std::to_string(j + 1));
            least = std::min(least, glm::distance(joint->Position(), centre) - radius - ponytail.Joints[j].HitRadius);
        }
        return least;
    }

    /// The avatar from behind, whichever way it faces.
    ReadbackResult Picture(const std::string& name)
    {
        const glm::quat facing = _avatar->Root().Transform.Rotation();
        // Position and direction are turned with the avatar, so pictures taken at different
        // headings show the same view of it.
        auto& camera = MakeCamera(facing * glm::vec3(0, 1.25F, -2.6F), facing * glm::vec3(0, 0, 1), 26);
        camera.BackgroundColor = {0.93F, 0.9F, 0.86F, 1};
        camera.NearClip = 0.05F;
        // This frame is not added to _time.
        Step();
        auto pixels = Render(camera, name, 360, 360, 4);
        Destroy(&camera.Object());
        return pixels;
    }

    // Found once in SetUp and not owned; both point into the avatar held below.
    Transform* Tip = nullptr;
    Transform* Head = nullptr;

private:
    std::unique_ptr<Avatar> _avatar;
    float _time = 0;
};

TEST_F(DefaultAvatarSprings, PonytailSwingsWhenTheAvatarTurnsAndComesToRest)
{
    // Lets the ponytail settle, so that rest is where it hangs by itself. It also brings _time to
    // about 2, so the sine starts in mid-swing: the first frame jumps to about -41 degrees.
    Hold(2);
    const glm::vec3 rest = TipInRoot();
    float swing = 0;
    float clearance = 1e9F;
    Run(
        1.5F, [](float t) { return 45 * std::sin(2 * glm::pi<float>() * 1.4F * t); },
        [&] {
            // Taken every frame, since the farthest swing and the closest approach may fall
            // anywhere in the run.
            swing = std::max(swing, glm::distance(TipInRoot(), rest));
            clearance = std::min(clearance, LeastClearance());
        });
    EXPECT_GT(swing, 0.05F) << "the tip swings out when the head turns";
    EXPECT_GT(clearance, -0.01F) << "but never into the head";

    // Turns back to 0 degrees and gives the swing time to die down. The next 18 frames must then
    // move the tip by less than 0.0005.
    Hold(5);
    const glm::vec3 settled = TipInRoot();
    Hold(0.25F);
    EXPECT_LT(glm::distance(TipInRoot(), settled), 0.0005F) << "it comes to rest";
    EXPECT_LT(glm::distance(settled, rest), 0.005F) << "where it hung before";
}

TEST_F(DefaultAvatarSprings, PictureShowsThePonytailSwungOut)
{
    // The ramp below subtracts these 2 seconds from the running time. Its 14 frames end at about
    // -58 degrees.
    Hold(2);
    // A quick turn: the ponytail lags behind the head and swings out to the side.
    Run(0.2F, [](float t) { return -60 * std::min((t - 2) / 0.2F, 1.0F); });
    const auto swung = Picture("ponytail-swung");
    // At -60 degrees the heading hardly differs from the first picture, and the camera follows it,
    // so what changes is mainly the ponytail.
    Hold(4, -60);
    const auto still = Picture("ponytail-at-rest");
    int changed = 0;
    // Four values a pixel, of which red and green are compared. A pixel counts once if the two
    // differences add up to more than 60: 40 and 25 do.
    for (std::size_t i = 0; i + 3 < still.Rgba.size(); i += 4)
        changed += std::abs(still.Rgba[i] - swung.Rgba[i]) + std::abs(still.Rgba[i + 1] - swung.Rgba[i + 1]) > 60;
    EXPECT_GT(changed, 500);
}

} // namespace
