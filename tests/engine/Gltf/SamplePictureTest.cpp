#include "GltfFixture.h"

#include "Render/Color.h"
#include "Render/Light.h"
#include "Render/RenderSettings.h"
#include "Render/SkinnedMeshRenderer.h"

using namespace engine;
using gltf_test::GltfFixture;

namespace {

/// Stands in for the surroundings that light the reference pictures, metal included (sRGB grey, about half in linear
/// terms).
constexpr float AmbientLight = 0.7F;

/// How a sample is looked at: from which side of its middle, in the file's own axes, how big, under how much of the
/// neutral light from behind the camera and the ambient, and whether the sample's own lamps are imported.
struct Framing {
    glm::vec3 From{0, 0, 1};
    int Width = 160;
    int Height = 120;
    float Sun = 0.7F;
    /// The sRGB grey of the ambient light.
    float Ambient = AmbientLight;
    bool Lights = false;
};

/// A spot of the picture, in shares of its width and height from the top left corner as the saved picture reads,
/// and the sRGB colour its pixels should have on average: 3 high and `Reach` to either side, so that a wide spot
/// averages a pattern.
struct Probe {
    const char* What;
    glm::vec2 At;
    glm::vec3 Srgb;
    float Tolerance = 40;
    int Reach = 1;
};

/// Two spots that should look alike.
struct Pair {
    const char* What;
    glm::vec2 First;
    glm::vec2 Second;
    float Tolerance = 25;
};

/// A see-through spot: what is behind it (as seen beside it) covered by `Share` of what an opaque copy shows.
struct Blend {
    const char* What;
    glm::vec2 At;
    glm::vec2 Behind;
    glm::vec2 Opaque;
    float Share;
    float Tolerance = 30;
    int Reach = 8;
};

struct SampleCase {
    const char* Name;
    const char* File;
    Framing View;
    std::vector<Probe> Probes;
    std::vector<Pair> Pairs = {};
    std::vector<Blend> Blends = {};
};

/// Imports a sample and frames it as its reference picture is taken, under a light from behind the camera.
class GltfSamplePicture : public GltfFixture {
protected:
    struct Shot {
        ReadbackResult Pixels;
        gltf::ImportedInstance Instance;
    };

    std::optional<Shot> Take(const char* sample, const std::string& pictureName, const Framing& view,
                             gltf::Handedness conversion = gltf::Handedness::NegateZ)
    {
        const auto path = testing_support::SamplePath(sample);
        if (!path)
            return std::nullopt;
        gltf::ImportSettings settings;
        settings.ImportLights = view.Lights;
        settings.Conversion = conversion;
        Shot shot{{}, Import(ReadSample(*path), settings)};
        shot.Instance.ShowMeshes();
        // The file's axes, as the import turned them.
        const glm::vec3 mirror = conversion == gltf::Handedness::NegateZ ? glm::vec3(1, 1, -1) : glm::vec3(-1, 1, 1);
        auto& camera = Frame(FramedBounds(*shot.Instance.Root), glm::normalize(view.From * mirror), view);
        RenderSettings::SetAmbientLight(glm::vec4(glm::vec3(view.Ambient), 1));
        if (view.Sun > 0) {
            auto& sun = World().Create("Sun").AddComponent<Light>();
            sun.Type = LightType::Directional;
            sun.Intensity = view.Sun;
            const glm::vec3 forward = camera.Transform().Forward();
            sun.Transform().SetRotation(Rotation::LookRotation(glm::normalize(forward + glm::vec3(0.3F, -0.4F, 0))));
        }
        shot.Pixels = Render(camera, pictureName, view.Width, view.Height);
        return shot;
    }

    /// A camera that fits the bounds' box, seen from `from` (engine space), into the picture.
    Camera& Frame(const Bounds& bounds, glm::vec3 from, const Framing& view)
    {
        constexpr float FieldOfView = 30;
        const glm::quat rotation = Rotation::LookRotation(-from);
        const glm::vec3 right = rotation * glm::vec3(1, 0, 0);
        const glm::vec3 up = rotation * glm::vec3(0, 1, 0);
        glm::vec3 half(0);
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 sign((corner & 1) ? 1 : -1, (corner & 2) ? 1 : -1, (corner & 4) ? 1 : -1);
            const glm::vec3 offset = bounds.Extents * sign;
            half = glm::max(half,
                            glm::abs(glm::vec3(glm::dot(offset, right), glm::dot(offset, up), glm::dot(offset, from))));
        }
        const float tanHalf = std::tan(glm::radians(FieldOfView) / 2);
        const float aspect = float(view.Width) / float(view.Height);
        const float distance = std::max({half.x / (tanHalf * aspect), half.y / tanHalf, 0.01F}) + half.z;
        auto& camera = MakeCamera(bounds.Center + from * distance, -from, FieldOfView);
        camera.FarClip = distance * 4;
        camera.NearClip = 0.01F;
        return camera;
    }

    /// The mean colour of a rectangle given in shares of the picture, from its bottom-left corner.
    static glm::vec3 Mean(const ReadbackResult& pixels, float x0, float y0, float x1, float y1)
    {
        glm::dvec3 sum(0);
        int count = 0;
        for (int y = int(y0 * pixels.Height); y < int(y1 * pixels.Height); ++y)
            for (int x = int(x0 * pixels.Width); x < int(x1 * pixels.Width); ++x) {
                sum += glm::dvec3(glm::vec3(Pixel(pixels, x, y)));
                ++count;
            }
        return glm::vec3(sum / double(std::max(count, 1)));
    }

    /// The mean of the pixels around a spot given from the top left corner: 3 high, `reach` to either side.
    static glm::vec3 At(const ReadbackResult& pixels, glm::vec2 share, int reach = 1)
    {
        const int cx = std::clamp(int(share.x * pixels.Width), reach, pixels.Width - 1 - reach);
        const int cy = std::clamp(int((1 - share.y) * pixels.Height), 1, pixels.Height - 2);
        glm::vec3 sum(0);
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - reach; x <= cx + reach; ++x)
                sum += glm::vec3(Pixel(pixels, x, y));
        return sum / float(3 * (2 * reach + 1));
    }
};

std::string Show(glm::vec3 colour)
{
    return fmt::format("({:.0f}, {:.0f}, {:.0f})", colour.r, colour.g, colour.b);
}

glm::vec3 Linear(glm::vec3 srgb)
{
    return glm::vec3(Color::ToLinear(glm::vec4(srgb / 255.0F, 1)));
}

glm::vec3 Srgb(glm::vec3 linear)
{
    return glm::vec3(Color::ToSrgb(glm::vec4(linear, 1))) * 255.0F;
}

constexpr glm::vec3 Black{0, 0, 0};
constexpr glm::vec3 White{255, 255, 255};
/// The check marks of the test boards, green on white, as lit.
constexpr glm::vec3 Tick{45, 210, 45};
/// The stripes of the alpha test's panels, averaged across a few of them, and its marble wall.
constexpr glm::vec3 Stripes{168, 221, 164};
constexpr glm::vec3 Marble{235, 227, 210};
/// The orientation cube's pale blue faces.
constexpr glm::vec3 CubeFace{115, 151, 178};

/// For each model: the spots where it shows what it tests, as its reference picture does, read at the same framing.
const SampleCase Samples[] = {
    {"BoxInterleaved",
     "models/BoxInterleaved.glb",
     {{1, 1, 1}, 128, 128},
     {{"the front face", {0.3F, 0.6F}, {132, 35, 35}},
      {"the right face", {0.7F, 0.6F}, {125, 35, 35}},
      {"the top face", {0.5F, 0.25F}, {141, 37, 37}},
      {"nothing past the top left corner", {0.05F, 0.05F}, Black, 10},
      {"nothing past the bottom right corner", {0.95F, 0.95F}, Black, 10}}},
    // The sparse values raise three peaks, ever higher, over a flat strip.
    {"SimpleSparseAccessor",
     "models/SimpleSparseAccessor.glb",
     {{0, 0, 1}, 192, 128},
     {{"the first peak", {0.17F, 0.62F}, White},
      {"the second peak", {0.5F, 0.45F}, White},
      {"the third peak", {0.83F, 0.2F}, White},
      {"the strip", {0.5F, 0.9F}, White},
      {"the sky between the first peaks", {0.33F, 0.45F}, Black, 10},
      {"the sky between the last peaks", {0.66F, 0.4F}, Black, 10},
      {"the sky over the first peak", {0.1F, 0.3F}, Black, 10}}},
    // Seen from +x, +y, +z: the +z face on the left, +x on the right, +y on top, each arrow leaning as it does in the
    // reference; the mirrored lean would cover the spots that show the face.
    {"OrientationTest",
     "models/OrientationTest.glb",
     {{1, 1, 1}, 270, 270},
     {{"the +x arrow's head, upper right on the right face", {0.745F, 0.44F}, {205, 28, 28}},
      {"the +x arrow's tail, lower left", {0.65F, 0.62F}, {205, 28, 28}},
      {"the right face beside the +x arrow's head", {0.65F, 0.44F}, CubeFace, 30},
      {"the right face beside the +x arrow's tail", {0.745F, 0.62F}, CubeFace, 30},
      {"the +z arrow's head, upper left on the left face", {0.287F, 0.44F}, {34, 34, 188}},
      {"the +z arrow's tail, lower right", {0.337F, 0.62F}, {34, 34, 188}},
      {"the left face beside the +z arrow's head", {0.337F, 0.44F}, CubeFace, 30},
      {"the left face beside the +z arrow's tail", {0.287F, 0.62F}, CubeFace, 30},
      {"the +y arrow's tail, further back on top", {0.475F, 0.285F}, {45, 205, 45}},
      {"the +y arrow's head, nearer", {0.65F, 0.345F}, {45, 205, 45}},
      {"the top beside the +y arrow's tail", {0.48F, 0.35F}, CubeFace, 30},
      {"the top beside the +y arrow's head", {0.65F, 0.285F}, CubeFace, 30}}},
    // From -x, -y, -z: the -z face on the left, -x on the right, -y below.
    {"OrientationTestFromBehind",
     "models/OrientationTest.glb",
     {{-1, -1, -1}, 270, 270},
     {{"the -z arrow's upper end, on the left face", {0.303F, 0.29F}, {200, 200, 36}},
      {"the -z arrow's lower end", {0.332F, 0.435F}, {200, 200, 36}},
      {"the left face beside the -z arrow's upper end", {0.34F, 0.29F}, CubeFace, 30},
      {"the left face beside the -z arrow's lower end", {0.295F, 0.435F}, CubeFace, 30},
      {"the -x arrow's upper end, on the right face", {0.665F, 0.275F}, {36, 203, 203}},
      {"the -x arrow's head", {0.667F, 0.39F}, {36, 203, 203}},
      {"the -y arrow's left end, below", {0.475F, 0.672F}, {209, 34, 209}},
      {"the -y arrow's right end", {0.64F, 0.75F}, {209, 34, 209}},
      {"the bottom beside the -y arrow's left end", {0.47F, 0.75F}, CubeFace, 30},
      {"the bottom beside the -y arrow's right end", {0.645F, 0.672F}, CubeFace, 30}}},
    // The upper checks are drawn in white, crossed in cyan, magenta and yellow, over the colour they should show:
    // the vertex colour tints the white and blackens the cross. The lower ones are the same colours from the picture.
    {"VertexColorTest",
     "models/VertexColorTest.glb",
     {{0, 0, 1}, 256, 256},
     {{"the red vertex colour on the check", {0.24F, 0.323F}, {255, 37, 37}},
      {"the red vertex colour on the cross", {0.164F, 0.273F}, {37, 37, 37}},
      {"the green vertex colour on the check", {0.509F, 0.324F}, {37, 255, 37}},
      {"the green vertex colour on the cross", {0.438F, 0.277F}, {37, 37, 37}},
      {"the blue vertex colour on the check", {0.799F, 0.321F}, {37, 37, 255}},
      {"the blue vertex colour on the cross", {0.727F, 0.277F}, {37, 37, 37}},
      {"the red sample", {0.2F, 0.81F}, {255, 37, 37}},
      {"the green sample", {0.466F, 0.81F}, {37, 255, 37}},
      {"the blue sample", {0.76F, 0.81F}, {37, 37, 255}}}},
    // Every board shows a tick where it is drawn right, a cross where its side or winding is wrong; the spheres
    // turned inside out by the negative scale shade as the others do.
    {"NegativeScaleTest",
     "models/NegativeScaleTest.glb",
     {{0, 0, 1}, 576, 500},
     {{"scale 1, front", {0.492F, 0.236F}, Tick},
      {"scale 1, back", {0.672F, 0.24F}, Tick},
      {"scale 1, sample", {0.852F, 0.24F}, Tick},
      {"scale -1, front", {0.492F, 0.362F}, Tick},
      {"scale -1, back", {0.672F, 0.366F}, Tick},
      {"scale -1, sample", {0.852F, 0.366F}, Tick},
      {"the white sphere's lit side", {0.58F, 0.6F}, {246, 246, 246}, 20}},
     {{"the white spheres", {0.58F, 0.6F}, {0.77F, 0.6F}},
      {"the dark blue spheres", {0.594F, 0.745F}, {0.785F, 0.745F}},
      {"the metal spheres", {0.594F, 0.875F}, {0.785F, 0.875F}}}},
    // The test column: ticks where the sides and the repeating and mirroring samplers are right, a green square where
    // clamping is; a wrong sampler shows a cross or a red bar.
    {"TextureSettingsTest",
     "models/TextureSettingsTest.glb",
     {{0, 0, 1}, 332, 325},
     {{"single-sided", {0.56F, 0.185F}, Tick, 50},
      {"double-sided", {0.56F, 0.284F}, Tick, 50},
      {"clamp s", {0.545F, 0.397F}, Tick, 50},
      {"clamp t", {0.545F, 0.495F}, Tick, 50},
      {"repeat s", {0.56F, 0.591F}, Tick, 50},
      {"repeat t", {0.56F, 0.69F}, Tick, 50},
      {"mirror s", {0.56F, 0.794F}, Tick, 50},
      {"mirror t", {0.56F, 0.893F}, Tick, 50}}},
    // Offsets pick the quadrant that names them; the rotated, scaled and combined arrows point at the tick beneath
    // them, and the place where a wrong turn or scale would put the arrow stays white.
    {"TextureTransformTest",
     "models/TextureTransformTest.glb",
     {{0, 0, 1}, 300, 220},
     {{"offset u: the green quadrant", {0.05F, 0.1F}, {31, 200, 31}},
      {"offset v: the blue quadrant", {0.39F, 0.1F}, {31, 31, 200}},
      {"offset u and v: the teal quadrant", {0.72F, 0.1F}, {31, 200, 200}},
      {"the turned arrow's shaft", {0.047F, 0.65F}, Black + 31.0F},
      {"the turned arrow's middle", {0.073F, 0.745F}, Black + 31.0F},
      {"the turned arrow's head", {0.093F, 0.827F}, Black + 31.0F},
      {"where the unturned arrow would be", {0.16F, 0.74F}, White},
      {"where an arrow turned the wrong way would be", {0.2F, 0.62F}, White},
      {"the scaled arrow's shaft", {0.413F, 0.595F}, Black + 31.0F},
      {"the scaled arrow's head", {0.467F, 0.664F}, Black + 31.0F},
      {"where the unscaled arrow would reach", {0.53F, 0.77F}, White},
      {"the combined arrow's shaft", {0.767F, 0.67F}, Black + 31.0F},
      {"the combined arrow's head", {0.797F, 0.745F}, Black + 31.0F},
      {"beside the combined arrow", {0.7F, 0.7F}, White}}},
    // Emission 1, 2, 4, 8 and 16 times over: each cube brighter, the ones past 1 beyond what a display shows.
    {"EmissiveStrengthTest",
     "models/EmissiveStrengthTest.glb",
     {{0, 0, 1}, 320, 160},
     {{"strength 1", {0.225F, 0.41F}, {89, 188, 243}, 15},
      {"strength 2", {0.36F, 0.41F}, {124, 255, 255}, 15},
      {"strength 4", {0.5F, 0.41F}, {170, 255, 255}, 15},
      {"strength 8", {0.64F, 0.41F}, {231, 255, 255}, 15},
      {"strength 16", {0.775F, 0.41F}, {255, 255, 255}, 15}}},
    // The factors exactly, without and with a strong light.
    {"UnlitTestDark",
     "models/UnlitTest.glb",
     {{0, 0, 1}, 240, 140, 0, 0.2F},
     {{"orange", {0.25F, 0.5F}, {255, 128, 0}, 3}, {"blue", {0.75F, 0.5F}, {0, 128, 255}, 3}}},
    {"UnlitTestBright",
     "models/UnlitTest.glb",
     {{0, 0, 1}, 240, 140, 4},
     {{"orange", {0.25F, 0.5F}, {255, 128, 0}, 3}, {"blue", {0.75F, 0.5F}, {0, 128, 255}, 3}}},
    // The panel's alpha runs from 0 at its top mark to 1 at its bottom one: opaque shows all of it, blending fades
    // it in, and the cut-offs show it from 0.25, 0.5 and 0.75 down.
    {"AlphaBlendModeTest",
     "models/AlphaBlendModeTest.glb",
     {{0, 0, 1}, 960, 300},
     {{"opaque near the top", {0.185F, 0.3F}, Stripes, 35, 8},
      {"opaque near the bottom", {0.185F, 0.7F}, Stripes, 35, 8},
      {"cut-off 0.25, above it", {0.49F, 0.338F}, Marble, 35, 8},
      {"cut-off 0.25, below it", {0.49F, 0.408F}, Stripes, 35, 8},
      {"cut-off 0.5, above it", {0.645F, 0.465F}, Marble, 35, 8},
      {"cut-off 0.5, below it", {0.645F, 0.535F}, Stripes, 35, 8},
      {"cut-off 0.75, above it", {0.8F, 0.59F}, Marble, 35, 8},
      {"cut-off 0.75, below it", {0.8F, 0.66F}, Stripes, 35, 8}},
     {},
     {{"blend at 0.2", {0.34F, 0.346F}, {0.27F, 0.346F}, {0.185F, 0.346F}, 0.2F},
      {"blend at 0.5", {0.34F, 0.5F}, {0.27F, 0.5F}, {0.185F, 0.5F}, 0.5F},
      {"blend at 0.8", {0.34F, 0.657F}, {0.27F, 0.657F}, {0.185F, 0.657F}, 0.8F}}},
    // Lit by its own lamps alone: the bulb fills the shade, the warm lamp in front lights the bronze stem.
    {"LightsPunctualLamp",
     "models/LightsPunctualLamp.glb",
     {{0, 0, 1}, 400, 344, 0, 0, true},
     {{"the shade", {0.4F, 0.38F}, White, 30, 6},
      {"the foot of the stem", {0.43F, 0.81F}, {131, 77, 51}, 45, 6},
      {"the middle of the stem", {0.565F, 0.645F}, {212, 173, 118}, 45, 6},
      {"the top of the stem", {0.67F, 0.52F}, {143, 110, 68}, 45, 6},
      {"the hook", {0.45F, 0.09F}, {247, 227, 169}, 45, 6}}},
};

class GltfModelPicture : public GltfSamplePicture, public testing::WithParamInterface<SampleCase> {};

TEST_P(GltfModelPicture, AgreesWithItsReferencePictureOnWhatItTests)
{
    const SampleCase& sample = GetParam();
    auto shot = Take(sample.File, sample.Name, sample.View);
    if (!shot)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    const ReadbackResult& pixels = shot->Pixels;
    for (const Probe& probe : sample.Probes) {
        const glm::vec3 seen = At(pixels, probe.At, probe.Reach);
        EXPECT_LE(glm::length(seen - probe.Srgb), probe.Tolerance)
            << probe.What << ": " << Show(seen) << " where " << Show(probe.Srgb) << " belongs";
    }
    for (const Pair& pair : sample.Pairs) {
        const glm::vec3 first = At(pixels, pair.First);
        const glm::vec3 second = At(pixels, pair.Second);
        EXPECT_LE(glm::length(first - second), pair.Tolerance)
            << pair.What << ": " << Show(first) << " against " << Show(second);
    }
    for (const Blend& blend : sample.Blends) {
        // Blending mixes the light of the two surfaces, not their encoded values.
        const glm::vec3 behind = Linear(At(pixels, blend.Behind, blend.Reach));
        const glm::vec3 opaque = Linear(At(pixels, blend.Opaque, blend.Reach));
        const glm::vec3 expected = Srgb(glm::mix(behind, opaque, blend.Share));
        const glm::vec3 seen = At(pixels, blend.At, blend.Reach);
        EXPECT_LE(glm::length(seen - expected), blend.Tolerance)
            << blend.What << ": " << Show(seen) << " where " << Show(expected) << " belongs";
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, GltfModelPicture, testing::ValuesIn(Samples),
                         [](const auto& info) { return std::string(info.param.Name); });

class GltfScenePicture : public GltfSamplePicture, public testing::WithParamInterface<const char*> {};

TEST_P(GltfScenePicture, ShowsSomethingWhereItIsFramed)
{
    auto shot = Take(GetParam(), std::filesystem::path(GetParam()).stem().string(), Framing{});
    if (!shot)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    EXPECT_GT(glm::length(Mean(shot->Pixels, 0.3F, 0.3F, 0.7F, 0.7F)), 10.0F);
}

INSTANTIATE_TEST_SUITE_P(Samples, GltfScenePicture, testing::Values("scenes/cube-room.glb", "scenes/home-theater.glb"),
                         [](const auto& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(GltfSamplePicture, AnAvatarStandsInItsBindPoseFacingForward)
{
    // An avatar faces +z, which the avatar conversion keeps: look at it from there.
    auto shot = Take("avatars/vrm0_witch.vrm", "vrm0_witch", Framing{{0, 0, 1}, 120, 160}, gltf::Handedness::NegateX);
    if (!shot)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    // The bounds of the rest pose hold the figure: its middle is covered, the corners above the shoulders are not.
    EXPECT_GT(glm::length(Mean(shot->Pixels, 0.4F, 0.4F, 0.6F, 0.6F)), 20.0F);
    EXPECT_LT(glm::length(Mean(shot->Pixels, 0.0F, 0.9F, 0.1F, 1.0F)), 5.0F);
}

} // namespace
