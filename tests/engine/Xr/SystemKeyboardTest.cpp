/*
 * Checks how the system keyboard edits its text and which keyboard holds the focus as keyboards
 * are opened, submitted and destroyed.
 */
#include "Xr/SystemKeyboard.h"
#include "support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

using SystemKeyboardTest = EngineFixture;

// The limit counts characters, not bytes: "abé" is three characters in four bytes, so "x" still
// fits and "yz" is dropped. Two backspaces remove "x" and then both bytes of "é". After Submit,
// typing changes nothing.
TEST_F(SystemKeyboardTest, TypingKeepsToTheLimitAndDeletesWholeCharacters)
{
    SystemKeyboard::Options options;
    options.Text = "ab";
    options.CharacterLimit = 4;
    auto keyboard = SystemKeyboard::Open(options);
    ASSERT_EQ(SystemKeyboard::Focused(), keyboard.get());
    keyboard->Type("\xC3\xA9\n"); // é, and a line feed that a single line drops
    EXPECT_EQ(keyboard->Text(), "ab\xC3\xA9");
    keyboard->Type("xyz");
    EXPECT_EQ(keyboard->Text(), "ab\xC3\xA9x");
    keyboard->Backspace();
    keyboard->Backspace();
    EXPECT_EQ(keyboard->Text(), "ab");
    keyboard->Submit();
    EXPECT_EQ(keyboard->CurrentStatus(), SystemKeyboard::Status::Done);
    EXPECT_EQ(SystemKeyboard::Focused(), nullptr);
    keyboard->Type("late");
    EXPECT_EQ(keyboard->Text(), "ab");
}

TEST_F(SystemKeyboardTest, OpeningAnotherCancelsTheFirst)
{
    auto first = SystemKeyboard::Open({});
    SystemKeyboard::Options multiline;
    multiline.Multiline = true;
    auto second = SystemKeyboard::Open(multiline);
    EXPECT_EQ(first->CurrentStatus(), SystemKeyboard::Status::Canceled);
    EXPECT_EQ(SystemKeyboard::Focused(), second.get());
    second->Type("a\nb");
    EXPECT_EQ(second->Text(), "a\nb");
    // Destroying the focused keyboard leaves none focused; the cancelled first one does not get
    // the focus back, though it still exists.
    second.reset();
    EXPECT_EQ(SystemKeyboard::Focused(), nullptr);
}

} // namespace
