/*
 * Edits a text through the system keyboard. BeginEdit opens it with the current text, OnUpdate
 * copies what it holds into the field, and FinishEdit runs once it is no longer active; _keyboard
 * is set just while an edit lasts. SetText is where the text changes, so the limit, the labels and
 * the listeners follow from there.
 */
#include "Canvas/InputField.h"

#include "Canvas/Label.h"
#include "Xr/SystemKeyboard.h"

namespace engine::ui {
namespace {

/// The first `limit` code points of UTF-8 text; all of it for no limit.
std::string CutToCharacters(std::string text, int limit)
{
    if (limit <= 0)
        return text;
    int characters = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool continuation = (byte & 0xC0U) == 0x80U;
        if (continuation)
            continue;
        // Cuts where the next character starts, so none is split: "héy" at a limit of 2 stops at
        // byte 3 and keeps "hé".
        if (characters == limit) {
            text.resize(at);
            break;
        }
        ++characters;
    }
    return text;
}

std::size_t CountCharacters(const std::string& text)
{
    std::size_t characters = 0;
    for (const char c : text)
        characters += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    return characters;
}

} // namespace

void InputField::SetText(std::string text, bool notify)
{
    text = CutToCharacters(std::move(text), CharacterLimit);
    if (text == _text)
        return;
    _text = std::move(text);
    Show();
    if (notify)
        OnValueChanged.Raise(_text);
}

void InputField::OnPointerClick(PointerEventData&)
{
    if (IsActiveAndEnabled() && IsInteractable())
        BeginEdit();
}

void InputField::OnSelect()
{
    if (IsActiveAndEnabled() && IsInteractable())
        BeginEdit();
}

void InputField::BeginEdit()
{
    // A click and a select may both ask; the second finds the keyboard open.
    if (_keyboard && _keyboard->Active())
        return;
    SystemKeyboard::Options options;
    options.Text = _text;
    options.Placeholder = Placeholder ? Placeholder->Text : std::string();
    options.Multiline = Multiline;
    options.Secure = Secure;
    options.CharacterLimit = CharacterLimit;
    _textBefore = _text;
    _keyboard = SystemKeyboard::Open(std::move(options));
}

void InputField::OnUpdate()
{
    Selectable::OnUpdate();
    if (_keyboard) {
        // Read before the activity check, so the last typing counts. While the keyboard is open,
        // its text wins over one set from code.
        if (_keyboard->Text() != _text)
            SetText(_keyboard->Text());
        if (!_keyboard->Active())
            FinishEdit();
    }
    Show();
}

void InputField::FinishEdit()
{
    const bool done = _keyboard->CurrentStatus() == SystemKeyboard::Status::Done;
    // Dropped before the events, so listeners see the edit as over and may begin another.
    _keyboard.reset();
    if (!done) {
        SetText(_textBefore);
        return;
    }
    OnEndEdit.Raise(_text);
}

void InputField::OnDisabled()
{
    Selectable::OnDisabled();
    // Closing this way keeps what was typed and raises no OnEndEdit.
    if (_keyboard) {
        _keyboard->Close();
        _keyboard.reset();
    }
}

void InputField::Show()
{
    if (Label* label = TextLabel.Get()) {
        // What the user typed is shown as typed: a "<b>" stays three characters.
        label->RichText = false;
        label->Text = Secure ? std::string(CountCharacters(_text), '*') : _text;
    }
    if (Label* placeholder = Placeholder.Get())
        placeholder->SetEnabled(_text.empty());
}

} // namespace engine::ui
