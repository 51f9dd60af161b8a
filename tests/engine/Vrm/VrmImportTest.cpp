/*
 * Runs whole avatar imports and checks the object tree that they leave in the world. The sample
 * suite imports the bundled avatar and, where the samples are at hand, the shared ones, then
 * compares the result with the file's own JSON and renders a picture of it. The other tests start
 * from the small avatar or the bundled one and look at missing parts, refused files and imports
 * broken off midway. Those last ones count the world's objects before and after, since an import
 * that fails or is abandoned must take its objects with it.
 */
#include "SmallVrm1.h"

#include "Core/FrameBudget.h"
#include "Gltf/GlbContainer.h"
#include "Render/Texture.h"
#include "Scene/Transform.h"
#include "Vrm/HumanoidAnimator.h"
#include "Vrm/VrmImporter.h"
#include "Vrm/VrmInstance.h"
#include "Vrm/VrmMigration.h"

#include <gmock/gmock.h>

#include <algorithm>

using namespace engine;
using testing::HasSubstr;
using vrm_test::json;

namespace {

namespace fs = std::filesystem;

/// The avatars to import: the shared samples (0.x ones migrated first) and the bundled one.
struct AvatarCase {
    // Names both the test and the picture that it renders.
    const char* Name;
    /// Under the samples' folder, or empty for the bundled avatar.
    const char* Sample;
};

const AvatarCase Avatars[] = {
    {"ReziZizor", ""},
    {"godette", "avatars/vrm0_godette.vrm"},
    {"the_worm", "avatars/vrm0_the_worm.vrm"},
    {"cool_spaguetti", "avatars/vrm0_cool_spaguetti.vrm"},
    {"witch", "avatars/vrm0_witch.vrm"},
    {"binary_overridden", "avatars/vrm1_binary_overridden.vrm"},
    {"binary_overrides", "avatars/vrm1_binary_overrides.vrm"},
    {"debug_robot", "avatars/vrm1_debug_robot.vrm"},
};

class VrmImportFixture : public gltf_test::GltfFixture {
protected:
    // Waits for the import to finish and lets its exception through to the caller. The settings
    // are empty, so the import has no path to take a name from.
    vrm::ImportedVrm ImportAvatar(Bytes bytes) { return Await(vrm::ImportVrm(std::move(bytes), {}), 60); }

    /// The import's error text, or "" when it imported.
    std::string ImportError(Bytes bytes)
    {
        // Just the two expected error types become text; another exception escapes and fails the
        // test, so a refusal has to be a deliberate one.
        try {
            ImportAvatar(std::move(bytes));
            return "";
        } catch (const vrm::VrmError& error) {
            return error.what();
        } catch (const gltf::ImportError& error) {
            return error.what();
        }
    }

    static Bytes BundledAvatar() { return ReadSample(fs::path(QUAMEL_AVATARS_DIR) / "ReziZizor.vrm"); }
};

/// The names the file gives its expressions: presets in the format's order, then the custom ones as listed.
std::vector<std::string> FileExpressionNames(const Bytes& glb)
{
    using Ordered = nlohmann::ordered_json;
    // The ordered type keeps keys as the file lists them. The plain one sorts them by name, which
    // would lose the order of the custom expressions.
    const Ordered file = Ordered::parse(gltf::ReadGlbContainer(glb).Json);
    const Ordered expressions = file["extensions"]["VRMC_vrm"].value("expressions", Ordered::object());
    const Ordered preset = expressions.value("preset", Ordered::object());
    const Ordered custom = expressions.value("custom", Ordered::object());
    std::vector<std::pair<vrm::ExpressionPreset, std::string>> presets;
    for (const auto& [name, value] : preset.items())
        presets.emplace_back(*vrm::ExpressionPresetFromName(name), name);
    // Pairs compare by their first member, the preset, so the file's own order stops mattering:
    // "blink" listed before "happy" still comes after it.
    std::ranges::sort(presets);
    std::vector<std::string> names;
    for (const auto& [kind, name] : presets)
        names.push_back(name);
    for (const auto& [name, value] : custom.items())
        names.push_back(name);
    return names;
}

// Counts the joints straight from the JSON, so that the reader's result is compared with something
// it had no part in. A file without spring bones gives 0.
std::size_t FileJointCount(const Bytes& glb)
{
    const json file = json::parse(gltf::ReadGlbContainer(glb).Json);
    const json springBone = file["extensions"].value("VRMC_springBone", json::object());
    std::size_t joints = 0;
    for (const json& spring : springBone.value("springs", json::array()))
        joints += spring["joints"].size();
    return joints;
}

class VrmSampleImport : public VrmImportFixture, public testing::WithParamInterface<AvatarCase> {
protected:
    static constexpr int PictureWidth = 120;
    static constexpr int PictureHeight = 200;

    // Loads the file for the test's body. A skip here also keeps the body from running, so the
    // bundled avatar is still tested where the samples are not set up.
    void SetUp() override
    {
        VrmImportFixture::SetUp();
        const AvatarCase& avatar = GetParam();
        if (!*avatar.Sample) {
            File = BundledAvatar();
            return;
        }
        const auto path = testing_support::SamplePath(avatar.Sample);
        if (!path)
            GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
        File = ReadSample(*path);
        // The sample's path decides about the migration, not its content, so a 0.x sample has to
        // keep the vrm0_ prefix.
        if (std::string_view(avatar.Sample).starts_with("avatars/vrm0_"))
            File = vrm::MigrateVrm0ToVrm1(File);
    }

    /// A picture of the avatar from the front, as someone facing it sees it.
    ReadbackResult FrontPicture(Object& root)
    {
        std::vector<Renderer*> renderers;
        root.GetComponentsInChildren<Renderer>(renderers, true);
        // Starts from a real renderer's box, because an empty one at the origin would be counted
        // in as well. This needs an avatar with at least one renderer.
        Bounds bounds = renderers.front()->WorldBounds();
        for (Renderer* renderer : renderers)
            bounds.Encapsulate(renderer->WorldBounds());
        constexpr float FieldOfView = 30;
        // Half the height that must fit, either the avatar's own or the one its width calls for in
        // this picture shape. With extents of 0.9 across and 0.8 up, 0.9 * 200 / 120 is 1.5, so
        // outstretched arms decide.
        const float halfHeight = std::max(bounds.Extents.y, bounds.Extents.x * PictureHeight / PictureWidth);
        // For a half height of 1.5 this is 1.5 / tan(15°), about 5.6, and 6.16 with the margin of
        // a tenth. The depth is added because the avatar's front is nearer to the camera than its
        // centre.
        const float distance = halfHeight / std::tan(glm::radians(FieldOfView / 2)) * 1.1F + bounds.Extents.z;
        auto& camera = MakeCamera(bounds.Center + glm::vec3(0, 0, distance), {0, 0, -1}, FieldOfView);
        camera.NearClip = 0.01F;
        camera.FarClip = distance * 4;
        // The sun points down and towards -z, the way the camera looks, so it falls on the side
        // that the picture shows.
        RenderSettings::SetAmbientLight(glm::vec4(glm::vec3(0.6F), 1));
        auto& sun = World().Create("Sun").AddComponent<Light>();
        sun.Type = LightType::Directional;
        sun.Transform().SetRotation(Rotation::LookRotation(glm::normalize(glm::vec3(0.3F, -0.4F, -1))));
        return Render(camera, std::string("vrm_front_") + GetParam().Name, PictureWidth, PictureHeight);
    }

    Bytes File;
};

TEST_P(VrmSampleImport, StandsFacingForwardWithItsDescription)
{
    const vrm::ImportedVrm imported = ImportAvatar(File);
    Object& root = *imported.Root;
    const auto* instance = root.GetComponent<vrm::VrmInstance>();
    const auto* animator = root.GetComponent<vrm::HumanoidAnimator>();
    ASSERT_TRUE(instance && animator && animator->IsHuman());

    // Goes through the whole enum but asks just for the required bones, since an avatar may lack
    // the others.
    for (std::size_t i = 0; i < vrm::HumanBoneCount; ++i)
        if (vrm::IsRequiredHumanBone(static_cast<vrm::HumanBone>(i)))
            EXPECT_TRUE(animator->GetBoneTransform(static_cast<vrm::HumanBone>(i)))
                << vrm::HumanBoneName(static_cast<vrm::HumanBone>(i));
    // Follows the bone's transform without a check, so an optional bone such as the toes must be
    // tested for first.
    auto at = [&](vrm::HumanBone bone) { return animator->GetBoneTransform(bone)->Position(); };
    // Its left at -x with its head up means it faces +z, unless it were mirrored, which its toes would show.
    EXPECT_LT(at(vrm::HumanBone::LeftUpperArm).x, at(vrm::HumanBone::RightUpperArm).x);
    EXPECT_LT(at(vrm::HumanBone::LeftUpperArm).x, 0);
    EXPECT_GT(at(vrm::HumanBone::Head).y, at(vrm::HumanBone::Hips).y);
    if (animator->GetBoneTransform(vrm::HumanBone::LeftToes))
        EXPECT_GT(at(vrm::HumanBone::LeftToes).z, at(vrm::HumanBone::LeftFoot).z);

    std::vector<std::string> keys;
    for (const vrm::ExpressionKey& key : instance->Runtime()->Expressions().Keys())
        keys.push_back(key.Name);
    EXPECT_EQ(keys, FileExpressionNames(File));
    // Every spring of the samples is sound; the runtime swings those with a joint below another.
    std::size_t joints = 0;
    // A spring with a single joint has nothing to swing and adds 0: springs of 3 and 1 joints give
    // 4 in the file and 3 in the runtime.
    std::size_t swinging = 0;
    for (const vrm::Spring& spring : instance->Vrm().Springs) {
        joints += spring.Joints.size();
        swinging += spring.Joints.size() > 1 ? spring.Joints.size() : 0;
    }
    EXPECT_EQ(joints, FileJointCount(File));
    EXPECT_EQ(static_cast<std::size_t>(instance->Runtime()->SpringBones().JointCount()), swinging);
    // Checked both ways: a thumbnail where the file names an image, and none where it does not.
    EXPECT_EQ(instance->Thumbnail() != nullptr, instance->Vrm().Meta.ThumbnailImage >= 0);
    if (instance->Thumbnail())
        EXPECT_GT(instance->Thumbnail()->Width(), 0);
    const std::string metaName = instance->Vrm().Meta.Name;
    EXPECT_EQ(root.Name, metaName.empty() ? "VRM" : metaName);

    const ReadbackResult picture = FrontPicture(root);
    // Counts pixels whose red, green and blue add up to more than 30 of 765; alpha is passed over.
    // Of the 120 * 200 pixels more than 240 must be lit, a low bar that an avatar out of view or
    // drawn black would still miss.
    int lit = 0;
    for (std::size_t i = 0; i < picture.Rgba.size(); i += 4)
        lit += picture.Rgba[i] + picture.Rgba[i + 1] + picture.Rgba[i + 2] > 30 ? 1 : 0;
    EXPECT_GT(lit, PictureWidth * PictureHeight / 100) << "the avatar hardly shows";
}

INSTANTIATE_TEST_SUITE_P(Avatars, VrmSampleImport, testing::ValuesIn(Avatars),
                         [](const testing::TestParamInfo<AvatarCase>& info) { return std::string(info.param.Name); });

// With neither a name in the meta nor a path in the settings, the root falls back to "VRM".
TEST_F(VrmImportFixture, NamesTheRootVrmWhenTheMetaHasNoName)
{
    json gltf = vrm_test::SmallVrm1();
    gltf["extensions"]["VRMC_vrm"]["meta"].erase("name");
    const vrm::ImportedVrm imported = ImportAvatar(vrm_test::GlbOf(gltf));
    EXPECT_EQ(imported.Root->Name, "VRM");
    const auto* instance = imported.Root->GetComponent<vrm::VrmInstance>();
    ASSERT_TRUE(instance->Thumbnail());
    EXPECT_EQ(instance->Thumbnail()->Width(), 4);
    EXPECT_EQ(instance->Thumbnail()->Height(), 2);
}

// A broken thumbnail costs the avatar its picture and a warning, not the import.
TEST_F(VrmImportFixture, GoesWithoutAThumbnailThatCannotBeDecoded)
{
    // The thumbnail's bytes are the triangle's positions, no picture at all.
    json gltf = vrm_test::SmallVrm1();
    gltf["images"][0]["bufferView"] = 0;
    const vrm::ImportedVrm imported = ImportAvatar(vrm_test::GlbOf(gltf));
    EXPECT_FALSE(imported.Root->GetComponent<vrm::VrmInstance>()->Thumbnail());
    EXPECT_TRUE(Logged("the thumbnail could not be decoded"));
}

// The first file lacks a required bone. The second describes its bones properly but shows a scene
// without them, so it is refused for another reason.
TEST_F(VrmImportFixture, RefusedFilesLeaveNothingBehind)
{
    json missingBone = vrm_test::SmallVrm1();
    missingBone["extensions"]["VRMC_vrm"]["humanoid"]["humanBones"].erase("hips");
    json hiddenBone = vrm_test::SmallVrm1();
    // The loose node is shown, but the hips, under which every other bone hangs, are not.
    hiddenBone["scenes"][0]["nodes"] = {vrm_test::LooseNode};
    const std::size_t before = ObjectCount();

    EXPECT_THAT(ImportError(vrm_test::GlbOf(missingBone)), HasSubstr("has no hips bone"));
    EXPECT_THAT(ImportError(vrm_test::GlbOf(hiddenBone)), HasSubstr("not in the scene that the file shows"));
    Step();
    EXPECT_EQ(ObjectCount(), before);
}

/// Holds an import as a loader does, so that destroying it abandons the import wherever it has got to.
class ImportHolder : public Component {
public:
    void Begin(Bytes bytes, FrameBudget& budget)
    {
        vrm::VrmImportSettings settings;
        // Passed by address, so the budget has to outlive the import; the test keeps it on its
        // stack until the end.
        settings.Budget = &budget;
        StartTask(Hold(vrm::ImportVrm(std::move(bytes), std::move(settings))));
    }

private:
    // Takes the import by value, so the coroutine's frame owns it and ends it when the frame is
    // destroyed.
    Task<> Hold(Task<vrm::ImportedVrm> import) { (void)co_await import; }
};

TEST_F(VrmImportFixture, AnAbandonedImportLeavesNoAvatarBehind)
{
    // A budget this small yields at every unit of work, so the import is caught with its objects half made.
    FrameBudget budget(1e-6);
    const std::size_t before = ObjectCount();
    auto& holder = World().Create("Holder").AddComponent<ImportHolder>();
    holder.Begin(BundledAvatar(), budget);
    // The holder is itself one object more than before, so at least ten of those counted belong to
    // the import.
    ASSERT_TRUE(RunUntil([&] { return ObjectCount() > before + 10; }, 30));
    Destroy(&holder.Object());
    Step(1.0 / 72, 3);
    EXPECT_EQ(ObjectCount(), before);
}

// Unlike the test above, the awaiting task lives on and the avatar's root goes away beneath it.
// The import has to notice and end with an error instead of working on destroyed objects.
TEST_F(VrmImportFixture, AnAvatarDestroyedWhileItIsImportedEndsTheImport)
{
    FrameBudget budget(1e-6);
    const std::size_t before = ObjectCount();
    vrm::VrmImportSettings settings;
    settings.Budget = &budget;
    // The root is named after the file while it is built, and the search below finds it as "held".
    settings.Path = "held.vrm";
    std::string error;
    bool done = false;
    // The lambda captures nothing: its closure is gone after this statement, while parameters are
    // kept in the coroutine's frame. The flag is set after the try block, so it is raised whether
    // the import failed or not.
    Spawn([](Task<vrm::ImportedVrm> import, std::string* failure, bool* finished) -> Task<> {
        try {
            (void)co_await import;
        } catch (const std::runtime_error& caught) {
            *failure = caught.what();
        }
        *finished = true;
    }(vrm::ImportVrm(BundledAvatar(), std::move(settings)), &error, &done));
    Object* root = nullptr;
    // Waits until the root has children, so that it is destroyed with the import under way rather
    // than before it has built anything.
    ASSERT_TRUE(RunUntil(
        [&] {
            for (Object* object : World().ActiveObjects())
                if (object->Name == "held" && !object->Transform.Children().empty())
                    root = object;
            return root != nullptr;
        },
        30));
    Destroy(root);
    ASSERT_TRUE(RunUntil([&] { return done; }, 30));
    EXPECT_THAT(error, HasSubstr("destroyed while it was being"));
    EXPECT_EQ(ObjectCount(), before);
}

TEST_F(VrmImportFixture, TruncatedFilesAreRefusedWithoutACrash)
{
    const Bytes whole = BundledAvatar();
    const std::size_t before = ObjectCount();
    // The shares run from an empty file to one that lacks just its last thousandth, so the cut
    // falls in different places of the container.
    for (const double share : {0.0, 0.001, 0.01, 0.05, 0.3, 0.7, 0.999}) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * share));
        EXPECT_FALSE(ImportError(cut).empty()) << "cut at " << share;
    }
    // A whole container around half of the description.
    const gltf::GlbChunks chunks = gltf::ReadGlbContainer(whole);
    const std::string_view text = chunks.Json;
    // The new container states the right lengths for what it holds, so the fault gets past the
    // container's checks and has to be found by the JSON parser.
    EXPECT_THAT(ImportError(testing_support::MakeGlb(text.substr(0, text.size() / 2), chunks.Bin)),
                HasSubstr("the JSON is not valid"));
    Step();
    EXPECT_EQ(ObjectCount(), before);
}

} // namespace
