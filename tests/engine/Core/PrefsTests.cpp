/*
 * Tests the key-value preferences through their file, prefs.json. Setters change the values in
 * memory, and only Save makes them last, so the tests call Restart and then read again to see what
 * reached the disk. A damaged file must not stop the program: it is logged, copied aside and
 * replaced at the next save.
 */
#include "Core/Prefs.h"

#include "Core/Files.h"
#include "Core/Json.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using engine::Files;
using engine::Prefs;

namespace {

class CorePrefs : public testing_support::EngineFixture {
protected:
    std::filesystem::path FilePath() const { return DataDir / "prefs.json"; }
};

TEST_F(CorePrefs, SavedValuesSurviveARestart)
{
    Prefs::SetString("user_id", "caf\xC3\xA9 \"quoted\"");
    Prefs::SetInt("volume", -7);
    Prefs::SetFloat("scale", 2.0F);
    // Printed with six fixed decimals, this value would come back as 0.
    Prefs::SetFloat("tiny", 1e-7F);
    ASSERT_TRUE(Prefs::Save());

    Restart();
    EXPECT_EQ(Prefs::GetString("user_id"), "caf\xC3\xA9 \"quoted\"");
    EXPECT_EQ(Prefs::GetInt("volume"), -7);
    EXPECT_EQ(Prefs::GetFloat("scale"), 2.0F);
    EXPECT_EQ(Prefs::GetFloat("tiny"), 1e-7F);
    EXPECT_EQ(Prefs::GetInt("scale", 99), 99); // a whole-number float is still a float
    EXPECT_FALSE(std::filesystem::exists(DataDir / "prefs.json.tmp"));
}

TEST_F(CorePrefs, ValuesThatWereNotSavedAreGoneAfterARestart)
{
    Prefs::SetInt("kept", 1);
    ASSERT_TRUE(Prefs::Save());
    Prefs::SetInt("kept", 2);
    Prefs::SetInt("lost", 3);
    // The deletion is not saved either, so after the restart the key is back with its saved value
    // 1, not 2.
    Prefs::DeleteKey("kept");

    Restart();
    EXPECT_EQ(Prefs::GetInt("kept"), 1);
    EXPECT_FALSE(Prefs::HasKey("lost"));
}

TEST_F(CorePrefs, AKeyHoldsOneTypeAndOtherTypesReadAsTheFallback)
{
    EXPECT_EQ(Prefs::GetString("name", "fallback"), "fallback");
    EXPECT_FALSE(Prefs::HasKey("name"));

    Prefs::SetString("name", "x");
    EXPECT_EQ(Prefs::GetInt("name", 5), 5);
    EXPECT_EQ(Prefs::GetFloat("name", 0.5F), 0.5F);
    // Setting a key with another type replaces the old entry, so the string is gone and reads as
    // the fallback.
    Prefs::SetInt("name", 4);
    EXPECT_EQ(Prefs::GetString("name", "none"), "none");
    EXPECT_EQ(Prefs::GetInt("name"), 4);
    EXPECT_TRUE(Prefs::HasKey("name"));

    Prefs::DeleteKey("name");
    EXPECT_FALSE(Prefs::HasKey("name"));
    Prefs::SetInt("other", 1);
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("other"));
}

TEST_F(CorePrefs, ACorruptFileIsLoggedKeptAsideAndReplaced)
{
    // The three texts fail in different ways: cut off in the middle, valid JSON with a string
    // where an integer belongs, and an array where an object is expected.
    for (const std::string corrupt : {"{\"strings\":{\"a\":", R"({"ints":{"volume":"loud"}})", "[1,2,3]"}) {
        ASSERT_FALSE(Files::WriteAtomic(FilePath(), corrupt));
        Restart();

        EXPECT_FALSE(Prefs::HasKey("volume")) << corrupt;
        EXPECT_TRUE(Logged("[Prefs]")) << corrupt;
        // The copy holds the damaged text unchanged. From the second pass on, it also has to
        // replace the copy left by the pass before.
        EXPECT_EQ(Files::ReadText(DataDir / "prefs.json.corrupt"), corrupt);

        Prefs::SetInt("volume", 3);
        ASSERT_TRUE(Prefs::Save());
        const auto saved = Files::ReadText(FilePath());
        ASSERT_TRUE(saved);
        EXPECT_NO_THROW(engine::json::Value::Parse(*saved)) << *saved;

        Restart();
        EXPECT_EQ(Prefs::GetInt("volume"), 3) << corrupt;
        // This pass has already logged one such line, so the check relies on Restart starting with
        // an empty log.
        EXPECT_FALSE(Logged("[Prefs]"));
    }
}

TEST_F(CorePrefs, AnEmptyFileIsAnEmptyStore)
{
    // An empty file counts as no data rather than damage, so nothing is logged.
    ASSERT_FALSE(Files::WriteAtomic(FilePath(), ""));
    Restart();
    EXPECT_FALSE(Prefs::HasKey("anything"));
    EXPECT_FALSE(Logged("[Prefs]"));
}

TEST_F(CorePrefs, AFailedSaveReportsItself)
{
    // A folder with something in it takes the file's name, so the finished file cannot be moved
    // into place.
    std::filesystem::create_directories(DataDir / "prefs.json" / "in_the_way");
    Prefs::SetInt("volume", 3);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(Logged("[Prefs] not saved"));
}

} // namespace
