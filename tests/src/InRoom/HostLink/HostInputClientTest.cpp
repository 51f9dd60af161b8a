#include "InRoom/HostLink/HostInputClient.h"
#include "../Session/SessionFixture.h"
#include "Auth/IdentityProvider.h"
#include "Auth/TokenStore.h"
#include "Canvas/CanvasGroup.h"
#include "Core/Time.h"
#include "Home/Rig/Locomotion.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Popups/PopupCanvas.h"
#include "InRoom/Popups/PopupController.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Physics/BoxCollider.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/Simulated/SimulatedDevice.h"

#include <glm/gtc/quaternion.hpp>

#include <locale>
#include <memory>
#include <string>
#include <vector>

using namespace quamel;

namespace {

constexpr glm::vec3 ScreenCentre{0, 1.5F, 3};
constexpr glm::vec2 ScreenSize{2, 1};
constexpr glm::vec3 Hand{0, 1.5F, 0};

/// A screen straight ahead of a right hand whose aim the test turns, and a room that the local user hosts.
class HostInputClientTest : public session_testing::SessionFixture {
protected:
    RoomStateSync& RoomState = Session.AddComponent<RoomStateSync>();
    engine::SimulatedDevice& Headset = PlaySimulatedHeadset();
    DesktopScreenSurface& Screen =
        DesktopScreenSurface::Build(World(), ScreenCentre, glm::quat(1, 0, 0, 0), ScreenSize);
    engine::Object& Rig = World().Create("Rig");
    engine::Object& RightInteractors = World().Create("RightInteractors", &Rig.Transform);
    engine::Object& Pose = World().Create("ControllerPointerPose", &RightInteractors.Transform);
    quamel::Locomotion& Walk = Rig.AddComponent<quamel::Locomotion>();
    HostInputClient& Input = World().Create("HostInput").AddComponent<HostInputClient>();

    void SetUp() override
    {
        Input.Channel = &Channel;
        Input.RoomState = &RoomState;
        Input.TokenStore = std::make_shared<TokenStore>();
        HostRoom(IdentityProvider::UserID());
        Headset.Script().Controllers[0].Active = true;
        Right().Active = true;
        AimAtUV({0.5F, 0.5F});
    }

    void HostRoom(const std::string& hostUserId)
    {
        quamel::RoomState state;
        state.host_user_id = hostUserId;
        state.host_id = "anon-" + hostUserId + ":pc";
        RoomState.SeedFromJoinResponse(std::move(state));
    }

    /// Points the hand at the screen's point with those coordinates (from the left and from the top).
    void AimAtUV(glm::vec2 uv)
    {
        const glm::vec3 target =
            ScreenCentre + glm::vec3((uv.x - 0.5F) * ScreenSize.x, (0.5F - uv.y) * ScreenSize.y, 0);
        AimAt(target);
    }
    void AimAt(glm::vec3 target)
    {
        Pose.Transform.SetPositionAndRotation(Hand, engine::Rotation::LookRotation(target - Hand));
    }
    void AimAway() { AimAt(Hand + glm::vec3(0, 0, -1)); }

    engine::ControllerState& Right() { return Headset.Script().Controllers[1]; }
    void Trigger(bool down) { Right().TriggerValue = down ? 1.0F : 0.0F; }
    void Grip(bool down) { Right().GripValue = down ? 1.0F : 0.0F; }
    void Frame(int frames = 1) { Step(1.0 / 72, frames); }

    /// One of the laser, arrow and hint, active or not.
    engine::Object* Part(const char* name) const
    {
        engine::Transform* part = Input.Transform().Find(name);
        return part ? &part->Owner() : nullptr;
    }

    std::vector<std::string> Ops() const
    {
        std::vector<std::string> ops;
        for (std::size_t i = 0; i < Room.Sent.size(); ++i) {
            EXPECT_EQ(SentKind(i), HostInputClient::KindHostInput);
            ops.push_back(SentPayload(i));
        }
        return ops;
    }
    std::vector<std::string> OpsOf(std::string_view op) const
    {
        std::vector<std::string> matching;
        for (const std::string& text : Ops())
            if (text.find(std::string("\"op\":\"") + std::string(op) + "\"") != std::string::npos)
                matching.push_back(text);
        return matching;
    }
};

TEST(HostInputOps, AreWrittenWithFourDecimalsAndAFullStopWhateverTheLocale)
{
    // A locale that writes a decimal comma, as many headsets are set to.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
    EXPECT_EQ(HostInputClient::MoveOp(0.5F, 0.5F), R"({"op":"m","x":0.5000,"y":0.5000})");
    EXPECT_EQ(HostInputClient::MoveOp(0.25F, 1), R"({"op":"m","x":0.2500,"y":1.0000})");
    EXPECT_EQ(HostInputClient::MoveOp(-0.0F, 0), R"({"op":"m","x":0.0000,"y":0.0000})");
    EXPECT_EQ(HostInputClient::ButtonOp(0, true, 0.5F, 0.5F),
              R"({"op":"b","btn":0,"action":"d","x":0.5000,"y":0.5000})");
    EXPECT_EQ(HostInputClient::ButtonOp(2, false, 0.12345F, 0.9F),
              R"({"op":"b","btn":2,"action":"u","x":0.1235,"y":0.9000})");
    EXPECT_EQ(HostInputClient::WheelOp(-120), R"({"op":"s","dx":0,"dy":-120})");
    EXPECT_EQ(HostInputClient::KeyOp(65, true, 1), R"({"op":"k","kc":65,"action":"d","mods":1})");
    std::locale::global(saved);
}

TEST(HostInputCursorField, ReadsNumbersLooselyAndRefusesTheRest)
{
    struct Case {
        const char* Text;
        std::optional<float> X;
    };
    const Case cases[] = {
        {R"({"x":0.25})", 0.25F},
        {R"({"x": 	0.25})", 0.25F},
        {R"({"x":2.5e-1})", 0.25F},
        {R"({"x":+0.5,"y":1})", 0.5F},
        {R"({"x":-3})", -3.0F},
        {R"({"x":"0.25"})", std::nullopt},
        {R"({"y":0.25})", std::nullopt},
        {R"({"x"})", std::nullopt},
        {R"({"x":})", std::nullopt},
        {R"({"x":1.2.3})", std::nullopt},
        {"", std::nullopt},
        {R"({"x":1e99})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(HostInputClient::TryParseField(c.Text, "\"x\""), c.X);
    }
}

TEST_F(HostInputClientTest, AHostCursorFrameIsClampedAndAShortOrIncompleteOneIsIgnored)
{
    Frame();
    Input.OnHostCursorFrame(session_testing::Packet(31, R"({"x":1.5,"y":-2})"));
    EXPECT_NE(Input.DebugStateLine().find("hostCursorUV=(1.000,0.000) shownUV=(1.000,0.000)"), std::string::npos);

    Input.OnHostCursorFrame(session_testing::Packet(31, R"({"x":0.3})"));
    engine::Bytes cut = session_testing::Packet(31, R"({"x":0.3,"y":0.3})");
    cut.resize(cut.size() - 1);
    Input.OnHostCursorFrame(cut);
    Input.OnHostCursorFrame(engine::Bytes{31, 0});
    EXPECT_NE(Input.DebugStateLine().find("hostCursorUV=(1.000,0.000)"), std::string::npos);

    // A later frame moves the host's cursor, and the drawn one glides after it.
    Input.OnHostCursorFrame(session_testing::Packet(31, R"({"x":0.25,"y":0.75} trailing)"));
    EXPECT_NE(Input.DebugStateLine().find("hostCursorUV=(0.250,0.750) shownUV=(1.000,0.000)"), std::string::npos);
    Frame();
    EXPECT_EQ(Input.DebugStateLine().find("shownUV=(1.000,0.000)"), std::string::npos);
}

TEST_F(HostInputClientTest, TheRouterHandsKindThirtyOneToTheClient)
{
    Frame();
    auto& router = Session.AddComponent<DataChannelDispatcher>();
    router.HostInput = &Input;
    router.OnMessage(session_testing::Packet(DataChannelDispatcher::KindHostCursor, R"({"x":0.1,"y":0.2})"));
    EXPECT_NE(Input.DebugStateLine().find("hasHostCursor=True hostCursorFresh=True hostCursorUV=(0.100,0.200)"),
              std::string::npos);
    Step(0.25, 4);
    EXPECT_NE(Input.DebugStateLine().find("hostCursorFresh=False"), std::string::npos);
}

TEST_F(HostInputClientTest, AClickArmsAndIsReportedAtThePressPointWithNoMoveBetween)
{
    Frame();
    EXPECT_FALSE(Input.IsArmed());
    EXPECT_TRUE(Walk.ScrollModeSuppressWalk);
    EXPECT_TRUE(Room.Sent.empty());

    Trigger(true);
    Frame();
    EXPECT_TRUE(Input.IsArmed());
    AimAtUV({0.505F, 0.505F}); // a tremble within the threshold
    Frame(3);
    Trigger(false);
    Frame();
    EXPECT_EQ(Ops(), (std::vector<std::string>{R"({"op":"b","btn":0,"action":"d","x":0.5000,"y":0.5000})",
                                               R"({"op":"b","btn":0,"action":"u","x":0.5000,"y":0.5000})"}));
    // Released, the cursor follows the laser again.
    Frame();
    EXPECT_EQ(Ops().back(), R"({"op":"m","x":0.5050,"y":0.5050})");
}

TEST_F(HostInputClientTest, ADragLeavesStabilisationAndMovesAtMostSixtyTimesASecond)
{
    Trigger(true);
    Frame();
    Room.Sent.clear();
    for (int i = 1; i <= 144; ++i) {
        AimAtUV({0.3F + 0.4F * static_cast<float>(i) / 144, 0.5F});
        Step(1.0 / 144);
    }
    const auto moves = OpsOf("m");
    // At 144 frames a second every third frame is due: 48 moves.
    EXPECT_GE(moves.size(), 45U);
    EXPECT_LE(moves.size(), 61U);
    EXPECT_TRUE(Logged("drag threshold crossed"));
    Trigger(false);
    Frame();
    EXPECT_EQ(OpsOf("b").back(), R"({"op":"b","btn":0,"action":"u","x":0.7000,"y":0.5000})");

    // Held still, the laser sends nothing more.
    const std::size_t sent = Room.Sent.size();
    Frame(20);
    EXPECT_EQ(Room.Sent.size(), sent);
}

TEST_F(HostInputClientTest, APressBegunOffTheScreenDoesNotArmWhenSweptOntoIt)
{
    AimAway();
    Trigger(true);
    Frame();
    AimAtUV({0.5F, 0.5F});
    Frame(5);
    EXPECT_FALSE(Input.IsArmed());
    EXPECT_TRUE(Room.Sent.empty());
    Trigger(false);
    Frame();
    Trigger(true);
    Frame();
    EXPECT_TRUE(Input.IsArmed());
}

TEST_F(HostInputClientTest, ControlSurvivesAShortExcursionAndAFreshPressOffTheScreenEndsIt)
{
    Frame();
    Input.DebugArm();
    AimAway();
    Frame();
    Step(0.3);
    EXPECT_TRUE(Input.IsArmed());
    Step(0.06);
    EXPECT_FALSE(Input.IsArmed());
    EXPECT_TRUE(Logged("DISARMED (laser left screen)"));
    EXPECT_FALSE(Walk.ScrollModeSuppressWalk);

    AimAtUV({0.5F, 0.5F});
    Frame();
    Input.DebugArm();
    AimAway();
    Trigger(true);
    Frame();
    EXPECT_FALSE(Input.IsArmed());
    EXPECT_TRUE(Logged("DISARMED (clicked off screen)"));
}

TEST_F(HostInputClientTest, AButtonHeldWhenControlGoesIsReleasedOnTheHostAtTheLastSentPosition)
{
    Trigger(true);
    Frame();
    AimAtUV({0.8F, 0.2F});
    Frame(2);
    Grip(true);
    Frame();
    Input.DebugDisarm("");
    EXPECT_TRUE(Logged("DISARMED (debug)"));
    const auto buttons = OpsOf("b");
    ASSERT_EQ(buttons.size(), 4U);
    EXPECT_EQ(buttons[2], R"({"op":"b","btn":0,"action":"u","x":0.8000,"y":0.2000})");
    EXPECT_EQ(buttons[3], R"({"op":"b","btn":1,"action":"u","x":0.8000,"y":0.2000})");

    // Letting go afterwards sends nothing more.
    Trigger(false);
    Grip(false);
    Frame();
    EXPECT_EQ(OpsOf("b").size(), 4U);
}

TEST_F(HostInputClientTest, ATriggerLetGoOffTheScreenIsReleasedOnTheHost)
{
    Trigger(true);
    Frame();
    AimAtUV({0.9F, 0.5F});
    Frame(2);
    AimAway();
    Frame();
    Trigger(false);
    Frame();
    EXPECT_TRUE(Input.IsArmed());
    EXPECT_EQ(OpsOf("b").back(), R"({"op":"b","btn":0,"action":"u","x":0.9000,"y":0.5000})");
    AimAtUV({0.5F, 0.5F});
    Frame(2);
    EXPECT_EQ(OpsOf("b").size(), 2U);
}

class MenuPopup : public PopupCanvas {
public:
    PopupPriority Priority() const override { return PopupPriority::QuickMenu; }
    PopupKeepAlive KeepAliveMode() const override { return PopupKeepAlive::Hidden_CanvasGroup; }
};

TEST_F(HostInputClientTest, AMenuOnShowHidesTheLaserGivesTheStickBackAndLetsGoOfTheHeldButton)
{
    auto& popups = World().Create("Popups").AddComponent<PopupController>();
    engine::Object& menuObject = World().Create("Menu");
    menuObject.AddComponent<engine::ui::CanvasGroup>();
    menuObject.AddComponent<engine::BoxCollider>();
    auto& menu = menuObject.AddComponent<MenuPopup>();
    Frame();
    Trigger(true);
    Frame();
    ASSERT_TRUE(Walk.ScrollModeSuppressWalk);
    popups.Show(&menu);
    Step(0.2);
    Frame();
    EXPECT_FALSE(Input.IsArmed());
    EXPECT_TRUE(Logged("DISARMED (menu opened)"));
    EXPECT_FALSE(Walk.ScrollModeSuppressWalk);
    EXPECT_FALSE(Part(HostInputClient::LaserName)->ActiveSelf());
    EXPECT_FALSE(Part(HostInputClient::ArrowName)->ActiveSelf());
    EXPECT_EQ(OpsOf("b").back(), R"({"op":"b","btn":0,"action":"u","x":0.5000,"y":0.5000})");
}

TEST_F(HostInputClientTest, TheWheelStepsOnlyWhileAPushDeepensPastTheThreshold)
{
    Input.DebugArm();
    for (const float y : {0.3F, 0.5F, 0.7F, 0.9F, 1.0F, 1.0F, 1.0F, 0.8F, 0.95F, 0.0F, -0.7F, -0.65F}) {
        Right().Thumbstick = {0, y};
        Frame();
    }
    EXPECT_EQ(OpsOf("s"), (std::vector<std::string>{R"({"op":"s","dx":0,"dy":120})", R"({"op":"s","dx":0,"dy":120})",
                                                    R"({"op":"s","dx":0,"dy":120})", R"({"op":"s","dx":0,"dy":120})",
                                                    R"({"op":"s","dx":0,"dy":-120})"}));
}

TEST_F(HostInputClientTest, AGuestSeesNoLaserAndSendsNothing)
{
    HostRoom("someone-else");
    RoomState.OnIncoming(session_testing::Packet(
        RoomStateSync::KindRoomState, R"({"host_user_id":"someone-else","host_id":"anon-someone-else:pc"})"));
    Input.DebugArm();
    Trigger(true);
    Right().Thumbstick = {0, 1};
    Frame(3);
    Input.SendKey(65, true, 0);
    EXPECT_FALSE(Input.IsArmed());
    EXPECT_TRUE(Room.Sent.empty());
    EXPECT_FALSE(Walk.ScrollModeSuppressWalk);
    EXPECT_EQ(CountLogged("[HostInputClient:diag] not local-host"), 2);
    const engine::Object* laser = Part(HostInputClient::LaserName);
    ASSERT_TRUE(laser);
    EXPECT_FALSE(laser->ActiveSelf());
}

TEST_F(HostInputClientTest, TheArrowAndItsHintShowOnTheScreenUntilControlIsTaken)
{
    Frame();
    engine::Object* arrow = Part(HostInputClient::ArrowName);
    engine::Object* hint = Part(HostInputClient::HintName);
    ASSERT_TRUE(arrow && hint);
    EXPECT_TRUE(arrow->ActiveSelf());
    EXPECT_TRUE(hint->ActiveSelf());
    EXPECT_TRUE(Part(HostInputClient::LaserName)->ActiveSelf());
    Trigger(true);
    Frame(2);
    EXPECT_TRUE(arrow->ActiveSelf());
    EXPECT_FALSE(hint->ActiveSelf());
    AimAway();
    Frame();
    EXPECT_FALSE(arrow->ActiveSelf());
}

TEST(HostInputArrow, IsAWhiteTriangleWithABlackOutlineOnTransparency)
{
    const auto texture = HostInputClient::GenerateCursorArrowTexture();
    EXPECT_EQ(texture->Width(), 128);
    EXPECT_EQ(texture->GetPixel(8, 120), glm::u8vec4(255, 255, 255, 255));
    EXPECT_EQ(texture->GetPixel(5, 120), glm::u8vec4(0, 0, 0, 255));
    EXPECT_EQ(texture->GetPixel(0, 0).a, 0);
    EXPECT_EQ(texture->GetPixel(50, 60), glm::u8vec4(255, 255, 255, 255));
    EXPECT_EQ(texture->GetPixel(4, 120).a, 0);
    EXPECT_FALSE(texture->Mipmaps());
}

class HostInputMapping : public testing_support::EngineFixture {
protected:
    DesktopScreenSurface& Screen =
        DesktopScreenSurface::Build(World(), ScreenCentre, glm::quat(1, 0, 0, 0), ScreenSize);
    const glm::vec3 Front{0, 1.5F, 0};
    const glm::vec3 Behind{0, 1.5F, 6};
};

TEST_F(HostInputMapping, GivesTheViewersCornersFromEitherSide)
{
    const glm::vec3 topLeftFromFront = ScreenCentre + glm::vec3(-1, 0.5F, 0);
    EXPECT_EQ(HostInputClient::ScreenAimToCursorUV(&Screen, ScreenCentre, Front), glm::vec2(0.5F, 0.5F));
    EXPECT_EQ(HostInputClient::ScreenAimToCursorUV(&Screen, topLeftFromFront, Front), glm::vec2(0, 0));
    // From behind, the viewer's left is the other side, and still U = 0.
    EXPECT_EQ(HostInputClient::ScreenAimToCursorUV(&Screen, ScreenCentre + glm::vec3(1, 0.5F, 0), Behind),
              glm::vec2(0, 0));
    // Beyond the edge, clamped to it.
    EXPECT_EQ(HostInputClient::ScreenAimToCursorUV(&Screen, ScreenCentre + glm::vec3(5, -5, 0), Front),
              glm::vec2(1, 1));
}

TEST_F(HostInputMapping, MapsBackToTheSamePointWithANormalFacingTheEye)
{
    Screen.Transform().SetRotation(glm::angleAxis(glm::radians(30.0F), glm::vec3(0, 1, 0)));
    for (const glm::vec3& eye : {Front, Behind}) {
        for (const glm::vec2 local : {glm::vec2(0.3F, 0.2F), glm::vec2(-0.9F, -0.4F)}) {
            const glm::vec3 hit = Screen.Transform().TransformPoint(glm::vec3(local, 0));
            const glm::vec2 uv = HostInputClient::ScreenAimToCursorUV(&Screen, hit, eye);
            glm::vec3 point;
            glm::vec3 normal;
            ASSERT_TRUE(HostInputClient::CursorUVToWorld(&Screen, uv, eye, point, normal));
            EXPECT_LT(glm::distance(point, hit), 1e-4F);
            EXPECT_GT(glm::dot(normal, eye - ScreenCentre), 0);
        }
    }
}

TEST_F(HostInputMapping, ASurfaceWithoutARendererHasNoFrame)
{
    auto& bare = World().Create("Bare").AddComponent<DesktopScreenSurface>();
    glm::vec3 point;
    glm::vec3 normal;
    EXPECT_EQ(HostInputClient::ScreenAimToCursorUV(&bare, ScreenCentre, Front), glm::vec2(0.5F, 0.5F));
    EXPECT_FALSE(HostInputClient::CursorUVToWorld(&bare, {0.5F, 0.5F}, Front, point, normal));
}

} // namespace
