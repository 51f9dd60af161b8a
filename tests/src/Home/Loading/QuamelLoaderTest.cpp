/*
 * Builds a QuamelLoader in front of a main camera and checks its parts, its fade, its letter
 * pulses, how it ends and which way it faces. Show and Hide concern the alpha that later frames
 * approach, and PulseLetter starts a value that decays back to zero. Because of this, most tests
 * run one short frame first and only then step through measured time. The expected durations
 * follow from a fade of 4 per second and a pulse that lasts 1/1.4 s.
 */
#include "Home/Loading/QuamelLoader.h"
#include "Core/Time.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Scene/Object.h"
#include "Text/TextMesh.h"
#include "support/EngineFixture.h"

#include <glm/gtc/epsilon.hpp>

using namespace quamel;

namespace {

// About 13.9 ms. Timing checks allow two of these, roughly 28 ms, because an end can only be
// noticed on a frame boundary.
constexpr double Frame = 1.0 / 72;

class QuamelLoaderTest : public testing_support::EngineFixture {
protected:
    // The loader hangs under the camera, 0.7 ahead and 0.08 below it, so its centre is seen
    // slightly from above and the facing test has a real tilt to deal with.
    QuamelLoader& MakeLoader()
    {
        engine::Object& camera = World().Create("Camera");
        camera.Tag = engine::Camera::MainTag;
        camera.AddComponent<engine::Camera>();
        engine::Object& holder = World().Create("Loader", &camera.Transform);
        holder.Transform.SetLocalPosition({0, -0.08F, 0.7F});
        return holder.AddComponent<QuamelLoader>();
    }

    // Finds a letter by its object name, which joins the index and its glyph. The index must lie
    // in 0 to LetterCount - 1, since neither the glyph lookup nor the search result is checked.
    static engine::TextMesh& Letter(QuamelLoader& loader, int index)
    {
        const std::string name = fmt::format("Orbit_{}_{}", index, QuamelLoader::OrbitGlyphs[index]);
        return *loader.Transform().Find(name)->Owner().GetComponent<engine::TextMesh>();
    }
};

TEST_F(QuamelLoaderTest, ItBuildsAHaloTheCentreQAndTheOrbitLettersDrawnOverTheCurtain)
{
    QuamelLoader& loader = MakeLoader();
    engine::Transform& parts = loader.Transform();
    ASSERT_NE(parts.Find("Halo"), nullptr);
    ASSERT_NE(parts.Find("CenterQ"), nullptr);
    EXPECT_EQ(parts.Find("CenterQ")->Owner().GetComponent<engine::TextMesh>()->Text, "Q");
    // The orbit letters are joined in index order, so this checks their sequence as well as their
    // text. With the Q in the centre they spell the whole word.
    std::string word;
    for (int i = 0; i < QuamelLoader::LetterCount; ++i) {
        engine::TextMesh& letter = Letter(loader, i);
        word += letter.Text;
        EXPECT_EQ(letter.Material()->RenderQueue(), 3110);
        // With the depth test always passing, geometry that is nearer to the eye cannot hide the
        // letters.
        EXPECT_EQ(letter.Material()->GetFloat("_ZTest"), engine::RenderState::Always);
        EXPECT_TRUE(letter.Style.Bold);
    }
    EXPECT_EQ(word, "UAMEL");
    auto* halo = parts.Find("Halo")->Owner().GetComponent<engine::MeshRenderer>();
    EXPECT_EQ(halo->SharedMaterial()->Name, "QuamelHaloMat");
    EXPECT_EQ(halo->SharedMaterial()->RenderQueue(), 3100);
    EXPECT_EQ(halo->SharedMaterial()->GetFloat("_ZWrite"), 0);
    EXPECT_EQ(loader.CurrentAlpha(), 0) << "created invisible, then fades in";
}

TEST_F(QuamelLoaderTest, AlphaFadesAtFourPerSecondTowardsAClampedTarget)
{
    QuamelLoader& loader = MakeLoader();
    const struct {
        float Asked;
        float Target;
    } cases[] = {{1.7F, 1}, {-1, 0}, {0.5F, 0.5F}};
    // Show stores the clamped target at once, so no frame is needed before reading it: 1.7 becomes
    // 1 and -1 becomes 0.
    for (const auto& c : cases) {
        loader.Show(c.Asked);
        EXPECT_EQ(loader.TargetAlpha(), c.Target) << c.Asked;
    }
    loader.Show(1);
    // The first frame adds nothing to the alpha. If it did, the value after the next step would be
    // about 0.456 instead of 0.1 * 4 = 0.4.
    Step(Frame);
    Step(0.1);
    EXPECT_NEAR(loader.CurrentAlpha(), 0.4F, 1e-4F);
    // Another 0.2 s would bring the alpha to 1.2, so the exact 1 shows that the fade stops at its
    // target.
    Step(0.1, 2);
    EXPECT_EQ(loader.CurrentAlpha(), 1);
}

TEST_F(QuamelLoaderTest, APulseGrowsOneLetterAndTurnsItCoralThenRelaxesOverAboutSevenTenthsOfASecond)
{
    QuamelLoader& loader = MakeLoader();
    Step(Frame);
    // These are the nearest indices outside the range on either side. Both must be ignored without
    // touching any letter.
    for (const int ignored : {-1, QuamelLoader::LetterCount}) {
        loader.PulseLetter(ignored);
        for (int i = 0; i < QuamelLoader::LetterCount; ++i)
            EXPECT_EQ(loader.Pulse(i), 0) << ignored;
    }

    loader.PulseLetter(0);
    const double pulsedAt = engine::Time::Unscaled();
    // One millisecond is enough for the pulse to reach the letter's scale and colour, while the
    // decay in that time stays within the 0.01 margins.
    Step(0.001);
    engine::TextMesh& first = Letter(loader, 0);
    EXPECT_NEAR(first.Transform().LocalScale().x, 1.4F, 0.01F);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(glm::vec3(first.Color), glm::vec3(QuamelLoader::Coral), 0.01F)));
    EXPECT_EQ(Letter(loader, 1).Transform().LocalScale().x, 1);

    ASSERT_TRUE(RunUntil([&] { return loader.Pulse(0) == 0; }, 10, Frame));
    // 1/1.4 is about 0.714 s, the time a full pulse takes to reach zero.
    EXPECT_NEAR(engine::Time::Unscaled() - pulsedAt, 1 / 1.4, 2 * Frame);
    EXPECT_EQ(first.Transform().LocalScale().x, 1);
    EXPECT_TRUE(glm::all(glm::epsilonEqual(glm::vec3(first.Color), glm::vec3(QuamelLoader::OffWhite), 1e-4F)));
}

TEST_F(QuamelLoaderTest, HideAndDestroyRightAfterShowEndsTheObjectOnceFadedOut)
{
    QuamelLoader& loader = MakeLoader();
    loader.Show(1);
    Step(Frame);
    Step(0.1, 3);
    ASSERT_EQ(loader.CurrentAlpha(), 1);
    // A Ref turns false once its object is destroyed, so it can be polled where a plain pointer
    // would dangle.
    engine::Ref<engine::Object> holder = &loader.Object();
    loader.HideAndDestroy();
    const double askedAt = engine::Time::Unscaled();
    ASSERT_TRUE(RunUntil([&] { return !holder; }, 10, Frame));
    // Fading from 1 to 0 at 4 per second takes 0.25 s, and the object has to be gone within two
    // frames of that.
    EXPECT_LE(engine::Time::Unscaled() - askedAt, 0.25 + 2 * Frame);
}

TEST_F(QuamelLoaderTest, ADeactivatedLoaderKeepsItsAlphaAndIsFullAtOnceWhenShownAgain)
{
    QuamelLoader& loader = MakeLoader();
    Step(Frame);
    // Show has not been called here, yet the alpha reaches 1, so a new loader fades in by itself.
    Step(0.1, 3);
    loader.Hide();
    // Deactivated before another frame runs, so the fade-out asked for by Hide never gets to lower
    // the alpha.
    loader.Object().SetActive(false);
    // Half a second is twice what a full fade needs, so an alpha still at 1 proves that the fade
    // stands still while the object is inactive.
    Step(0.1, 5);
    EXPECT_EQ(loader.CurrentAlpha(), 1);
    // Show also reactivates the object, and since the alpha was kept there is no second fade-in.
    loader.Show(1);
    Step(Frame);
    EXPECT_EQ(loader.CurrentAlpha(), 1);
    EXPECT_TRUE(loader.Object().ActiveSelf());
}

TEST_F(QuamelLoaderTest, EveryPartLooksAwayFromTheCameraWithWorldUpSoItReadsTheRightWayRound)
{
    QuamelLoader& loader = MakeLoader();
    Step(Frame);
    Step(0.37);
    const glm::vec3 eye = engine::Camera::Main()->Transform().Position();
    std::vector<engine::Transform*> parts{loader.Transform().Find("CenterQ"), loader.Transform().Find("Halo")};
    for (int i = 0; i < QuamelLoader::LetterCount; ++i)
        parts.push_back(&Letter(loader, i).Transform());
    for (engine::Transform* part : parts) {
        SCOPED_TRACE(part->Owner().Name);
        const glm::vec3 away = glm::normalize(part->Position() - eye);
        // A dot product above 0.9999 keeps the part's forward within about 0.8 degrees of the line
        // from the eye through the part.
        EXPECT_GT(glm::dot(part->Forward(), away), 0.9999F);
        // A level right axis means no roll. The up axis may still tilt by up to about 18 degrees,
        // as parts below or above the eye need.
        EXPECT_NEAR(part->Right().y, 0, 1e-5F);
        EXPECT_GT(part->Up().y, 0.95F);
    }
}

} // namespace
