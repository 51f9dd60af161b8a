/*
 * Checks how a seat in a room is aimed at, asked for, taken and left. Pointer and trigger drive
 * SeatInteractor, which sends a request through InteractEventsSync. That request seats nobody: the
 * user sits once a RoomState that lists them reaches SitController::ApplyState, which moves the
 * rig, locks its movement and marks the seats' occupancy. The fixture links these components by
 * hand. Events records what InteractEventsSync raises, while Room.Sent holds the packets that went
 * out, so the two can be checked against each other.
 */
#include "Auth/IdentityProvider.h"
#include "Bootstrap/LayerNames.h"
#include "Home/Rig/Locomotion.h"
#include "InRoom/Events/InteractEventsSync.h"
#include "InRoom/Seats/SeatInteractor.h"
#include "InRoom/Seats/SitController.h"
#include "InRoom/Seats/SitMarker.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Render/Camera.h"
#include "Render/MeshRenderer.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "src/InRoom/Session/SessionFixture.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

using namespace quamel;
using Event = InteractEventsSync::Event;

namespace {

/// A room's seats with the parts that seat the user: the sit controller and the interactor on the session's
/// object, a rig with its head half a metre to the side of its root and turned 30 degrees, and the right pointer.
class SeatsTest : public session_testing::SessionFixture {
protected:
    // The body runs after the members below have been constructed, so the objects and components
    // it links already exist.
    SeatsTest()
    {
        NameLayers();
        Rig.AddComponent<Locomotion>();
        Head.Tag = engine::Camera::MainTag;
        Head.AddComponent<engine::Camera>();
        // With the head away from the root and turned, placing the root on a seat would leave the
        // head beside it and facing elsewhere. The seating test can therefore tell whether the
        // head or the root was lined up.
        Head.Transform.SetLocalPosition({0.5F, 1.6F, 0});
        Head.Transform.SetLocalRotation(engine::Rotation::Yaw(30));

        Interact.Channel = &Channel;
        Interact.OnEvent.Subscribe([this](const Event& event) { Events.push_back(event); });
        Controller.RoomState = &State;
        Controller.InteractEvents = &Interact;
        Controller.TokenStore = Tokens;
        Controller.RigRoot = &Rig;
        Controller.Interactor = &Interactor;
        Interactor.InteractEvents = &Interact;
        Interactor.TokenStore = Tokens;
        Interactor.Controller = &Controller;
    }

    // The id and yaw are set before BuildVisuals, which completes the seat. The last test reads a
    // seat's occupancy right after this returns, with no Step between, so the id has to be known
    // by then.
    SitMarker& Seat(const std::string& id, glm::vec3 at, float yaw = 0)
    {
        engine::Object& node = World().Create("[QUAMEL_sit]_" + id);
        node.Transform.SetPosition(at);
        auto& marker = node.AddComponent<SitMarker>();
        marker.MarkerId = id;
        marker.SeatYaw = yaw;
        marker.BuildVisuals();
        return marker;
    }

    /// Puts the pointer at `origin` aimed at `target` turned `degrees` to the side.
    void Aim(glm::vec3 origin, glm::vec3 target, float degrees = 0)
    {
        const glm::vec3 straight = glm::normalize(target - origin);
        // The yaw is the right-hand factor, so it turns the pointer about its own up axis after it
        // has been aimed, and the angle to the target is exactly `degrees` even when the aim
        // slopes up or down.
        Pointer.Transform.SetPositionAndRotation(origin, engine::Rotation::LookRotation(straight)
                                                             * engine::Rotation::Yaw(degrees));
    }

    // Hands the state straight to the controller, without a packet. It stands for the full list of
    // taken seats, so a seat left out of `seats` becomes free.
    void SeatsAre(const std::vector<PeerSeat>& seats)
    {
        RoomState state;
        state.peer_seats = seats;
        Controller.ApplyState(state);
    }

    std::string Me() const { return "anon-" + IdentityProvider::UserID() + ":quest"; }

    // Reads Events, not the network, and so counts an event of this type whether it was raised
    // here or came in through OnIncoming. The tests compare Room.Sent as well to know how many
    // packets left.
    std::vector<std::string> Sent(const char* type) const
    {
        std::vector<std::string> ids;
        for (const Event& event : Events)
            if (event.type == type)
                ids.push_back(event.id);
        return ids;
    }

    // A reference into the headset's script, so a value written here stays, like a held button,
    // until a test changes it.
    engine::ControllerState& Right() { return Headset->Script().Controllers[1]; }

    // The order of these members matters: they are constructed from top to bottom, and an object's
    // parent must exist before the object is created under it.
    engine::Object& Rig = World().Create("PlayerRig");
    engine::Object& Space = World().Create("TrackingSpace", &Rig.Transform);
    engine::Object& Head = World().Create("CenterEyeAnchor", &Space.Transform);
    engine::Object& Hand = World().Create("RightInteractors", &Space.Transform);
    engine::Object& Pointer = World().Create("ControllerPointerPose", &Hand.Transform);
    std::shared_ptr<TokenStore> Tokens = std::make_shared<TokenStore>();
    RoomStateSync& State = Session.AddComponent<RoomStateSync>();
    InteractEventsSync& Interact = Session.AddComponent<InteractEventsSync>();
    SitController& Controller = Session.AddComponent<SitController>();
    SeatInteractor& Interactor = Session.AddComponent<SeatInteractor>();
    engine::SimulatedDevice* Headset = &PlaySimulatedHeadset();
    std::vector<Event> Events;
};

TEST_F(SeatsTest, TheConePicksTheNearestSeatInAngleWithinEightDegreesAndInRange)
{
    const glm::vec3 origin{0, 1.2F, 0};
    struct Case {
        const char* What;
        float Distance;
        float Degrees;
        bool Chosen;
    };
    // The range of angles excludes its end: 8 degrees exactly is already outside the cone.
    const Case cases[] = {
        {"5 degrees off at 3 m", 3, 5, true}, {"9 degrees off", 3, 9, false}, {"at the cone's very edge", 3, 8, false},
        {"too near", 0.1F, 1, false},         {"too far", 11, 1, false},
    };
    for (const Case& c : cases) {
        SitMarker& seat = Seat("probe", {0, 0, 0});
        const glm::vec3 aim = engine::Rotation::Yaw(c.Degrees) * glm::vec3(0, 0, 1);
        // Placed so that its pick point lies exactly where wanted, off the aim by the case's angle.
        seat.Transform().SetPosition(origin + glm::vec3(0, 0, c.Distance) - SitMarker::DiamondOffset);
        float angle = 0;
        float distance = 0;
        // A chosen seat reports the case's own angle rather than 0, which shows that the cone
        // picked it and not a ray hit. When nothing is chosen, both outputs are left infinite.
        const SitMarker* chosen = SeatInteractor::SelectSeatByConeStatic(origin, aim, 1 << 30, angle, distance);
        EXPECT_EQ(chosen == &seat, c.Chosen) << c.What;
        if (c.Chosen) {
            EXPECT_NEAR(angle, c.Degrees, 0.01F) << c.What;
            EXPECT_NEAR(distance, c.Distance, 0.001F) << c.What;
        } else {
            EXPECT_TRUE(std::isinf(angle) && std::isinf(distance)) << c.What;
        }
        // The seat is taken away and a frame stepped before the next case, so that a seat from an
        // earlier case can't be the one chosen.
        engine::Destroy(&seat.Object());
        Step();
    }
}

TEST_F(SeatsTest, ARayHitBeatsTheConeAndOfTwoAtOneAngleTheNearerWins)
{
    const glm::vec3 origin{0, 0.65F, 0};
    SitMarker& far = Seat("far", engine::Rotation::Yaw(4) * glm::vec3(0, 0, 6));
    SitMarker& near = Seat("near", engine::Rotation::Yaw(-4) * glm::vec3(0, 0, 3));
    float angle = 0;
    float distance = 0;
    // A mask of 0 lets the ray hit no layer, so the cone alone decides. Both seats lie 4 degrees
    // off the aim, one at 6 m and one at 3 m, and the distance breaks the tie.
    EXPECT_EQ(SeatInteractor::SelectSeatByConeStatic(origin, {0, 0, 1}, 0, angle, distance), &near);

    // Straight at the far diamond: the ray meets its collider, though another lies nearer in the cone.
    SitMarker& closer = Seat("closer", engine::Rotation::Yaw(-1) * glm::vec3(0, 0, 2));
    // Left at its full length of about 6 m: the aim passed to the selection need not be a unit
    // vector.
    const glm::vec3 toFar = far.PickPoint() - origin;
    EXPECT_EQ(SeatInteractor::SelectSeatByConeStatic(origin, toFar, SeatInteractor::DefaultSeatMask(), angle, distance),
              &far);
    // A ray hit counts as angle 0. Its distance ends on the collider's surface, 0.15 m short of
    // the pick point at the diamond's middle.
    EXPECT_EQ(angle, 0);
    EXPECT_NEAR(distance, glm::length(toFar) - 0.15F, 0.01F);

    // A taken seat has no diamond and is never chosen.
    far.SetOccupancy("Robin", false);
    EXPECT_FALSE(far.IsSelectable());
    EXPECT_FALSE(far.Diamond()->GetComponent<engine::MeshRenderer>()->Enabled());
    EXPECT_EQ(SeatInteractor::SelectSeatByConeStatic(origin, toFar, 0, angle, distance), &closer);
    // The aim still points at the taken seat, at 4 degrees, and `closer` stands at -1 degree, so
    // they are 5 degrees apart. `near`, at -4, is 8 degrees off and drops out.
    EXPECT_NEAR(angle, 5, 0.01F);
}

TEST_F(SeatsTest, AimingHighlightsTheSeatDrawsTheLaserAndOnePressAsksOnce)
{
    SitMarker& a = Seat("a", {0, 0, 3});
    SitMarker& b = Seat("b", {2, 0, 3});
    // Aimed 5 degrees past the diamond, so the hover comes from the cone.
    Aim({0, 1.2F, 0}, a.PickPoint(), 5);
    Step();
    ASSERT_EQ(Interactor.Hovered(), &a);
    EXPECT_TRUE(a.IsHovered());
    EXPECT_EQ(a.Diamond()->Transform.LocalScale(), glm::vec3(SitMarker::DiamondScale * SitMarker::HoverScaleMul));
    EXPECT_NEAR(a.ShownTint().r, 0.975F, 1e-4F);
    engine::Object* laser = Interactor.Laser();
    ASSERT_TRUE(laser && laser->ActiveSelf());
    const glm::vec3 start = Pointer.Transform.Position();
    // The laser's mesh reaches one unit either way along its up axis, so the y scale is half the
    // beam's length and the tip lies one y scale above the middle. The tip must sit on the pick
    // point although the pointer aims 5 degrees past it: the beam bends to the seat instead of
    // following the aim.
    const glm::vec3 tip = laser->Transform.Position() + laser->Transform.Up() * laser->Transform.LocalScale().y;
    EXPECT_LT(glm::length(tip - a.PickPoint()), 1e-3F);
    EXPECT_NEAR(laser->Transform.LocalScale().y * 2, glm::length(a.PickPoint() - start), 1e-3F);

    Right().Active = true;
    Right().TriggerValue = 1;
    Step(1.0 / 72, 3);
    // The trigger is still held while the aim moves on to b. The hover follows, but a request
    // needs a new press, so a remains the one seat asked for.
    Aim({0, 1.2F, 0}, b.PickPoint());
    Step(1.0 / 72, 3);
    EXPECT_EQ(Interactor.Hovered(), &b);
    EXPECT_FALSE(a.IsHovered());
    EXPECT_EQ(a.Diamond()->Transform.LocalScale(), glm::vec3(SitMarker::DiamondScale));
    EXPECT_EQ(Sent(InteractEventsSync::SitRequest), std::vector<std::string>{"a"});
    ASSERT_EQ(Room.Sent.size(), 1U);
    EXPECT_NE(SentPayload(0).find(R"("actor":")" + IdentityProvider::UserID() + "\""), std::string::npos);

    // A frame with the trigger released is needed before the next press can count as one.
    Right().TriggerValue = 0;
    Step();
    Aim({0, 1.2F, 0}, {0, 1.2F, -3});
    Step();
    EXPECT_EQ(Interactor.Hovered(), nullptr);
    EXPECT_FALSE(laser->ActiveSelf());
    Right().TriggerValue = 1;
    Step();
    EXPECT_TRUE(Logged("[SeatInteractor:diag] trigger DOWN but no seat under aim (no-op)."));
    EXPECT_EQ(Room.Sent.size(), 1U);
}

TEST_F(SeatsTest, TheHostsStateSeatsTheUserWithTheHeadOverTheSeatFacingItsWay)
{
    Seat("a", {4, 0.5F, 2}, 90);
    SitMarker& b = Seat("b", {-3, 0.4F, 1}, 180);
    Step();
    // No Step follows: the rig is moved and locked within the call.
    SeatsAre({{"a", Me()}});
    EXPECT_TRUE(Controller.IsLocalSeated());
    EXPECT_EQ(Controller.LocalSeatId(), "a");
    EXPECT_TRUE(Rig.GetComponent<Locomotion>()->MovementLocked);
    const glm::vec3 head = Head.Transform.Position();
    EXPECT_NEAR(head.x, 4, 1e-4F);
    EXPECT_NEAR(head.z, 2, 1e-4F);
    // The height is set through the root, not the head, so the user's own eye height of 1.6 m is
    // kept above the seat. For the heading the root has to turn to 60 degrees, since the head adds
    // its 30 to reach the seat's 90.
    EXPECT_NEAR(Rig.Transform.Position().y, 0.5F, 1e-5F);
    EXPECT_NEAR(engine::Rotation::YawOf(Head.Transform.Forward()), 90, 1e-3F);

    // The host moves the user: the rig follows, still locked.
    SeatsAre({{"b", Me()}});
    EXPECT_NEAR(Head.Transform.Position().x, -3, 1e-4F);
    // A heading of 180 degrees may also read as -180, so the sign is dropped.
    EXPECT_NEAR(std::abs(engine::Rotation::YawOf(Head.Transform.Forward())), 180, 1e-3F);
    EXPECT_TRUE(Rig.GetComponent<Locomotion>()->MovementLocked);
    EXPECT_FALSE(b.Diamond()->GetComponent<engine::MeshRenderer>()->Enabled());
    EXPECT_EQ(b.ShownTint(), SitMarker::LocalOccupiedColor);

    // The same state again moves nothing; someone else on the seat releases the user where they stand.
    const glm::vec3 seated = Rig.Transform.Position();
    // The nudge of 0.2 m makes a second seating visible: if an unchanged state placed the rig
    // again, the offset would vanish.
    Rig.Transform.SetPosition(seated + glm::vec3(0.2F, 0, 0));
    SeatsAre({{"b", Me()}});
    EXPECT_EQ(Rig.Transform.Position(), seated + glm::vec3(0.2F, 0, 0));
    SeatsAre({{"b", "anon-robin:quest"}});
    EXPECT_FALSE(Controller.IsLocalSeated());
    EXPECT_FALSE(Rig.GetComponent<Locomotion>()->MovementLocked);
    EXPECT_EQ(Rig.Transform.Position(), seated + glm::vec3(0.2F, 0, 0));
    EXPECT_FALSE(b.IsSelectable());
    EXPECT_EQ(b.ShownTint(), SitMarker::OccupiedColor);

    // A state without seats frees them all.
    Controller.ApplyState(RoomState{});
    EXPECT_TRUE(b.IsSelectable());
    EXPECT_EQ(b.ShownTint(), SitMarker::VacantColor);
}

TEST_F(SeatsTest, BStandsUpOnlyWhileSeatedAndOnlyAsksTheHost)
{
    Seat("a", {0, 0, 3});
    Right().Active = true;
    Right().Buttons = static_cast<std::uint32_t>(engine::XrButton::Secondary);
    // The button is held for two frames while standing, and nothing is sent.
    Step(1.0 / 72, 2);
    EXPECT_TRUE(Room.Sent.empty());

    Right().Buttons = 0;
    // This id has no "anon-" in front and one part more at the end than Me() gives, and still has
    // to be recognised as the user.
    SeatsAre({{"a", IdentityProvider::UserID() + ":quest:left"}});
    ASSERT_TRUE(Controller.IsLocalSeated()) << "the id without its device part is the user's";
    // A frame with the button up, so that the next line is a new press and not the old one still
    // held.
    Step();
    Right().Buttons = static_cast<std::uint32_t>(engine::XrButton::Secondary);
    Step(1.0 / 72, 3);
    EXPECT_EQ(Sent(InteractEventsSync::SitRelease), std::vector<std::string>{"a"});
    EXPECT_EQ(Room.Sent.size(), 1U);
    // Asking to stand up changes nothing locally. The user stays seated until a state arrives that
    // no longer gives them the seat.
    EXPECT_TRUE(Controller.IsLocalSeated());
}

TEST_F(SeatsTest, ADenialPulsesTheSeatThreeTimesAndLeavesItAsItWas)
{
    SitMarker& c = Seat("c", {1, 0, 2});
    // A base scale other than 1 shows that the pulse multiplies the seat's own scale and
    // afterwards restores that scale, not 1.
    c.Transform().SetLocalScale(glm::vec3(2));
    Step();
    Interact.OnIncoming(session_testing::Packet(3, R"({"type":"sit.denied","id":"c","actor":"host","extra":"taken"})"));
    int grown = 0;
    bool wasGrown = false;
    for (int frame = 0; frame < 60; ++frame) {
        Step(0.01);
        // The pulse grows the seat by 8 percent, from 2 to 2.16, so 2.1 separates the two sizes.
        // Counting the changes from small to grown gives the number of pulses, however many frames
        // each one lasts. The 60 frames cover 0.6 seconds, by which time the pulses must be over.
        const bool isGrown = c.Transform().LocalScale().x > 2.1F;
        if (isGrown && !wasGrown) {
            ++grown;
            EXPECT_NEAR(c.Transform().LocalScale().x, 2.16F, 1e-4F);
        }
        wasGrown = isGrown;
    }
    EXPECT_EQ(grown, 3);
    EXPECT_EQ(c.Transform().LocalScale(), glm::vec3(2));

    // Our own request, raised here as it goes out, pulses nothing.
    Interact.OnIncoming(session_testing::Packet(3, R"({"type":"sit.request","id":"c"})"));
    Step(0.01);
    EXPECT_EQ(c.Transform().LocalScale(), glm::vec3(2));
}

TEST_F(SeatsTest, ASeatBuiltAfterTheStateTakesItsOccupancy)
{
    Step();
    SeatsAre({{"late", "anon-robin:quest"}, {"mine", Me()}});
    SitMarker& late = Seat("late", {0, 0, 3});
    SitMarker& mine = Seat("mine", {1, 0, 3});
    SitMarker& free = Seat("free", {2, 0, 3});
    EXPECT_FALSE(late.IsSelectable());
    // The display name is the first eight characters of the occupant's id.
    EXPECT_EQ(late.OccupantDisplay(), "anon-rob");
    EXPECT_EQ(mine.ShownTint(), SitMarker::LocalOccupiedColor);
    EXPECT_TRUE(free.IsSelectable());
}

} // namespace
