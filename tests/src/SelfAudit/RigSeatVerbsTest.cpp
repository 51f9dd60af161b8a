/*
 * Runs the debug channel's rig and seat commands against a small scene and checks both the result
 * text and what happened to the scene. The tests send their commands through Run, which executes
 * them at once and returns only the lines each one appended to the result file. The fixture builds
 * the rig, its head camera and the channel before a test body starts, while seats are added by the
 * test that needs them.
 */
#include "Bootstrap/LayerNames.h"
#include "Core/Files.h"
#include "Home/Rig/Locomotion.h"
#include "InRoom/Seats/SitMarker.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "SelfAudit/DebugControlChannel.h"
#include "support/EngineFixture.h"

#include <string>
#include <vector>

using namespace quamel;

namespace {

/// A rig whose root carries the locomotion, with the head inside it; the verbs are run straight, as the poll would.
class RigSeatVerbsTest : public testing_support::EngineFixture {
protected:
    RigSeatVerbsTest()
    {
        NameLayers();
        Rig.AddComponent<Locomotion>();
        Head.Tag = engine::Camera::MainTag;
        Head.AddComponent<engine::Camera>();
        Head.Transform.SetLocalPosition({0, 1.6F, 0});
    }

    /// The result lines that the command appended, without their frame numbers.
    std::vector<std::string> Run(const std::string& command)
    {
        // The result file grows with the commands, so its old length marks where the new text
        // begins. A file that can't be read counts as empty.
        const std::string before = engine::Files::ReadText(Debug.ResultPath()).value_or("");
        Debug.Execute(command);
        const std::string added = engine::Files::ReadText(Debug.ResultPath()).value_or("").substr(before.size());
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < added.size();) {
            const std::size_t end = added.find('\n', start);
            const std::string line = added.substr(start, end - start);
            // Only the first ": " is cut, the one after the frame number, so "recenter: no
            // LocalAvatarMirror in scene" keeps its own colon.
            lines.push_back(line.substr(line.find(": ") + 2));
            start = end == std::string::npos ? added.size() : end + 1;
        }
        return lines;
    }

    SitMarker& Seat(const std::string& id, glm::vec3 at)
    {
        auto& marker = World().Create("[QUAMEL_sit]_" + id).AddComponent<SitMarker>();
        marker.Transform().SetPosition(at);
        marker.MarkerId = id;
        marker.BuildVisuals();
        return marker;
    }

    float Yaw() const { return engine::Rotation::ToEuler(Rig.Transform.Rotation()).y; }

    // Members are initialized in the order declared, and Head needs Rig as its parent, so Rig must
    // stay first.
    engine::Object& Rig = World().Create("PlayerRig");
    engine::Object& Head = World().Create("CenterEyeAnchor", &Rig.Transform);
    DebugControlChannel& Debug = World().Create("DebugControlChannel").AddComponent<DebugControlChannel>();
};

TEST_F(RigSeatVerbsTest, YawSetsAndRotateTurnsTheRigUprightWithinAFullTurn)
{
    struct Case {
        const char* Command;
        const char* Result;
        float Yaw;
    };
    // The cases build on one another: 450 wraps to 90, 90 - 80 gives 10, and 10 - 30 = -20 wraps
    // to 340. A bare "yaw" means 0, and the last text is rounded to 270 while the rig holds 269.5.
    const Case cases[] = {
        {"yaw 450", "yaw \u2192 yaw=90", 90},         {"rotate -80", "rotate \u2192 yaw=10", 10},
        {"rotate -30", "rotate \u2192 yaw=340", 340}, {"yaw", "yaw \u2192 yaw=0", 0},
        {"YAW -90.5", "yaw \u2192 yaw=270", 269.5F},
    };
    for (const Case& c : cases) {
        // Tilts the rig afresh but keeps its yaw, so the next command starts from the last result
        // and has pitch and roll to remove.
        Rig.Transform.SetRotation(engine::Rotation::Euler({20, Yaw(), 15}));
        EXPECT_EQ(Run(c.Command), std::vector<std::string>{c.Result}) << c.Command;
        EXPECT_NEAR(Yaw(), c.Yaw, 0.01F) << c.Command;
        EXPECT_NEAR(Rig.Transform.Up().y, 1, 1e-5F) << c.Command << ": pitch and roll are gone";
    }
}

TEST_F(RigSeatVerbsTest, TeleportPlacesTheRigRootAndWithoutARigNothingMoves)
{
    EXPECT_EQ(Run("teleport 1.5 0.25 -3"), std::vector<std::string>{"teleport \u2192 (1.50,0.25,-3.00)"});
    EXPECT_EQ(Rig.Transform.Position(), glm::vec3(1.5F, 0.25F, -3));
    EXPECT_EQ(Run("recenter"), std::vector<std::string>{"recenter: no LocalAvatarMirror in scene"});

    // The Step lets the destruction finish before the verbs look for a rig. Rig, and Head below
    // it, must not be used after this.
    engine::Destroy(&Rig);
    Step();
    EXPECT_EQ(Run("teleport 1 2 3"), std::vector<std::string>{"teleport: no rig"});
    EXPECT_EQ(Run("rotate 10"), std::vector<std::string>{"rotate: no rig"});
}

TEST_F(RigSeatVerbsTest, SeatAimListsEverySeatAndHighlightsTheChoice)
{
    SitMarker& ahead = Seat("ahead", {0, 0.95F, 3});
    SitMarker& taken = Seat("taken", {3, 0.95F, 0});
    taken.SetOccupancy("Robin", false);
    Step();
    const std::vector<std::string> lines = Run("seataim");
    ASSERT_EQ(lines.size(), 2U);
    // The listed 3.00 is not the straight line from the head to the marker's position, which would
    // be about 3.07 because the marker lies 0.65 lower.
    EXPECT_EQ(lines[0], "seataim src=hmd-camera origin=(0.00,1.60,0.00) dir=(0.00,0.00,1.00) seats=2 cone<=8deg | "
                        "[ahead ang=0.0deg dist=3.00 vacant] [taken ang=90.0deg dist=3.00 TAKEN]");
    EXPECT_EQ(lines[1], "seataim \u2192 CHOSE seat='ahead' angle=0.0deg dist=2.85 (highlight applied \u2014 run "
                        "'screenshot' to see it)");
    EXPECT_TRUE(ahead.IsHovered());

    // Five numbers are no ray: the head's forward again. Six are, and this one points at nothing.
    EXPECT_EQ(Run("seataim 0 1.6 0 1 0")[0].substr(0, 23), "seataim src=hmd-camera ");
    // A direction this short still counts as a ray, though it prints as -0.00. The vacant seat is
    // listed at angle 0 and distance 0 but is not chosen, and the other one is taken, so the
    // earlier highlight goes.
    const std::vector<std::string> away = Run("seataim 0 1.6 3 0 0 -0.00001");
    EXPECT_EQ(away[0].substr(0, 74), "seataim src=explicit-ray origin=(0.00,1.60,3.00) dir=(0.00,0.00,-0.00) sea");
    EXPECT_NE(away[0].find("[ahead ang=0.0deg dist=0.00 vacant]"), std::string::npos) << "a seat at the origin";
    EXPECT_EQ(away[1], "seataim \u2192 NO SEAT selected (nothing vacant within the cone) \u2014 highlight cleared");
    EXPECT_FALSE(ahead.IsHovered());
    EXPECT_EQ(Run("seataim ctrl")[0],
              "seataim: no ControllerPointerPose (no controller in sim?) \u2014 try 'seataim cam'");
}

TEST_F(RigSeatVerbsTest, WithoutSeatsTheProbeSaysSoTwice)
{
    const std::vector<std::string> lines = Run("seataim cam");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], "seataim src=hmd-camera origin=(0.00,1.60,0.00) dir=(0.00,0.00,1.00) seats=0 cone<=8deg |");
    EXPECT_EQ(lines[1], "seataim \u2192 NO SEAT selected (nothing vacant within the cone) \u2014 highlight cleared");
}

} // namespace
