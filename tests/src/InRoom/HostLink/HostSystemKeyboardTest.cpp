/*
 * Types into the engine's focused system keyboard and checks which key packets the bridge sends to
 * the host. The fixture makes the local user the host and opens the keyboard; a test then edits
 * the text, steps a frame so that the bridge compares it with the text it saw before, and reads
 * the sent packets back as pairs of down and up. The key table is tested by itself, and the last
 * tests cover opening, closing, the laser and the loss of the host role.
 */
#include "InRoom/HostLink/HostSystemKeyboard.h"
#include "../Session/SessionFixture.h"
#include "Auth/IdentityProvider.h"
#include "Auth/TokenStore.h"
#include "InRoom/HostLink/HostInputClient.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "Xr/SystemKeyboard.h"

#include <memory>
#include <string>
#include <vector>

using namespace quamel;

namespace {

/// The bridge on the host input client of a room that the local user hosts, typed into through the engine's keyboard
/// as the window's keys and the headset's panel type into it.
class HostSystemKeyboardTest : public session_testing::SessionFixture {
protected:
    RoomStateSync& RoomState = Session.AddComponent<RoomStateSync>();
    engine::SimulatedDevice& Headset = PlaySimulatedHeadset();
    // Members are initialised in the order they are declared, so Host has to stay above the two
    // components that are added to it.
    engine::Object& Host = World().Create("HostInput");
    HostInputClient& Input = Host.AddComponent<HostInputClient>();
    HostSystemKeyboard& Keyboard = Host.AddComponent<HostSystemKeyboard>();

    void SetUp() override
    {
        Input.Channel = &Channel;
        Input.RoomState = &RoomState;
        Input.TokenStore = std::make_shared<TokenStore>();
        quamel::RoomState state;
        // Typed text goes out only while the room names the local user as its host, which the last
        // test shows from the other side.
        state.host_user_id = IdentityProvider::UserID();
        RoomState.SeedFromJoinResponse(std::move(state));
        Frame();
        Keyboard.Show();
        // A fatal failure in SetUp skips the test body, and the bodies need that: Typed()
        // dereferences the focused keyboard unchecked.
        ASSERT_TRUE(Keyboard.IsOpen());
    }

    void Frame() { Step(1.0 / 72); }
    // Valid only while the keyboard is open; once it closes, Focused() is null.
    engine::SystemKeyboard& Typed() { return *engine::SystemKeyboard::Focused(); }

    /// Each key press as "code/mods", its down and up checked to be one press.
    std::vector<std::string> Presses() const
    {
        std::vector<std::string> presses;
        // Comparing i + 1 with the size copes with an empty list and leaves an odd last packet to
        // the parity check below: three packets give one press and a failure.
        for (std::size_t i = 0; i + 1 < Room.Sent.size(); i += 2) {
            const std::string down = SentPayload(i);
            const std::string up = SentPayload(i + 1);
            EXPECT_NE(down.find(R"("action":"d")"), std::string::npos) << down;
            EXPECT_NE(up.find(R"("action":"u")"), std::string::npos) << up;
            // A missing field reads as -1, which no expected press contains, so it shows up in the
            // caller's comparison.
            const auto code = HostInputClient::TryParseField(down, "\"kc\"").value_or(-1);
            const auto mods = HostInputClient::TryParseField(down, "\"mods\"").value_or(-1);
            presses.push_back(std::to_string(static_cast<int>(code)) + "/" + std::to_string(static_cast<int>(mods)));
        }
        EXPECT_EQ(Room.Sent.size() % 2, 0U);
        return presses;
    }
};

TEST_F(HostSystemKeyboardTest, TypingHiBangSendsThreeShiftAwarePresses)
{
    // Two characters typed within one frame become two presses in typing order. H is key 72 with
    // Shift (mods 1), i is key 73 without it, and the exclamation mark is the 1 key, 49, with
    // Shift.
    Typed().Type("H");
    Typed().Type("i");
    Frame();
    Typed().Type("!");
    Frame();
    EXPECT_EQ(Presses(), (std::vector<std::string>{"72/1", "73/0", "49/1"}));
    EXPECT_EQ(SentPayload(0), R"({"op":"k","kc":72,"action":"d","mods":1})");
    EXPECT_EQ(SentPayload(1), R"({"op":"k","kc":72,"action":"u","mods":1})");
}

TEST_F(HostSystemKeyboardTest, APasteOrADeletionSendsAtMostSixteenPressesAFrameAndNeverTheRestLater)
{
    // Of these 20 letters the first 16 are sent, a to p, and p is key 80. The second frame proves
    // that q to t are dropped and not merely put off.
    Typed().Type("abcdefghijklmnopqrst");
    Frame();
    Frame();
    EXPECT_EQ(Presses().size(), 16U);
    EXPECT_EQ(Presses().back(), "80/0");

    Room.Sent.clear();
    // The whole text of 20 is the reference by now, dropped letters included, so three deletions
    // at its end are three presses of key 8.
    for (int i = 0; i < 3; ++i)
        Typed().Backspace();
    Frame();
    EXPECT_EQ(Presses(), (std::vector<std::string>(3, "8/0")));

    Room.Sent.clear();
    // The 17 characters left are deleted within one frame, one more than the limit of 16.
    for (int i = 0; i < 17; ++i)
        Typed().Backspace();
    Frame();
    EXPECT_EQ(Presses().size(), 16U);
}

TEST_F(HostSystemKeyboardTest, AnEditInTheMiddleSendsNothingAndItsWarningHoldsNoText)
{
    Typed().Type("secret");
    Frame();
    Room.Sent.clear();
    // The user replaces the whole text at once.
    engine::SystemKeyboard& keyboard = Typed();
    for (int i = 0; i < 6; ++i)
        keyboard.Backspace();
    keyboard.Type("hunter2!");
    // The text is compared once a frame, so the empty text between the two edits goes unnoticed.
    // What counts is that 6 characters became 8 different ones, which is neither typing nor
    // deleting at the end.
    Frame();
    EXPECT_TRUE(Room.Sent.empty());
    EXPECT_TRUE(Logged("[HostSystemKeyboard] suspicious text delta — was 6 chars, now 8 chars, skipping emission"));
    // The warning may give lengths only, since whatever is typed here could be a password.
    EXPECT_FALSE(Logged("secret"));
    EXPECT_FALSE(Logged("hunter2"));

    // The new text is the reference from now on.
    keyboard.Type("x");
    Frame();
    EXPECT_EQ(Presses(), (std::vector<std::string>{"88/0"}));
}

TEST_F(HostSystemKeyboardTest, ACharacterOutsideTheTableIsDroppedAndTheRestIsTyped)
{
    // The two escaped bytes are one character, U+00E9, in UTF-8. The second escape ends before the
    // z only because z is not a hex digit; a letter from a to f there would become part of it.
    Typed().Type("a\xC3\xA9z");
    Frame();
    EXPECT_EQ(Presses(), (std::vector<std::string>{"65/0", "90/0"}));
    EXPECT_TRUE(Logged("[HostSystemKeyboard] unmapped char (a character beyond U+007F) — dropping"));
    // Neither the character nor its code may reach the log.
    EXPECT_FALSE(Logged("\xC3\xA9"));
    EXPECT_FALSE(Logged("00E9"));
}

TEST(HostKeyTable, FollowsTheUsLayout)
{
    // Vk is a Windows virtual-key code, and Mods is 1 where the US layout needs Shift. Characters
    // on one key share the code: the semicolon is 186/0 and the colon 186/1.
    struct Case {
        char16_t Character;
        int Vk;
        int Mods;
    };
    const Case cases[] = {
        {u'\b', 8, 0},   {u'\t', 9, 0},  {u'\n', 13, 0}, {u'\r', 13, 0},  {u' ', 32, 0},  {u'0', 48, 0},
        {u'9', 57, 0},   {u'a', 65, 0},  {u'Z', 90, 1},  {u'@', 50, 1},   {u')', 48, 1},  {u';', 186, 0},
        {u':', 186, 1},  {u'+', 187, 1}, {u'<', 188, 1}, {u'_', 189, 1},  {u'.', 190, 0}, {u'?', 191, 1},
        {u'`', 192, 0},  {u'~', 192, 1}, {u'{', 219, 1}, {u'\\', 220, 0}, {u'|', 220, 1}, {u']', 221, 0},
        {u'\'', 222, 0}, {u'"', 222, 1},
    };
    for (const Case& c : cases) {
        // Names the failing row by its character code, as control characters would not print.
        SCOPED_TRACE(static_cast<int>(c.Character));
        const auto key = HostSystemKeyboard::KeyFor(c.Character);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->Vk, c.Vk);
        EXPECT_EQ(key->Mods, c.Mods);
    }
    // Control characters without a key and characters beyond ASCII have no entry, and the result
    // is then empty rather than a key of 0.
    for (const char16_t unmapped : {u'\0', u'\x0B', u'\x7F', u'\u00E9', u'\u20AC'})
        EXPECT_FALSE(HostSystemKeyboard::KeyFor(unmapped));
}

TEST_F(HostSystemKeyboardTest, ShowIsDebouncedAndBClosesTheKeyboard)
{
    const auto* first = engine::SystemKeyboard::Focused();
    Keyboard.Show();
    EXPECT_TRUE(Logged("ignoring (debounce)"));
    // Two steps of 0.75 seconds get past the debounce. Show on a keyboard that is still open then
    // keeps the same one instead of opening another.
    Step(0.75, 2);
    Keyboard.Show();
    EXPECT_EQ(engine::SystemKeyboard::Focused(), first);

    Headset.Script().Controllers[1].Active = true;
    // Secondary on controller 1 is the B button; the script is read in the next frame.
    Headset.Script().Controllers[1].Buttons = static_cast<std::uint32_t>(engine::XrButton::Secondary);
    Frame();
    EXPECT_FALSE(Keyboard.IsOpen());
    EXPECT_EQ(engine::SystemKeyboard::Focused(), nullptr);
}

TEST_F(HostSystemKeyboardTest, AnOpenKeyboardHidesTheLaserAndAGuestTypesNothing)
{
    Input.DebugArm();
    Frame();
    EXPECT_FALSE(Input.IsArmed());
    EXPECT_TRUE(Logged("DISARMED (keyboard opened)"));

    // The host can change while the keyboard is open, so what matters is who hosts when the text
    // is sent, not who did at Show.
    RoomState.OnIncoming(session_testing::Packet(RoomStateSync::KindRoomState, R"({"host_user_id":"someone-else"})"));
    Typed().Type("Hi");
    Frame();
    EXPECT_TRUE(Room.Sent.empty());
}

} // namespace
