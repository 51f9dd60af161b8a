/*
 * Checks how a player's identity is made, stored and found again, on a desktop and on a scripted
 * headset. The tests set the stage first, with an environment, a file on disk or a device bridge,
 * and only then ask IdentityProvider. Restart stands for a new run of the program, so what is
 * still the same afterwards must have come from the stored file.
 */
#include "Auth/IdentityProvider.h"
#include "Core/Files.h"
#include "Core/Text.h"
#include "Device/SystemInfo.h"
#include "SelfAudit/InstancePaths.h"
#include "support/EngineFixture.h"

#include <regex>

using namespace quamel;

namespace {

/// Plays a headset whose device id is fixed.
class ScriptedHeadset final : public engine::DeviceBridge {
public:
    explicit ScriptedHeadset(std::string id)
        : _id(std::move(id))
    {
    }
    std::optional<std::string> SecureDeviceId() override
    {
        // This one id plays a bridge that fails, so the same class serves the failure test.
        if (_id == "throw")
            throw std::runtime_error("bridge unavailable");
        return _id;
    }
    bool IsHeadset() const override { return true; }

private:
    std::string _id;
};

class IdentityProviderTest : public testing_support::EngineFixture {
protected:
    std::filesystem::path IdentityFile() { return InstancePaths::File(IdentityProvider::FileName); }
    // Reads the record from disk, past whatever the provider holds in memory. A missing or
    // unreadable file gives a default record, so a test fails on its comparison and not on an
    // empty optional.
    IdentityProvider::Persisted Stored()
    {
        return engine::json::Read<IdentityProvider::Persisted>(engine::Files::ReadText(IdentityFile()).value_or(""))
            .value_or(IdentityProvider::Persisted{});
    }
    void PlayHeadset(const std::string& id) { engine::DeviceBridge::Install(std::make_unique<ScriptedHeadset>(id)); }
};

TEST_F(IdentityProviderTest, ADesktopGetsARandomIdAPlaceholderNameAndAHostKeyThatLast)
{
    const std::string id = IdentityProvider::UserID();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}")));
    // The placeholder takes the first four characters: an id that starts with "3fa9" gives
    // "Player-3FA9".
    EXPECT_EQ(IdentityProvider::DisplayName(), "Player-" + engine::ToUpperInvariant(id.substr(0, 4)));
    EXPECT_TRUE(std::regex_match(Stored().host_key, std::regex("[0-9a-f]{64}")));
    const std::string hostKey = Stored().host_key;

    Restart();
    EXPECT_EQ(IdentityProvider::UserID(), id);
    EXPECT_EQ(Stored().host_key, hostKey);
}

TEST_F(IdentityProviderTest, AHeadsetDerivesItsIdFromTheDeviceAndMigratesAStoredOne)
{
    // WriteAtomic gives back an error, so false means that the file was written.
    ASSERT_FALSE(engine::Files::WriteAtomic(
        IdentityFile(), R"({"user_id":"0123456789abcdef0123456789abcdef","display_name":"Kim","host_key":""})"));
    PlayHeadset("device-42");
    // The device's id wins over the stored one, while the stored name is kept.
    EXPECT_EQ(IdentityProvider::UserID(), IdentityProvider::DeriveDeviceAnchoredId("device-42"));
    EXPECT_EQ(IdentityProvider::DisplayName(), "Kim");
    EXPECT_EQ(CountLogged("migrating user_id to device-anchored ANDROID_ID derivation"), 1);
    EXPECT_EQ(IdentityProvider::DeriveDeviceAnchoredId("device-42").size(), 32U);
}

TEST_F(IdentityProviderTest, AFailingDeviceBridgeIsLoggedAndFallsBack)
{
    PlayHeadset("throw");
    // The exception must not get out: an id of the usual length is still given.
    EXPECT_EQ(IdentityProvider::UserID().size(), 32U);
    EXPECT_TRUE(Logged("[IdentityProvider] ANDROID_ID read failed: bridge unavailable"));
}

TEST_F(IdentityProviderTest, EnvironmentOverridesPersistIntoLaterRuns)
{
    Environment = {{"QUAMEL_USER_ID", "ab"}, {"QUAMEL_DISPLAY_NAME", "Tester"}};
    Restart();
    EXPECT_EQ(IdentityProvider::UserID(), "ab");
    EXPECT_EQ(IdentityProvider::DisplayName(), "Tester");

    // With the variables gone, only the stored record can supply the forced values.
    Environment = {};
    Restart();
    EXPECT_EQ(IdentityProvider::UserID(), "ab");
    EXPECT_EQ(IdentityProvider::DisplayName(), "Tester");
}

TEST_F(IdentityProviderTest, AShortForcedIdGivesAShortPlaceholder)
{
    Environment = {{"QUAMEL_USER_ID", "x9z"}};
    Restart();
    // The id has three characters, fewer than the four the placeholder takes, so all of it is
    // used.
    EXPECT_EQ(IdentityProvider::DisplayName(), "Player-X9Z");
}

TEST_F(IdentityProviderTest, SetDisplayNameTrimsAndKeepsTheOldNameForBlankInput)
{
    IdentityProvider::SetDisplayName("  Robin  ");
    EXPECT_EQ(IdentityProvider::DisplayName(), "Robin");
    EXPECT_EQ(Stored().display_name, "Robin");
    // Trimmed, this leaves nothing, so the name set before stays.
    IdentityProvider::SetDisplayName("   ");
    EXPECT_EQ(IdentityProvider::DisplayName(), "Robin");
}

TEST_F(IdentityProviderTest, ACorruptFileIsReplacedByAFreshRecord)
{
    // JSON cut off in the middle of a value, as a broken write would leave it.
    ASSERT_FALSE(engine::Files::WriteAtomic(IdentityFile(), "{\"user_id\": tru"));
    EXPECT_EQ(IdentityProvider::UserID().size(), 32U);
    EXPECT_TRUE(Logged("[IdentityProvider] read failed: "));
    EXPECT_EQ(Stored().user_id, IdentityProvider::UserID());
}

TEST_F(IdentityProviderTest, AnInstanceKeepsItsIdentityInItsOwnFolder)
{
    Environment = {{"QUAMEL_INSTANCE", "2"}};
    Restart();
    // Called only for its effect: asking for the id creates the file.
    IdentityProvider::UserID();
    EXPECT_TRUE(std::filesystem::exists(DataDir / "inst-2" / "identity.json"));
    EXPECT_FALSE(std::filesystem::exists(DataDir / "identity.json"));
}

} // namespace
