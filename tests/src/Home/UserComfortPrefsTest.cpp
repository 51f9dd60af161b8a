/*
 * Checks how the walking and turning choices are defaulted, stored and announced. Setters accept
 * exact values only, and they store and raise the change event only when the value differs from
 * what is currently returned. Readers hand back stored text as it stands, so text written around
 * the setters is returned even when it matches no choice.
 */
#include "Home/Rig/UserComfortPrefs.h"

#include "Core/Prefs.h"
#include "support/EngineFixture.h"

#include <string>

using namespace quamel;

namespace {

class UserComfortPrefsTest : public testing_support::EngineFixture {
protected:
    UserComfortPrefsTest()
    {
        _subscription = UserComfortPrefs::Changed().Subscribe([this] { ++Changes; });
    }
    // The handler captures this fixture and the event is static, so a subscription left behind
    // would call into a destroyed object.
    ~UserComfortPrefsTest() override { UserComfortPrefs::Changed().Unsubscribe(_subscription); }

    int Changes = 0;

private:
    engine::SubscriptionId _subscription = 0;
};

TEST_F(UserComfortPrefsTest, AFreshInstallWalksSmoothlyAndSnapsItsTurns)
{
    EXPECT_EQ(UserComfortPrefs::LocomotionMode(), "smooth");
    EXPECT_EQ(UserComfortPrefs::TurnMode(), "snap");
    EXPECT_FALSE(UserComfortPrefs::IsTeleport());
    EXPECT_TRUE(UserComfortPrefs::IsSnapTurn());
    // Reading a default must not write it, which the missing keys below show.
    EXPECT_FALSE(engine::Prefs::HasKey("quamel.comfort.locomotion"));
    EXPECT_FALSE(engine::Prefs::HasKey("quamel.comfort.turn"));
}

TEST_F(UserComfortPrefsTest, AChoiceIsStoredOnDiskOnceWithOneEventAndOutlivesTheRun)
{
    UserComfortPrefs::SetLocomotionMode("teleport");
    UserComfortPrefs::SetLocomotionMode("teleport");
    EXPECT_EQ(Changes, 1);
    UserComfortPrefs::SetTurnMode("smooth");
    EXPECT_EQ(Changes, 2);

    // The stored choices are read again after the restart. The subscription survives it as well,
    // since the next change still brings the count to 3.
    Restart();
    EXPECT_EQ(engine::Prefs::GetString("quamel.comfort.locomotion"), "teleport");
    EXPECT_TRUE(UserComfortPrefs::IsTeleport());
    EXPECT_FALSE(UserComfortPrefs::IsSnapTurn());

    UserComfortPrefs::SetTurnMode("snap");
    EXPECT_EQ(Changes, 3);
    EXPECT_TRUE(UserComfortPrefs::IsSnapTurn());
}

TEST_F(UserComfortPrefsTest, ValuesOutsideEachChoiceChangeNothing)
{
    struct Case {
        bool Turn;
        std::string Value;
    };
    // Wrong case, a leading space, empty text and the other setting's values are all refused;
    // "snap" is valid for turning but not for walking.
    const Case cases[] = {{false, "Teleport"}, {false, ""},    {false, "snap"},
                          {true, "teleport"},  {true, "Snap"}, {true, " smooth"}};
    for (const Case& c : cases) {
        if (c.Turn)
            UserComfortPrefs::SetTurnMode(c.Value);
        else
            UserComfortPrefs::SetLocomotionMode(c.Value);
    }
    EXPECT_EQ(Changes, 0);
    EXPECT_FALSE(engine::Prefs::HasKey("quamel.comfort.locomotion"));
    EXPECT_FALSE(engine::Prefs::HasKey("quamel.comfort.turn"));

    // The default "smooth" is already what is returned, so setting it stores nothing either.
    UserComfortPrefs::SetLocomotionMode("smooth");
    UserComfortPrefs::SetTurnMode("snap");
    EXPECT_EQ(Changes, 0);
    EXPECT_FALSE(engine::Prefs::HasKey("quamel.comfort.locomotion"));
}

TEST_F(UserComfortPrefsTest, AValueAnotherProgramStoredIsReadAsItStandsAndMeansSmoothWalkingAndTurning)
{
    // Writing to the store directly skips the setters' check and raises no event, so the only
    // change counted in this test is the one made below.
    engine::Prefs::SetString("quamel.comfort.locomotion", "Teleport");
    engine::Prefs::SetString("quamel.comfort.turn", "SNAP");
    EXPECT_EQ(UserComfortPrefs::LocomotionMode(), "Teleport");
    EXPECT_EQ(UserComfortPrefs::TurnMode(), "SNAP");
    EXPECT_FALSE(UserComfortPrefs::IsTeleport());
    EXPECT_FALSE(UserComfortPrefs::IsSnapTurn());

    // The stored "Teleport" walks smoothly but is not equal to "smooth", so this counts as a
    // change.
    UserComfortPrefs::SetLocomotionMode("smooth");
    EXPECT_EQ(UserComfortPrefs::LocomotionMode(), "smooth");
    EXPECT_EQ(Changes, 1);
}

} // namespace
