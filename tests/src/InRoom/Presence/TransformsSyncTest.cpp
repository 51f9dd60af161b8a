/*
 * Checks the avatar packets that TransformsSync writes and reads. The tests build a packet with
 * Encode, or let a running sender put one into Room.Sent, then hand it to OnIncoming and compare
 * what the subscribed callbacks leave in Got. SetUp makes those subscriptions before a test body
 * runs, so Got.Events also shows the order in which poses, hands and body are raised. Got keeps
 * its values from one packet to the next, so the loops over sizes and cases clear what they are
 * about to check.
 */
#include "InRoom/Presence/TransformsSync.h"

#include "../Session/SessionFixture.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Xr/Simulated/SimulatedDevice.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace quamel;

namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float Nan = std::numeric_limits<float>::quiet_NaN();

// The callbacks append to Events but overwrite the other fields, so after several packets the
// values are those of the last one while the events of all of them are still listed.
struct Heard {
    std::vector<std::string> Events;
    engine::Pose Head, Left, Right;
    AvatarHandState LeftState, RightState;
    float RootY = 0, Speed = 0;
};

class TransformsSyncTest : public session_testing::SessionFixture {
protected:
    TransformsSync& Sync = Session.AddComponent<TransformsSync>();
    Heard Got;

    void SetUp() override
    {
        Sync.OnRemoteTransform.Subscribe([this](const std::string& id, const engine::Pose& head,
                                                const engine::Pose& left, const engine::Pose& right) {
            Got.Events.push_back("pose:" + id);
            Got.Head = head;
            Got.Left = left;
            Got.Right = right;
        });
        Sync.OnRemoteHandStates.Subscribe([this](const std::string& id, AvatarHandState left, AvatarHandState right) {
            Got.Events.push_back("hands:" + id);
            Got.LeftState = left;
            Got.RightState = right;
        });
        Sync.OnRemoteBody.Subscribe([this](const std::string& id, float rootY, float speed) {
            Got.Events.push_back("body:" + id);
            Got.RootY = rootY;
            Got.Speed = speed;
        });
    }

    // Both hands stay sound whatever head is passed, so a test can break the head or the body
    // values alone. The axes 1.2 and -0.3 lie outside 0 to 1 on purpose, to show the clamping on
    // the way through.
    static engine::Bytes Packet(const std::string& id, const engine::Pose& head, float rootY = 0.25F,
                                float speed = 1.5F)
    {
        const engine::Pose left{{-0.3F, 1.1F, 0.2F}, engine::Rotation::Yaw(30)};
        const engine::Pose right{{0.3F, 1.2F, 0.2F}, engine::Rotation::Yaw(-30)};
        return TransformsSync::Encode(id, head, left, right, {0.5F, 1.2F, true}, {-0.3F, 0.25F, false}, rootY, speed);
    }

    engine::Object& MainCamera(glm::vec3 at)
    {
        engine::Object& head = World().Create("Head");
        head.Tag = engine::Camera::MainTag;
        head.AddComponent<engine::Camera>();
        head.Transform.SetPosition(at);
        return head;
    }
};

TEST_F(TransformsSyncTest, APacketReadsBackAsItWasWrittenWithAxesAsBytes)
{
    const engine::Pose head{{1, 1.6F, -2}, engine::Rotation::Yaw(90)};
    const engine::Bytes packet = Packet("anon-u1:quest", head);
    // The 101 bytes besides the id are 1 for the packet kind, 2 for the id's length, 84 for three
    // poses of seven floats, 6 for the two hand states and 8 for rootY and speed.
    ASSERT_EQ(packet.size(), std::string("anon-u1:quest").size() + 101);

    Sync.OnIncoming(packet);

    EXPECT_EQ(Got.Events,
              (std::vector<std::string>{"pose:anon-u1:quest", "hands:anon-u1:quest", "body:anon-u1:quest"}));
    EXPECT_NEAR(glm::distance(Got.Head.Position, head.Position), 0, 1e-6F);
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(Got.Head.Rotation, head.Rotation)), 1, 1e-5F);
    EXPECT_FLOAT_EQ(Got.Left.Position.x, -0.3F);
    // 0.5 rounds half to even (128), 1.2 and -0.3 clamp, 0.25 is 63.75 -> 64.
    EXPECT_FLOAT_EQ(Got.LeftState.Trigger, 128.0F / 255);
    EXPECT_FLOAT_EQ(Got.LeftState.Grip, 1.0F);
    EXPECT_TRUE(Got.LeftState.ThumbCurled);
    EXPECT_FLOAT_EQ(Got.RightState.Trigger, 0);
    EXPECT_FLOAT_EQ(Got.RightState.Grip, 64.0F / 255);
    EXPECT_FALSE(Got.RightState.ThumbCurled);
    EXPECT_FLOAT_EQ(Got.RootY, 0.25F);
    EXPECT_FLOAT_EQ(Got.Speed, 1.5F);
}

TEST_F(TransformsSyncTest, EveryTruncationRaisesOnlyWhatThePacketHoldsAndNothingBreaks)
{
    const std::string id = "peer";
    const engine::Bytes whole = Packet(id, {{0, 1.6F, 0}, glm::quat(1, 0, 0, 0)});
    const std::size_t l = id.size();
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(size);
        Got.Events.clear();
        Sync.OnIncoming(engine::ByteView(whole.data(), size));
        // A section is raised once its last byte is there. With the 4-byte id the poses need 91
        // bytes, the hands 97 and the body 105, which is the whole packet. A cut inside a section
        // loses that section but keeps the ones before it: 96 bytes still give the poses.
        std::size_t expected = 0;
        if (size >= l + 87)
            expected = 1;
        if (size >= l + 93)
            expected = 2;
        if (size >= l + 101)
            expected = 3;
        EXPECT_EQ(Got.Events.size(), expected);
    }
    // A length that claims more id than the packet carries, and another packet kind, are dropped as well.
    Got.Events.clear();
    engine::Bytes lying = whole;
    // With both length bytes at 0xFF the id would be 65535 bytes long, far more than the packet
    // holds.
    lying[1] = 0xFF;
    lying[2] = 0xFF;
    Sync.OnIncoming(lying);
    lying = whole;
    lying[0] = 2;
    Sync.OnIncoming(lying);
    EXPECT_TRUE(Got.Events.empty());
    // Short and foreign packets are dropped without being logged as parse failures.
    EXPECT_FALSE(Logged("[TX] DC parse failed"));
}

TEST_F(TransformsSyncTest, HostilePosesArriveUntrackedAndHostileBodyValuesAsNan)
{
    struct Case {
        const char* Name;
        engine::Pose Head;
        float RootY, Speed;
    };
    const Case cases[] = {
        {"nan position", {{Nan, 1, 0}, glm::quat(1, 0, 0, 0)}, Nan, Nan},
        {"infinite position", {{0, Inf, 0}, glm::quat(1, 0, 0, 0)}, Inf, -Inf},
        {"huge position", {{3e38F, 0, -3e38F}, glm::quat(1, 0, 0, 0)}, 3e38F, 1e30F},
        {"zero rotation", {{0, 1.6F, 0}, glm::quat(0, 0, 0, 0)}, 0, 0},
        {"infinite rotation", {{0, 1.6F, 0}, glm::quat(Inf, 0, 0, 0)}, 0, 0},
        {"huge rotation", {{0, 1.6F, 0}, glm::quat(3e38F, 3e38F, 3e38F, 3e38F)}, 0, 0},
    };
    // No Step runs between the cases, so the five unusable heads arrive in one burst and have to
    // share a single log line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Got = {};
        Sync.OnIncoming(Packet("p", c.Head, c.RootY, c.Speed));
        ASSERT_EQ(Got.Events.size(), 3U);
        // The rotation cases send 0 for rootY and speed, which is a sound value, so the NaN checks
        // apply to the position cases alone.
        const bool rotationOnly = std::string(c.Name).find("rotation") != std::string::npos;
        if (std::string(c.Name) == "huge rotation") {
            // Long but not broken: it is normalised, not dropped.
            EXPECT_TRUE(IsPoseUsable(Got.Head));
            // The square of 3e38 overflows a float, so a length computed plainly in floats would
            // be infinite. The rotation must still come out with length 1.
            EXPECT_NEAR(glm::length(Got.Head.Rotation), 1, 1e-5F);
        } else {
            EXPECT_TRUE(IsUntracked(Got.Head));
        }
        if (!rotationOnly) {
            EXPECT_TRUE(std::isnan(Got.RootY));
            EXPECT_TRUE(std::isnan(Got.Speed));
        }
        EXPECT_TRUE(IsPoseUsable(Got.Left)) << "the sound hands still count";
    }
    // Twenty broken packets a second say so once in a while, not twenty times.
    EXPECT_EQ(CountLogged("[TX] unusable"), 1);
}

TEST_F(TransformsSyncTest, SendsOnWholeFramesAtMostSendHzOnlyWhileOpenAndWithACamera)
{
    Sync.Channel = &Channel;
    Step(1.0 / 72, 72);
    EXPECT_TRUE(Room.Sent.empty()) << "no camera, nothing sent";
    // Having no camera is an ordinary state: it stops the sending and logs nothing.
    EXPECT_FALSE(Logged("[TX]"));

    engine::Object& head = MainCamera({0, 1.6F, 0});
    Room.PeerConnected = false;
    Step(1.0 / 72, 72);
    EXPECT_TRUE(Room.Sent.empty());

    Room.PeerConnected = true;
    Step(1.0 / 72, 72);
    // Packets leave on frames, so the rate is a whole fraction of the frame rate: 72 / 4 and 90 /
    // 5 both give 18 a second.
    EXPECT_EQ(Room.Sent.size(), 18U) << "every fourth frame at 72 Hz";
    Room.Sent.clear();
    Step(1.0 / 90, 90);
    EXPECT_EQ(Room.Sent.size(), 18U) << "every fifth frame at 90 Hz";

    // Without a headset both hands are untracked; the first packet of a fresh sender moves at 0 m/s.
    TransformsSync& fresh = Session.AddComponent<TransformsSync>();
    fresh.Channel = &Channel;
    fresh.LocalPeerId = "anon-me:quest";
    Room.Sent.clear();
    // The head jumps 3 m here. The fresh sender has no earlier position to measure from, so its
    // first speed must be 0 rather than the jump divided by the time.
    head.Transform.SetPosition({3, 1.6F, 0});
    Step(1.0 / 20);
    std::vector<float> speeds;
    Sync.OnRemoteBody.Subscribe([&](const std::string& id, float, float speed) {
        // Sync still sends on the same channel, so Room.Sent can hold its packets too. The id
        // picks out those of the fresh sender.
        if (id == "anon-me:quest")
            speeds.push_back(speed);
    });
    for (const engine::Bytes& packet : Room.Sent)
        Sync.OnIncoming(packet);
    ASSERT_EQ(speeds.size(), 1U);
    EXPECT_FLOAT_EQ(speeds[0], 0);
    EXPECT_TRUE(IsUntracked(Got.Left));
    EXPECT_TRUE(IsUntracked(Got.Right));
    EXPECT_FLOAT_EQ(Got.LeftState.Trigger, 0);
}

TEST_F(TransformsSyncTest, AHandThatIsOffTravelsAsTheOtherMirroredAcrossTheHeadsHeading)
{
    engine::SimulatedDevice& headset = PlaySimulatedHeadset();
    engine::ControllerState& right = headset.Script().Controllers[1];
    right.Active = true;
    right.GripTracked = true;
    // The head stands at x = 0 without a turn, so the mirror plane is x = 0: a right hand at x =
    // 0.3, z = 0.4 should give a left hand at x = -0.3, z = 0.4.
    right.Grip = {{0.3F, 1.2F, 0.4F}, glm::quat(1, 0, 0, 0)};
    right.TriggerValue = 0.75F;
    MainCamera({0, 1.6F, 0});
    Sync.Channel = &Channel;
    Sync.LocalPeerId = "me";
    Step(1.0 / 20, 2);
    ASSERT_FALSE(Room.Sent.empty());

    Sync.OnIncoming(Room.Sent.back());
    EXPECT_NEAR(Got.Left.Position.x, -Got.Right.Position.x, 1e-4F);
    EXPECT_NEAR(Got.Left.Position.z, Got.Right.Position.z, 1e-4F);
    EXPECT_NEAR(Got.LeftState.Trigger, Got.RightState.Trigger, 1e-6F);
    // The trigger travels as a byte: 0.75 * 255 = 191.25 becomes 191 and reads back as about
    // 0.749, hence a lower bound instead of equality.
    EXPECT_GT(Got.RightState.Trigger, 0.7F);
}

} // namespace
