/*
 * Draws the same room under each preset mood and one custom mood, and judges the pictures by
 * numbers instead of by stored images. A mood is written as a room state packet, received by the
 * session's RoomStateSync, and given three frames before the camera's picture is captured and
 * decoded. Averages over the room and sky regions must set the moods apart, while the crops of the
 * menu panel and the desktop screen must stay the same byte for byte. The regions are fixed pixel
 * boxes, so they hold just for this picture size, camera and placing of the quads.
 */
#include "Core/Files.h"
#include "Core/Json.h"
#include "Home/ProceduralRoom.h"
#include "InRoom/Environment/RoomSettingsApplier.h"
#include "InRoom/Session/Frames.h"
#include "LightRigFixture.h"
#include "Physics/PrimitiveColliders.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Render/MeshRenderer.h"
#include "Render/Texture.h"
#include "Worlds/Lighting/WorldLightingApplier.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace quamel;

namespace {

// Changing the size, the eye's pose or a quad's place moves things in the picture, and the four
// regions below must then be measured again.
constexpr int Width = 320;
constexpr int Height = 180;

/// Where the panel, the screen, the room and the sky beyond the roof fall in the picture, in pixels from its top left.
struct Region {
    // X1 and Y1 are the first column and row outside the region, so the panel's 36 to 80 by 128 to
    // 152 covers 44 x 24 pixels.
    int X0, Y0, X1, Y1;
};
constexpr Region PanelRegion{36, 128, 80, 152};
constexpr Region ScreenRegion{192, 88, 218, 101};
// Starts at x = 88, to the right of the panel's last column 79, so the menu does not count towards
// the room. The screen does lie inside it, and Measure leaves that out.
constexpr Region RoomRegion{88, 70, 320, 180};
constexpr Region SkyRegion{100, 47, 220, 66};

// Averages over one region of one picture, which is what the moods are compared by.
struct Stats {
    float Luminance = 0;
    /// Blue over red: above 1 is cool, below warm.
    float BlueOverRed = 0;
};

class MoodPictureTest : public lighting_testing::LightRigFixture {
protected:
    // The world is complete before the session's components are added, and one frame then runs
    // before a test sends its first packet.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
        BuildCamera();
        BuildWorld();
        BuildPanelAndScreen();
        auto& session = World().Create("Session");
        _sync = &session.AddComponent<RoomStateSync>();
        session.AddComponent<RoomSettingsApplier>();
        Step();
    }

    void BuildCamera()
    {
        engine::Object& eye = World().Create("Eye");
        eye.Tag = engine::Camera::MainTag;
        eye.Transform.SetPosition({0, 1.6F, -3.3F});
        // The view direction is target minus eye: 7.3 m forward and 0.5 m up, so the camera looks
        // about 4 degrees upwards and gets the sky beyond the roof into the picture.
        eye.Transform.SetRotation(engine::Rotation::LookRotation(glm::vec3(0, 2.1F, 4) - glm::vec3(0, 1.6F, -3.3F)));
        eye.AddComponent<engine::Camera>();
    }

    /// The fallback room as a world that brings no lights of its own, under a roof that covers its front half, so
    /// that it counts as indoor and the sky shows beyond the roof's edge.
    void BuildWorld()
    {
        // Both named lights must exist in the procedural room, since the result of Find is used
        // unchecked.
        engine::Object& room = BuildProceduralRoom(World());
        for (const char* own : {"InRoom Sun Light", "Lamp"})
            room.Transform.Find(own)->Owner().SetActive(false);
        engine::Object& roof = engine::PrimitiveColliders::Create(engine::PrimitiveType::Cube, "Roof");
        roof.Transform.SetParent(&room.Transform, false);
        // Centred at z = -1.85 and 4.4 long, the roof reaches from z = -4.05 to 0.35. It covers
        // the eye at z = -3.3 and leaves the far part open.
        roof.Transform.SetLocalPosition({0, 3.05F, -1.85F});
        roof.Transform.SetLocalScale({8.1F, 0.1F, 4.4F});
        roof.GetComponent<engine::MeshRenderer>()->SetMaterial(
            engine::Primitives::LitMaterial({0.7F, 0.68F, 0.64F, 1}));
        // Comes last, so that the room's own lights are already off and the roof already hangs in
        // its tree when the world is looked at. No manifest lighting is given.
        WorldLightingApplier::Apply(std::nullopt, &room);
    }

    // The position is in world space and the quad has no parent; the layer decides whether it is
    // drawn with the menus or with the screen.
    engine::Object& Quad(const char* name, int layer, glm::vec3 position, glm::vec2 size,
                         std::shared_ptr<engine::Material> material)
    {
        engine::Object& quad = engine::Primitives::Create(engine::PrimitiveType::Quad, name);
        quad.Transform.SetPosition(position);
        quad.Transform.SetLocalScale({size, 1});
        quad.SetLayer(layer);
        engine::MeshRenderer::EnsureFlat(quad).SetMaterial(std::move(material));
        return quad;
    }

    /// A menu panel on the UI layer and a desktop picture on the screen's layer, both drawn after grading.
    void BuildPanelAndScreen()
    {
        Quad("Panel", engine::Layers::UI, {-0.95F, 1.22F, -1.8F}, {0.5F, 0.3F},
             engine::Primitives::UnlitMaterial({0.12F, 0.16F, 0.28F, 1}));
        // Stands 1 cm nearer to the eye than the panel (z = -1.81 against -1.8), so the button is
        // in front and the two do not lie in one plane.
        Quad("PanelButton", engine::Layers::UI, {-0.95F, 1.2F, -1.81F}, {0.3F, 0.08F},
             engine::Primitives::UnlitMaterial({0.36F, 0.62F, 0.98F, 1}));

        constexpr int Side = 16;
        // A gradient that differs from column to column and row to row, so a change of grading
        // would show at many different colours.
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                // The last three rows, y = 13 to 15, form a dark bar. Elsewhere red runs from 30
                // to 30 + 15 * 12 = 210 and green from 90 to 162, so the casts to a byte lose
                // nothing.
                const bool bar = y >= Side - 3;
                pixels.insert(pixels.end(), {static_cast<std::uint8_t>(bar ? 40 : 30 + x * 12),
                                             static_cast<std::uint8_t>(bar ? 40 : 90 + y * 6),
                                             static_cast<std::uint8_t>(bar ? 48 : 200), 255});
            }
        auto desktop = std::make_shared<engine::Texture>(Side, Side, true, false);
        desktop->SetPixels(Side, Side, std::move(pixels));
        auto material = engine::Primitives::UnlitMaterial();
        material->SetTexture("_BaseMap", desktop);
        Quad("Screen", engine::Layers::AfterPostFX, {2.1F, 1.9F, 3.94F}, {1.6F, 0.9F}, std::move(material));
    }

    // Takes the path of a host's message, from JSON and packet frame through the session's
    // components, so a setting lost on the way would show in the picture too.
    void Receive(const LightingSettings& lighting)
    {
        RoomState state;
        // The settings are optional and must be filled before the lighting is written into them.
        state.settings = RoomSettings::Default();
        state.settings->lighting = lighting;
        _sync->OnIncoming(PacketFrame::Write(RoomStateSync::KindRoomState, engine::json::Write(state)));
        // Three frames at 72 per second pass before the caller takes its picture.
        Step(1.0 / 72, 3);
    }

    // The picture goes through PNG and back, so the tests measure the very pixels that can also be
    // saved for a look by eye.
    engine::ImagePixels Shoot(const std::string& name)
    {
        const auto png = engine::Image::CaptureCameraPngNow(*engine::Camera::Main(), Width, Height, false);
        // Pictures are written just when the variable names a folder. The result of the write is
        // dropped on purpose, so a full or absent folder does not fail the test.
        if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
            (void)engine::Files::WriteAtomic(std::filesystem::path(folder) / ("mood-" + name + ".png"),
                                             std::string(png.begin(), png.end()));
        return engine::Image::Decode(png);
    }

    /// Decoded rows run from the bottom up.
    static std::size_t At(const engine::ImagePixels& picture, int x, int y)
    {
        // Turns a place counted from the top left into a byte offset at four bytes per pixel. In a
        // 320 x 180 picture the top left pixel is at 179 * 320 * 4 = 229120 and the bottom left
        // one at 0.
        return (static_cast<std::size_t>(picture.Height - 1 - y) * picture.Width + x) * 4;
    }

    static glm::vec3 Pixel(const engine::ImagePixels& picture, int x, int y)
    {
        const std::size_t at = At(picture, x, y);
        return glm::vec3(picture.Rgba[at], picture.Rgba[at + 1], picture.Rgba[at + 2]) / 255.0F;
    }

    // The region must hold at least one pixel outside the screen's margin, because the sum is
    // divided by the count.
    static Stats Measure(const engine::ImagePixels& picture, Region region)
    {
        glm::vec3 sum(0);
        int count = 0;
        for (int y = region.Y0; y < region.Y1; ++y)
            for (int x = region.X0; x < region.X1; ++x) {
                // Leaves out the desktop picture with 4 pixels around it, x = 188 to 221 and y =
                // 84 to 104. It is the same in each mood and would pull the room's averages
                // together. The sky region ends at y = 66 and loses nothing.
                if (x >= ScreenRegion.X0 - 4 && x < ScreenRegion.X1 + 4 && y >= ScreenRegion.Y0 - 4
                    && y < ScreenRegion.Y1 + 4)
                    continue;
                sum += Pixel(picture, x, y);
                ++count;
            }
        const glm::vec3 mean = sum / static_cast<float>(count);
        // The weights are the Rec. 709 ones and add up to 1, so an even grey of 0.5 gives 0.5. The
        // 0.01 on both sides keeps the ratio finite where red is 0 and calms it in the dark: black
        // gives 1, and blue 0.05 over red 0.02 gives 2 instead of 2.5.
        return {0.2126F * mean.r + 0.7152F * mean.g + 0.0722F * mean.b, (mean.b + 0.01F) / (mean.r + 0.01F)};
    }

    // Keeps red, green and blue and drops alpha, row by row from the top, so two crops of one
    // region can be compared as plain byte lists.
    static std::vector<std::uint8_t> Crop(const engine::ImagePixels& picture, Region region)
    {
        std::vector<std::uint8_t> out;
        for (int y = region.Y0; y < region.Y1; ++y)
            for (int x = region.X0; x < region.X1; ++x) {
                const std::size_t at = At(picture, x, y);
                out.insert(out.end(), picture.Rgba.begin() + static_cast<long>(at),
                           picture.Rgba.begin() + static_cast<long>(at) + 3);
            }
        return out;
    }

    engine::Ref<RoomStateSync> _sync;
};

TEST_F(MoodPictureTest, EachMoodLightsTheRoomItsOwnWayAndLeavesMenusAndTheScreenAlone)
{
    std::map<std::string, Stats> room;
    std::map<std::string, Stats> sky;
    std::vector<std::uint8_t> panel;
    std::vector<std::uint8_t> screen;

    std::vector<std::pair<std::string, LightingSettings>> moods;
    // Custom is not among the presets, so it is added by hand below with values of its own.
    for (std::string_view mood : MoodPresets::All)
        moods.emplace_back(mood, Mood(std::string(mood)));
    LightingSettings custom = RoomSettings::Default().lighting;
    custom.mood = "custom";
    custom.directional_intensity = 1.2F;
    custom.directional_color = {0.75F, 0.85F, 1.0F};
    custom.ambient_color = {0.30F, 0.45F, 0.35F};
    custom.ambient_intensity = 0.9F;
    moods.emplace_back("custom", custom);

    for (const auto& [name, lighting] : moods) {
        Receive(lighting);
        const engine::ImagePixels picture = Shoot(name);
        room[name] = Measure(picture, RoomRegion);
        sky[name] = Measure(picture, SkyRegion);
        // The first mood's crops become the reference, so its own comparison passes by itself and
        // the later moods carry the check.
        if (panel.empty()) {
            panel = Crop(picture, PanelRegion);
            screen = Crop(picture, ScreenRegion);
        }
        EXPECT_EQ(Crop(picture, PanelRegion), panel) << name << ": the menu is drawn ungraded";
        EXPECT_EQ(Crop(picture, ScreenRegion), screen) << name << ": the desktop picture is drawn ungraded";
    }

    // Comparing names with a < b takes each pair once and skips a mood against itself. A clear
    // difference in either brightness or tint is enough.
    for (const auto& [a, first] : room)
        for (const auto& [b, second] : room)
            if (a < b)
                EXPECT_TRUE(std::abs(first.Luminance - second.Luminance) > 0.01F
                            || std::abs(first.BlueOverRed - second.BlueOverRed) > 0.03F)
                    << a << " and " << b << " look alike";

    // The names must match those drawn above, because operator[] makes a zeroed Stats for a name
    // it does not know, and a luminance of 0 would pass as dark.
    EXPECT_GT(room["daylight"].Luminance, 0.4F) << "daylight is bright";
    EXPECT_GT(room["daylight"].Luminance, room["indoor"].Luminance);
    EXPECT_GT(room["indoor"].Luminance, room["sunset"].Luminance);
    EXPECT_LT(room["cinema"].Luminance, 0.15F) << "cinema is dark";
    EXPECT_LT(room["night"].Luminance, 0.2F) << "night is dark";
    EXPECT_GT(room["night"].BlueOverRed, 1.0F) << "night is blue";
    EXPECT_LT(room["sunset"].BlueOverRed, room["night"].BlueOverRed) << "sunset is warmer than night";
    EXPECT_LT(sky["sunset"].BlueOverRed, sky["night"].BlueOverRed) << "a sunset sky glows warm";
}

} // namespace
