/*
 * Checks planar mirrors, from their pixel arithmetic up to whole rendered frames, and then the
 * helper that looks for things standing behind a mirror. The arithmetic tests call static
 * functions and need no scene. The others build cameras and mirrors in the fixture's world, run
 * frames with Step or draw single eyes directly, and read the outcome from property blocks, render
 * settings, the log and a static event raised for each reflection render. The reflection camera,
 * that event and the render settings are shared between mirrors, so several tests look at them
 * both during a render and after it.
 */
#include "engine/Render/RenderFixture.h"

#include "Physics/PrimitiveColliders.h"
#include "Render/RenderTexture.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Worlds/MirrorBackgroundExcluder.h"
#include "Worlds/PlanarReflections.h"
#include "Worlds/WorldShaders.h"

#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <limits>
#include <stdexcept>

using namespace engine;
using quamel::MirrorBackgroundExcluder;
using quamel::PlanarReflections;
using Resolution = PlanarReflections::ResolutionMulltiplier;

namespace {

TEST(PlanarReflectionsSize, FollowsTheCameraByTheResolutionAndNeverFallsBelow64)
{
    struct Case {
        glm::ivec2 Pixels;
        float RenderScale;
        Resolution Multiplier;
        glm::ivec2 Expected;
    };
    // Products are cut down to whole pixels and Third means 0.33, not 1/3: 2048 * 0.33 = 675.84
    // gives 675, where a true third would give 682. A quarter of 200 is 50, which the minimum
    // lifts to 64. A multiplier outside the enum, here 7, counts as Half, and an infinite render
    // scale ends at the minimum instead of overflowing.
    const Case cases[] = {
        {{2048, 2048}, 1, Resolution::Third, {675, 675}},
        {{200, 200}, 1, Resolution::Quarter, {64, 64}},
        {{1832, 1920}, 1, Resolution::Full, {1832, 1920}},
        {{1832, 1920}, 1, Resolution::Half, {916, 960}},
        {{1000, 1000}, 1, static_cast<Resolution>(7), {500, 500}},
        {{1000, 1000}, std::numeric_limits<float>::infinity(), Resolution::Full, {64, 64}},
        {{0, 0}, 1, Resolution::Full, {64, 64}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanarReflections::ReflectionTextureSize(c.Pixels, c.RenderScale, c.Multiplier), c.Expected)
            << c.Pixels.x << "x" << c.Pixels.y << " at " << static_cast<int>(c.Multiplier);
}

TEST(PlanarReflectionsCoverage, DrawsOnlyThePixelsTheMirrorCoversWithAMarginForTheFilter)
{
    // A 90 degree view of 200x100 pixels from the origin along +z; at z = 2 it spans x and y from -2 to 2.
    const glm::mat4 viewProjection = glm::perspectiveLH_NO(glm::radians(90.0F), 2.0F, 0.1F, 100.0F);
    // Twice as wide as high, matching the aspect of 2.0 in the projection.
    const glm::ivec2 picture{200, 100};
    struct Case {
        const char* What;
        Bounds Box;
        glm::ivec4 Expected;
    };
    // Boxes are centre and extents, results are x, y, width and height. For the middle mirror the
    // near face at z = 1.99 decides: x = 1 lands at 100 + 100 / (1.99 * 2) = 125.1 and x = -1 at
    // 74.9. Rounded outwards that is 74 to 126, and two pixels of margin on each side make 72 to
    // 128, so 56 wide. Across the left edge the start is clamped to 0. A box around the eye has no
    // usable projection, so the whole picture is taken.
    const Case cases[] = {
        {"a mirror in the middle", {{0, 0, 2}, {1, 1, 0.01F}}, {72, 22, 56, 56}},
        {"a mirror across the left edge", {{-4, 0, 2}, {3, 1, 0.01F}}, {0, 22, 78, 56}},
        {"a mirror out of sight", {{0, 9, 2}, {1, 1, 0.01F}}, {0, 0, 0, 0}},
        {"a mirror reaching behind the eye", {{0, 0, 0}, {1, 1, 1}}, {0, 0, 200, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanarReflections::CoveredPixels(c.Box, viewProjection, picture), c.Expected) << c.What;
}

/// A renderer that fails when drawn, as a broken mesh would.
class FailingRenderer : public Renderer {
public:
    // Runs just before the throw, so a test can look at the state in the middle of a render. May
    // be left empty.
    std::function<void()> OnDraw;
    // A box of half a unit to each side of the object, so the renderer has a real extent at its
    // position.
    Bounds WorldBounds() const override { return {Transform().Position(), glm::vec3(0.5F)}; }
    // Never returns a mesh: each call ends in the exception, whether or not OnDraw is set.
    Mesh* DrawMesh() override
    {
        if (OnDraw)
            OnDraw();
        throw std::runtime_error("broken mesh");
    }
};

// Supplies the viewer, mirrors and render counter that the tests below combine; a test places its
// mirrors in front of the viewer by choosing z.
class PlanarReflectionsTest : public render_test::RenderFixture {
protected:
    /// A wall mirror at z = `z` facing the camera, which stands at the origin looking along +z.
    PlanarReflections& MakeMirror(float z, float x = 0)
    {
        // Comes before Shader::Find below, which asks for the mirror shader by its name.
        quamel::WorldShaders::Register();
        Object& surface = Primitives::Create(PrimitiveType::Quad, "Surface");
        surface.Transform.SetPosition({x, 0, z});
        surface.Transform.SetLocalScale(glm::vec3(3));
        surface.SetLayer(Layers::AfterPostFX);
        surface.GetComponent<MeshRenderer>()->SetMaterial(
            std::make_shared<Material>(Shader::Find(quamel::WorldShaders::MirrorSurface)));
        auto& mirror = surface.AddComponent<PlanarReflections>();
        mirror.target = &surface;
        // The quad keeps its identity rotation, so its back axis is -z and points at the viewer in
        // the origin.
        mirror.m_normalAxis = PlanarReflections::NormalAxis::Back;
        // At Full the reflection has the viewer's own size, as long as that is at least 64, so
        // tests can compare widths directly.
        mirror.m_settings.m_ResolutionMultiplier = Resolution::Full;
        return mirror;
    }

    // A mono camera drawing into an offscreen square. The default of 64 equals the smallest
    // reflection texture.
    Camera& Viewer(int size = 64)
    {
        Camera& camera = MakeCamera({0, 0, 0});
        camera.TargetTexture = Target(size);
        return camera;
    }

    static std::shared_ptr<RenderTexture> Target(int size)
    {
        RenderTextureDesc desc;
        desc.Width = desc.Height = size;
        return std::make_shared<RenderTexture>(desc);
    }

    // Looks in the property block of the mirror's target renderer, which is where the mirror hands
    // over its textures. The result is null when the property was not set, so check it before
    // dereferencing.
    static const std::shared_ptr<TextureBase>* Given(const PlanarReflections& mirror, const char* property)
    {
        return mirror.target->GetComponent<Renderer>()->PropertyBlock().FindTexture(ShaderProperty::Id(property));
    }

    // Runs exactly one frame and counts the event. The handler captures a local by reference, so
    // it must be unsubscribed before returning or a later frame would write to a dead variable.
    int CountReflectionRenders()
    {
        int renders = 0;
        const auto counting = PlanarReflections::BeginPlanarReflections().Subscribe([&renders](Camera&) { ++renders; });
        Step();
        PlanarReflections::BeginPlanarReflections().Unsubscribe(counting);
        return renders;
    }
};

// A quarter of the 200 pixel viewer would be 50, so the width of 64 and the logged rt size also
// show the minimum at work in a real render.
TEST_F(PlanarReflectionsTest, AMonoCameraRendersOnceAndGivesBothEyesTheSameTexture)
{
    Viewer(200);
    auto& mirror = MakeMirror(2);
    mirror.m_settings.m_ResolutionMultiplier = Resolution::Quarter;
    EXPECT_EQ(CountReflectionRenders(), 1);
    ASSERT_NE(Given(mirror, PlanarReflections::LeftTextureProperty), nullptr);
    EXPECT_EQ(*Given(mirror, PlanarReflections::LeftTextureProperty),
              *Given(mirror, PlanarReflections::RightTextureProperty));
    EXPECT_EQ(mirror.LeftTexture()->Width(), 64);
    EXPECT_EQ(RenderSettings::GetGlobalTexture(PlanarReflections::GlobalTextureProperty), mirror.LeftTexture());
    EXPECT_TRUE(Logged("[PlanarReflections] first frame \u2014 stereo=False main=((0.00, 0.00, 0.00)) "
                       "target=(Surface) normalAxis=Back rt=(64x64)"));
}

// Draws the two eyes by hand, as a headset would, instead of running a frame. The first draw has
// to prepare the reflections of both eyes, and the second must reuse them.
TEST_F(PlanarReflectionsTest, AStereoCameraRendersEachEyeIntoItsOwnTexture)
{
    Camera& camera = MakeCamera();
    auto& mirror = MakeMirror(2);
    // The eyes share one orientation and frustum and differ only by 0.06 in x, so separate
    // textures can only come from treating them as separate eyes.
    const EyeView left{{-0.03F, 0, 0}, {1, 0, 0, 0}, -0.5F, 0.5F, 0.5F, -0.5F};
    const EyeView right{{0.03F, 0, 0}, {1, 0, 0, 0}, -0.5F, 0.5F, 0.5F, -0.5F};
    camera.SetStereoEyes(left, right);
    auto eyeTexture = Target(96);
    int renders = 0;
    PlanarReflections::BeginPlanarReflections().Subscribe([&renders](Camera&) { ++renders; });
    const RenderTarget target{RenderTarget::Kind::ExternalTexture, eyeTexture->GlName(), -1, 96, 96};
    Graphics::DrawCamera(camera, target, &left);
    Graphics::DrawCamera(camera, target, &right);
    EXPECT_EQ(renders, 2) << "both eyes before the first is drawn, none again for the second";
    EXPECT_EQ(*Given(mirror, PlanarReflections::LeftTextureProperty), mirror.LeftTexture());
    EXPECT_EQ(*Given(mirror, PlanarReflections::RightTextureProperty), mirror.RightTexture());
    EXPECT_NE(mirror.LeftTexture(), mirror.RightTexture());
    EXPECT_EQ(mirror.LeftTexture()->Width(), 96);
}

// The reflection camera belongs to all mirrors together, yet disabling any one of them removes it.
// The remaining mirror has to notice this at its next render and make a new one.
TEST_F(PlanarReflectionsTest, TwoMirrorsShareTheCameraAndDisablingOneMakesTheOtherRecreateIt)
{
    Viewer();
    auto& first = MakeMirror(2, -1);
    auto& second = MakeMirror(2, 1);
    EXPECT_EQ(CountReflectionRenders(), 2);
    Camera* shared = PlanarReflections::ReflectionCamera();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Object().Name, "Planar Reflections");
    EXPECT_FALSE(shared->Enabled()) << "it draws only when asked";

    first.SetEnabled(false);
    EXPECT_EQ(PlanarReflections::ReflectionCamera(), nullptr);
    EXPECT_EQ(first.LeftTexture(), nullptr) << "a disabled mirror lets its textures go";
    EXPECT_EQ(CountReflectionRenders(), 1);
    ASSERT_NE(PlanarReflections::ReflectionCamera(), nullptr);
    EXPECT_NE(second.LeftTexture(), nullptr);
    // The two are the viewer and the recreated camera; a third would mean the old one was left in
    // the world.
    EXPECT_EQ(World().FindAll<Camera>(true).size(), 2U) << "the old reflection camera is gone";
}

// The exception is thrown in the middle of the reflection, when renderers are hidden, culling is
// inverted and the keyword may be set. All of it has to be undone on the way out, and the frame
// itself must survive with only a log entry.
TEST_F(PlanarReflectionsTest, AFailingRenderLeavesEveryRendererAndSettingAsItWas)
{
    // The viewer's mask leaves this layer out, so the broken object is met only by the reflection
    // and the throw cannot come from the main picture.
    constexpr int ReflectedOnly = 4;
    Viewer().CullingMask = Layers::Everything & ~Layers::Bit(ReflectedOnly);
    auto& mirror = MakeMirror(2);
    Object& broken = World().Create("Broken");
    // Between the viewer and the mirror at z = 2, so it lies on the reflected side.
    broken.Transform.SetPosition({0, 0, 1});
    broken.SetLayer(ReflectedOnly);
    auto& failing = broken.AddComponent<FailingRenderer>();
    failing.SetMaterial(Primitives::UnlitMaterial());
    auto* listed = Primitives::Create(PrimitiveType::Cube, "Listed").GetComponent<MeshRenderer>();
    auto* off = Primitives::Create(PrimitiveType::Cube, "AlreadyOff").GetComponent<MeshRenderer>();
    off->SetEnabled(false);
    // Covers the awkward entries: a null is skipped, a renderer that was off must stay off, and a
    // duplicate must not be recorded as off because its first entry has already hidden it.
    mirror.hideDuringReflection = {listed, nullptr, off, listed};
    bool hiddenWhileDrawing = false;
    // Samples the state at the moment of failure; afterwards everything is restored and the hiding
    // could no longer be seen.
    failing.OnDraw = [&] {
        hiddenWhileDrawing = !listed->Enabled() && !mirror.target->GetComponent<Renderer>()->Enabled();
        // A reflection reverses the winding of triangles, so culling has to be inverted while it
        // is drawn.
        EXPECT_TRUE(Graphics::InvertCulling());
    };

    Step();
    EXPECT_TRUE(hiddenWhileDrawing);
    EXPECT_TRUE(Logged("broken mesh"));
    EXPECT_TRUE(mirror.target->GetComponent<Renderer>()->Enabled());
    EXPECT_TRUE(listed->Enabled()) << "listed twice, it still ends as it began";
    EXPECT_FALSE(off->Enabled());
    EXPECT_FALSE(Graphics::InvertCulling());
    EXPECT_FALSE(RenderSettings::IsKeywordEnabled(PlanarReflections::ReflectionKeyword));

    // With the cause gone the mirror must render again. A busy flag left set by the exception
    // would make the count below 0.
    Destroy(&broken);
    Step();
    EXPECT_EQ(CountReflectionRenders(), 1) << "the mirror is not left thinking it is still rendering";
}

TEST_F(PlanarReflectionsTest, TheRenderSettingsAreRestoredAfterEachReflection)
{
    Viewer();
    MakeMirror(2);
    RenderSettings::SetFog(true);
    RenderSettings::SetLodBias(2);
    RenderSettings::SetMaximumLodLevel(0);
    // These start at values the checks reject, so the test also fails if the event is never
    // raised.
    bool fogDuring = true;
    float biasDuring = 0;
    bool invertedDuring = false;
    PlanarReflections::BeginPlanarReflections().Subscribe([&](Camera&) {
        fogDuring = RenderSettings::Fog();
        biasDuring = RenderSettings::LodBias();
        invertedDuring = Graphics::InvertCulling();
    });
    Step();
    EXPECT_FALSE(fogDuring);
    // The bias of 2 set above is replaced by 1 for the reflection and comes back afterwards.
    EXPECT_FLOAT_EQ(biasDuring, 1);
    EXPECT_TRUE(invertedDuring);
    EXPECT_TRUE(RenderSettings::Fog());
    EXPECT_FLOAT_EQ(RenderSettings::LodBias(), 2);
    EXPECT_EQ(RenderSettings::MaximumLodLevel(), 0);
}

// Reuses the mirror fixture under a suite name of its own.
class MirrorBackgroundExcluderTest : public PlanarReflectionsTest {};

TEST_F(MirrorBackgroundExcluderTest, HidesASmallThingBehindTheMirrorButNotTheFloor)
{
    // A mirror leaning back a little, so that the look behind it goes down to the floor.
    Object& mirrorObject = PrimitiveColliders::Create(PrimitiveType::Quad, "WallMirror");
    // Straight back from the centre the line falls 0.3 for each unit of z. At the box, 0.65
    // behind, it is at y = 0.805, well inside the box's 0.7 to 1.0. It meets y = 0 at z = 5.33,
    // about 3.5 m away and within the 10 m searched.
    mirrorObject.Transform.SetPositionAndRotation({0, 1, 2}, Rotation::LookRotation({0, 0.3F, -1}));
    auto& mirror = mirrorObject.AddComponent<PlanarReflections>();
    mirror.target = &mirrorObject;
    PrimitiveColliders::Create(PrimitiveType::Plane, "Floor").Transform.SetLocalScale({2, 1, 2});
    Object& box = PrimitiveColliders::Create(PrimitiveType::Cube, "Box");
    box.Transform.SetPosition({0, 0.85F, 2.65F});
    box.Transform.SetLocalScale(glm::vec3(0.3F));
    auto& excluder = mirrorObject.AddComponent<MirrorBackgroundExcluder>();
    excluder.Configure(&mirror, 0x80);
    // Configure sets the offset at once, before any frame has run.
    EXPECT_FLOAT_EQ(mirror.m_settings.m_ClipPlaneOffset, 0.1F);

    Step();
    EXPECT_TRUE(mirror.hideDuringReflection.empty()) << "it looks one frame after it starts";
    Step(1.0 / 72, 2);
    ASSERT_EQ(mirror.hideDuringReflection.size(), 1U);
    EXPECT_EQ(mirror.hideDuringReflection[0].Get(), box.GetComponent<Renderer>());
    EXPECT_TRUE(Logged("[MirrorBackgroundExcluder] WallMirror: hiding renderer 'Box' (layer=Default) at distance "));
    // The floor is also behind the mirror but reaches into the room, so hiding it would take it
    // out of the reflection too. The clip plane has to cut off its far part instead.
    EXPECT_TRUE(Logged("[MirrorBackgroundExcluder] WallMirror: NOT hiding world-spanning 'Floor' (reaches "));
    EXPECT_TRUE(Logged("m into room); relying on oblique clip."));
}

TEST_F(MirrorBackgroundExcluderTest, SaysSoWhenNothingStandsBehindAndLooksOnlyOnce)
{
    Object& mirrorObject = PrimitiveColliders::Create(PrimitiveType::Quad, "LoneMirror");
    auto& mirror = mirrorObject.AddComponent<PlanarReflections>();
    mirror.target = &mirrorObject;
    mirrorObject.AddComponent<MirrorBackgroundExcluder>().Configure(&mirror, 0);
    Step(1.0 / 72, 3);
    EXPECT_TRUE(Logged("[MirrorBackgroundExcluder] LoneMirror: no renderable geometry within 10m behind the mirror; "
                       "no extra hides registered."));
    // Added after the search has run. The list stays empty because later frames do not search
    // again.
    PrimitiveColliders::Create(PrimitiveType::Cube, "Late").Transform.SetPosition({0, 0, 0.5F});
    Step(1.0 / 72, 3);
    EXPECT_TRUE(mirror.hideDuringReflection.empty());
}

} // namespace
