/*
 * Checks how a world's JSON manifest turns named scene objects into mirrors, lights, screens and
 * seats. Each test places objects named after an element's type and id under a root, passes the
 * manifest and that root to WorldElementBinder::Bind, and then compares the returned count, the
 * log and the components that appeared. Options travel as JSON text inside a string of the
 * manifest, so the tables of cases mostly vary that text and cover missing, malformed and
 * out-of-range values. The last test goes on to render a screen and reads the picture back to see
 * which way round it is.
 */
#include "engine/Render/RenderFixture.h"

#include "Bootstrap/LayerNames.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Seats/SitMarker.h"
#include "Physics/BoxCollider.h"
#include "Physics/MeshCollider.h"
#include "Render/Light.h"
#include "Rtc/MediaTrack.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Worlds/MirrorBackgroundExcluder.h"
#include "Worlds/PlanarReflections.h"
#include "Worlds/WorldElementBinder.h"

#include <fmt/format.h>

#include <string>

using namespace engine;
using quamel::DesktopScreenSurface;
using quamel::PlanarReflections;
using quamel::WorldElementBinder;
using Resolution = PlanarReflections::ResolutionMulltiplier;

namespace {

/// A manifest of one element, its options given as the JSON text they are stored as.
std::string OneElement(const std::string& type, const std::string& id, const std::string& extra = "")
{
    // The doubled braces are fmt's escape for single ones. The options are escaped because they
    // sit inside a JSON string; id and type go in as they are, so they must not contain quotes or
    // backslashes.
    return fmt::format(R"({{"interactables":[{{"id":"{}","type":"{}","pos":{{"x":0,"y":1,"z":-3}},"extra":"{}"}}]}})",
                       id, type, json::Escape(extra));
}

// Gives each test a root with an empty imported scene below it. Scene is created first and so
// precedes the anchors a test adds, an order the name lookup depends on.
class WorldElementBinderTest : public render_test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        Root = &World().Create("WorldRoot");
        Scene = &World().Create("Scene", &Root->Transform);
    }

    /// The loader's empty anchor for an element, after the imported scene, where a manifest puts it.
    Object& Anchor(const std::string& type, const std::string& id)
    {
        // This name is the whole link between a manifest entry and its object: the binder builds
        // the same text from type and id and searches for it below the root.
        Object& anchor = World().Create("[QUAMEL_" + type + "]_" + id, &Root->Transform);
        // Three units ahead of the origin and turned by 180 degrees, so its forward axis points
        // back at a viewer standing there.
        anchor.Transform.SetPositionAndRotation({0, 1.5F, 3}, Rotation::Yaw(180));
        return anchor;
    }

    Object* Root = nullptr;
    Object* Scene = nullptr;
};

// Of the six entries only the mirror "a" and the light "lamp" are complete and have an object,
// hence the result of 2.
TEST_F(WorldElementBinderTest, ElementsWithoutIdOrTypeOrObjectAreSkippedAndTheRestBound)
{
    Anchor("mirror", "a");
    Anchor("light", "lamp");
    const std::string manifest = R"({"interactables":[{"id":"","type":"mirror"},{"id":"a","type":""},)"
                                 R"({"id":"a","type":"mirror"},{"id":"gone","type":"screen"},)"
                                 R"({"id":"lamp","type":"light"},{"id":"x","type":"door"}]})";
    EXPECT_EQ(WorldElementBinder::Bind(manifest, Root), 2);
    // Only the two entries without an object are logged. Those with an empty id or type are passed
    // over silently, and a successful bind writes nothing under this prefix.
    EXPECT_EQ(CountLogged("[WorldElementBinder]"), 2);
    EXPECT_TRUE(Logged("[WorldElementBinder] no object named '[QUAMEL_screen]_gone' for element id=gone type=screen; "
                       "entry skipped."));
    // A door is never bound to anything, yet its missing object is still reported, so the object
    // is looked up before the type is considered.
    EXPECT_TRUE(Logged("[WorldElementBinder] no object named '[QUAMEL_door]_x' for element id=x type=door"));
}

// The anchor exists, so the zeros come from the unusable input and not from a failed lookup. An
// empty manifest and a null root are accepted too and simply bind nothing.
TEST_F(WorldElementBinderTest, AManifestThatDoesNotParseBindsNothing)
{
    Anchor("mirror", "a");
    EXPECT_EQ(WorldElementBinder::Bind("{\"interactables\": [", Root), 0);
    EXPECT_TRUE(Logged("[WorldElementBinder] manifest parse failed: "));
    EXPECT_EQ(WorldElementBinder::Bind("", Root), 0);
    EXPECT_EQ(WorldElementBinder::Bind(OneElement("mirror", "a"), nullptr), 0);
    EXPECT_EQ(Root->GetComponentInChildren<PlanarReflections>(), nullptr);
}

TEST_F(WorldElementBinderTest, TypesAreComparedExactlyAndUnknownOnesWarned)
{
    struct Case {
        const char* Type;
        int Bound;
        bool Warned;
    };
    // Three outcomes: a type that is bound, a type that is known but left alone without a warning,
    // such as spawn or door, and an unknown type that is warned about. "Mirror" belongs to the
    // last group because of its capital letter.
    const Case cases[] = {{"mirror", 1, false},   {"Mirror", 0, true},    {"screen", 1, false}, {"light", 1, false},
                          {"sit", 1, false},      {"spawn", 0, false},    {"door", 0, false},   {"button", 0, false},
                          {"particle", 0, false}, {"teleport", 0, false}, {"audio", 0, false},  {"fountain", 0, true}};
    for (const Case& c : cases) {
        Anchor(c.Type, "e");
        // The log keeps growing over the loop, so each case compares with the count taken just
        // before its own Bind.
        const int warnings = CountLogged("unknown element type");
        EXPECT_EQ(WorldElementBinder::Bind(OneElement(c.Type, "e"), Root), c.Bound) << c.Type;
        EXPECT_EQ(CountLogged("unknown element type") > warnings, c.Warned) << c.Type;
    }
    EXPECT_TRUE(Logged("[WorldElementBinder] unknown element type 'Mirror' (id=e); ignored. Update "
                       "WorldElementBinder.BindElement to add support."));
}

// Both anchors have the same rotation, so the different yaws can only come from rot_y in the
// manifest.
TEST_F(WorldElementBinderTest, ASeatGetsItsMarkerFacingBackAlongItsManifestYaw)
{
    // Done before binding, since the marker's diamond is expected on the named Seat layer.
    quamel::NameLayers();
    const std::string manifest = R"({"interactables":[{"id":"row1-seat1","type":"sit","rot_y":0},)"
                                 R"({"id":"sofa","type":"sit","rot_y":-90}]})";
    Anchor("sit", "row1-seat1");
    Anchor("sit", "sofa");
    EXPECT_EQ(WorldElementBinder::Bind(manifest, Root), 2);
    const auto* front = Root->Transform.Find("[QUAMEL_sit]_row1-seat1")->Owner().GetComponent<quamel::SitMarker>();
    const auto* sofa = Root->Transform.Find("[QUAMEL_sit]_sofa")->Owner().GetComponent<quamel::SitMarker>();
    ASSERT_TRUE(front && sofa);
    EXPECT_EQ(front->MarkerId, "row1-seat1");
    EXPECT_FLOAT_EQ(front->SeatYaw, 180);
    // Both seats fit 180 - rot_y: 180 - 0 = 180 for the first and 180 - (-90) = 270 here.
    EXPECT_FLOAT_EQ(sofa->SeatYaw, 270);
    ASSERT_NE(front->Diamond(), nullptr);
    EXPECT_EQ(front->Diamond()->Layer(), quamel::LayerNumbers::Seat);
    EXPECT_TRUE(front->IsSelectable());
}

// When an imported scene has a node with the element's name, that node receives the components and
// the loader's anchor of the same name stays empty.
TEST_F(WorldElementBinderTest, ANodeOfTheSceneTakesTheElementBeforeTheAnchor)
{
    Object& group = World().Create("Furniture", &Scene->Transform);
    Object& node = World().Create("[QUAMEL_mirror]_main", &group.Transform);
    // Inactive and two levels below the root, so the search must go deep and must not skip
    // inactive objects.
    node.SetActive(false);
    Object& anchor = Anchor("mirror", "main");
    EXPECT_EQ(WorldElementBinder::FindByNameRecursive(&Root->Transform, "[QUAMEL_mirror]_main"), &node);
    EXPECT_EQ(WorldElementBinder::Bind(OneElement("mirror", "main"), Root), 1);
    EXPECT_NE(node.Transform.Find(WorldElementBinder::MirrorSurfaceName), nullptr);
    EXPECT_TRUE(anchor.Transform.Children().empty());
}

TEST_F(WorldElementBinderTest, AMirrorGetsItsSurfaceResolutionAndLayers)
{
    struct Case {
        std::string Extra;
        glm::vec2 Size;
        Resolution Multiplier;
        std::uint32_t Layers;
    };
    // The default mask leaves out layer 7, and a mask given in the options loses that bit as well:
    // 128 is only bit 7 and becomes 0, while 129 becomes 1.
    constexpr std::uint32_t AllButSeven = ~(1U << 7);
    // texture_size picks a step instead of an exact size: 10 gives Quarter, 300 Third, 700 Half,
    // and 1024 or more Full, which is also the default. Text that is not JSON counts as no options
    // at all, and a negative width falls back to 1.5 without touching the height.
    const Case cases[] = {
        {"", {1.5F, 2.0F}, Resolution::Full, AllButSeven},
        {"not json", {1.5F, 2.0F}, Resolution::Full, AllButSeven},
        {R"({"width":3,"height":2.5,"texture_size":10})", {3, 2.5F}, Resolution::Quarter, AllButSeven},
        {R"({"texture_size":5000,"reflection_mask":128})", {1.5F, 2}, Resolution::Full, 0},
        {R"({"texture_size":700,"reflection_mask":129})", {1.5F, 2}, Resolution::Half, 1},
        {R"({"texture_size":300,"width":-1})", {1.5F, 2}, Resolution::Third, AllButSeven},
        {R"({"texture_size":1024})", {1.5F, 2}, Resolution::Full, AllButSeven},
    };
    // Anchors of earlier cases stay under the root and the lookup takes the first match, so each
    // case needs a name of its own.
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Extra);
        const std::string name = std::to_string(id++);
        Object& anchor = Anchor("mirror", name);
        ASSERT_EQ(WorldElementBinder::Bind(OneElement("mirror", name, c.Extra), Root), 1);
        const Transform* surface = anchor.Transform.Find(WorldElementBinder::MirrorSurfaceName);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->LocalScale(), glm::vec3(c.Size, 1));
        EXPECT_EQ(surface->Owner().Layer(), Layers::AfterPostFX);
        // The surface is a child placed exactly on the anchor, which keeps its own transform; the
        // size goes into the child's scale.
        EXPECT_EQ(surface->LocalPosition(), glm::vec3(0));
        const auto* mirror = surface->Owner().GetComponent<PlanarReflections>();
        ASSERT_NE(mirror, nullptr);
        EXPECT_EQ(mirror->target.Get(), &surface->Owner());
        EXPECT_EQ(mirror->m_normalAxis, PlanarReflections::NormalAxis::Forward);
        EXPECT_EQ(mirror->m_settings.m_ResolutionMultiplier, c.Multiplier);
        EXPECT_EQ(mirror->m_settings.m_ReflectLayers, c.Layers);
        EXPECT_FLOAT_EQ(mirror->m_settings.m_ClipPlaneOffset,
                        quamel::MirrorBackgroundExcluder::MirrorClipPlaneOffsetMeters);
        EXPECT_NE(surface->Owner().GetComponent<quamel::MirrorBackgroundExcluder>(), nullptr);
        EXPECT_NE(surface->Owner().GetComponent<MeshCollider>(), nullptr);
        const auto material = surface->Owner().GetComponent<Renderer>()->SharedMaterial();
        EXPECT_EQ(material->Shader()->Kind, ShaderKind::Mirror);
        // Both sides of the surface are drawn, so it cannot vanish by being seen from behind.
        EXPECT_EQ(material->GetInt("_Cull"), RenderState::CullOff);
    }
}

TEST_F(WorldElementBinderTest, ALightFollowsItsOptionsWithinLimits)
{
    struct Case {
        std::string Extra;
        LightType Type;
        float Intensity;
        float Range;
        float SpotAngle;
        glm::vec4 Colour;
        LightShadows Shadows;
    };
    const glm::vec4 warm{1.0F, 0.94F, 0.86F, 1};
    // A fresh light supplies the values the binder is expected to leave alone, so the table does
    // not repeat the engine's defaults.
    const Light defaults;
    // Numbers are clamped to their limits: intensity 20 becomes 8, range 0.1 becomes 0.5 and 100
    // becomes 40, a spot angle of 200 becomes 170. A spot without an angle gets 60. A directional
    // light ignores its range, a colour with fewer than three parts falls back to the warm
    // default, and an unknown kind becomes a point light. Unlike the element's type, the kind is
    // read without regard to case.
    const Case cases[] = {
        {"", LightType::Point, 2, 8, defaults.SpotAngle, warm, LightShadows::None},
        {R"({"intensity":20,"range":0.1})", LightType::Point, 8, 0.5F, defaults.SpotAngle, warm, LightShadows::None},
        {R"({"kind":"Spot","range":100})", LightType::Spot, 2, 40, 60, warm, LightShadows::None},
        {R"({"kind":"spot","spot_angle_deg":200,"color":[0.2,0.4,0.6],"cast_shadows":true})",
         LightType::Spot,
         2,
         8,
         170,
         {0.2F, 0.4F, 0.6F, 1},
         LightShadows::Soft},
        {R"({"kind":"directional","intensity":1.5,"range":3,"color":[1,0]})", LightType::Directional, 1.5F,
         defaults.Range, defaults.SpotAngle, warm, LightShadows::None},
        {R"({"kind":"torch","mood_linked":true})", LightType::Point, 2, 8, defaults.SpotAngle, warm,
         LightShadows::None},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Extra);
        const std::string name = std::to_string(id++);
        Object& anchor = Anchor("light", name);
        ASSERT_EQ(WorldElementBinder::Bind(OneElement("light", name, c.Extra), Root), 1);
        const auto* light = anchor.GetComponent<Light>();
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->Type, c.Type);
        EXPECT_FLOAT_EQ(light->Intensity, c.Intensity);
        EXPECT_FLOAT_EQ(light->Range, c.Range);
        EXPECT_FLOAT_EQ(light->SpotAngle, c.SpotAngle);
        // The inner cone may not be wider than the outer one, also when the outer angle is a
        // clamped or default value.
        EXPECT_LE(light->InnerSpotAngle, light->SpotAngle);
        EXPECT_EQ(light->Color, c.Colour);
        EXPECT_EQ(light->Shadows, c.Shadows);
        EXPECT_EQ(light->RenderMode, LightRenderMode::NotImportant);
    }
}

TEST_F(WorldElementBinderTest, AScreenIsShownMirroredUnlessItsOptionsSayOtherwise)
{
    struct Case {
        std::string Extra;
        bool Flipped;
        glm::vec2 Size;
    };
    // The screen is flipped unless the option text mentions flip_h. Once it does, in any letter
    // case, only a true value under the exact key flips it, so both "FLIP_H" and the text that is
    // not JSON end unflipped. A size that is too small is replaced by the default and not clamped:
    // width 0.01 gives 4. Width and height fall back separately, as the last case shows with 2 by
    // 2.25.
    const Case cases[] = {
        {"", true, {4, 2.25F}},
        {R"({"flip_h":false,"width":3.2,"height":1.8})", false, {3.2F, 1.8F}},
        {R"({"FLIP_H":true})", false, {4, 2.25F}},
        {R"({"flip_h":true,"width":0.01})", true, {4, 2.25F}},
        {R"(flip_h, but not JSON)", false, {4, 2.25F}},
        {R"({"width":2})", true, {2, 2.25F}},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Extra);
        const std::string name = std::to_string(id++);
        Object& anchor = Anchor("screen", name);
        ASSERT_EQ(WorldElementBinder::Bind(OneElement("screen", name, c.Extra), Root), 1);
        const Transform* quad = anchor.Transform.Find(WorldElementBinder::ScreenSurfaceName);
        ASSERT_NE(quad, nullptr);
        EXPECT_EQ(quad->LocalScale(), glm::vec3(c.Size, 1));
        const auto* surface = quad->Owner().GetComponent<DesktopScreenSurface>();
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->FlipTexture180, c.Flipped);
        EXPECT_EQ(surface->TargetRenderer.Get(), quad->Owner().GetComponent<Renderer>());
        EXPECT_NE(quad->Owner().GetComponent<MeshCollider>(), nullptr);
    }
}

// A modelled screen is used as it is: no child quad is added, and the surface component goes on
// the node itself.
TEST_F(WorldElementBinderTest, AScreenModelledInTheSceneKeepsItsMeshAndGetsAMeshCollider)
{
    Object& screen = Primitives::Create(PrimitiveType::Quad, "[QUAMEL_screen]_tv");
    screen.Transform.SetParent(&Scene->Transform, false);
    // Stands for a collider that came with the model; binding has to replace it, not add a second
    // one beside it.
    screen.AddComponent<BoxCollider>();
    ASSERT_EQ(WorldElementBinder::Bind(OneElement("screen", "tv"), Root), 1);
    const auto* surface = screen.GetComponent<DesktopScreenSurface>();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->FlipTexture180);
    EXPECT_FALSE(surface->TargetRenderer) << "it takes its own object's renderer";
    EXPECT_EQ(screen.Transform.Find(WorldElementBinder::ScreenSurfaceName), nullptr);
    EXPECT_NE(screen.GetComponent<MeshCollider>(), nullptr);
    EXPECT_EQ(screen.GetComponent<BoxCollider>(), nullptr) << "the other collider goes";
}

// The room holds a single screen. Elements are bound in manifest order, so the later one wins and
// the earlier quad is switched off but not destroyed.
TEST_F(WorldElementBinderTest, ASecondScreenTakesTheFirstOnesPlaceInTheRoom)
{
    // Created before Bind so that the screens find a room to register with.
    auto& cast = World().Create("Room").AddComponent<quamel::RoomCast>();
    Object& first = Anchor("screen", "one");
    Object& second = Anchor("screen", "two");
    const std::string manifest = R"({"interactables":[{"id":"one","type":"screen"},{"id":"two","type":"screen"}]})";
    EXPECT_EQ(WorldElementBinder::Bind(manifest, Root), 2);
    const Transform* firstQuad = first.Transform.Find(WorldElementBinder::ScreenSurfaceName);
    const Transform* secondQuad = second.Transform.Find(WorldElementBinder::ScreenSurfaceName);
    EXPECT_EQ(cast.ScreenSurface.Get(), secondQuad->Owner().GetComponent<DesktopScreenSurface>());
    EXPECT_FALSE(firstQuad->Owner().ActiveSelf());
    EXPECT_TRUE(secondQuad->Owner().ActiveSelf());
}

/// Stands in for the host's video: the screen takes its picture as it would the first frame's.
class StillPicture : public MediaTrack {
public:
    StillPicture()
        : MediaTrack(TrackKind::Video, "still")
    {
    }
};

/// An "F" on black: its bar on the left and its arm at the top tell mirrored and upside-down pictures apart.
std::shared_ptr<Texture> LetterF()
{
    // Row 0 is the bottom, so the arm at rows 11 to 13 is at the top. Of the 65 lit texels 46 lie
    // in the left half and 19 in the right, 43 in the upper half and 22 in the lower. Mirroring
    // swaps the first pair and turning upside down the second, which is what the render test
    // counts.
    constexpr int Size = 16;
    auto texture = std::make_shared<Texture>(Size, Size);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const bool bar = x >= 3 && x <= 5 && y >= 2 && y <= 13;
            const bool arm = y >= 11 && y <= 13 && x >= 3 && x <= 12;
            const bool middle = y >= 7 && y <= 8 && x >= 3 && x <= 9;
            texture->SetPixel(x, y, bar || arm || middle ? glm::u8vec4(255) : glm::u8vec4(0, 0, 0, 255));
        }
    return texture;
}

// Checks the flip option by its visible effect: the default must read correctly from the room,
// flip_h false must appear mirrored, and both must stay upright.
TEST_F(WorldElementBinderTest, TheDesktopReadsUprightAndUnmirroredFromTheRoom)
{
    struct Case {
        std::string Extra;
        bool Readable;
    };
    const Case cases[] = {{"", true}, {R"({"flip_h":false})", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Extra);
        Object& anchor = Anchor("screen", "desk");
        ASSERT_EQ(WorldElementBinder::Bind(OneElement("screen", "desk", c.Extra), Root), 1);
        auto* surface =
            anchor.Transform.Find(WorldElementBinder::ScreenSurfaceName)->Owner().GetComponent<DesktopScreenSurface>();
        // Gives the surface a video track that brings no frames, so the letter set below is what
        // gets drawn.
        surface->Bind(std::make_shared<StillPicture>());
        // The first frame would take the loader away.
        surface->Transform().Find(DesktopScreenSurface::LoaderName)->Owner().SetActive(false);
        const auto material = surface->TargetRenderer->SharedMaterial();
        material->SetTexture("_BaseMap", LetterF());
        // White leaves the letter's colours unchanged, which the brightness threshold below relies
        // on.
        material->SetColor("_BaseColor", glm::vec4(1));

        // The user stands in the room, on the side the element faces.
        Camera& camera = MakeCamera({0, 1.5F, 0}, {0, 0, 1}, 40);
        const auto picture = Render(camera, c.Readable ? "screen-default" : "screen-flip-h-false", 96, 96);
        // Where the letter's bar stands: left of the middle when it reads right.
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
        // Only bright pixels count, which are the letter's strokes. Rows of the picture run
        // upwards like those of the texture, so the larger y is the top.
        for (int y = 0; y < picture.Height; ++y)
            for (int x = 0; x < picture.Width; ++x)
                if (Pixel(picture, x, y).r > 128) {
                    (x < picture.Width / 2 ? left : right)++;
                    (y >= picture.Height / 2 ? top : bottom)++;
                }
        // Guards the two comparisons below, which would mean little on an almost black picture.
        EXPECT_GT(left + right, 100) << "the picture is on the screen";
        EXPECT_EQ(left > right, c.Readable) << "the F's bar and arm lie on its left";
        EXPECT_GT(top, bottom) << "its arm is at the top";
        // Both cases use the name "desk". The old anchor has to be gone before the next Bind, or
        // the lookup would meet it first and leave the new one empty.
        Destroy(&anchor);
        Destroy(&camera.Object());
        Step();
    }
}

} // namespace
