#pragma once

#include "Canvas/Selectable.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"

#include <memory>
#include <string>

namespace engine {
class SystemKeyboard;
} // namespace engine

namespace engine::ui {

class Label;

/// A line (or, `Multiline`, lines) of text that the user types. Selecting it (a click) opens the system keyboard
/// with its text; what is typed shows in the text label as it comes, as written, without rich-text tags, and the
/// placeholder shows while the text is empty. Done keeps the text and raises `OnEndEdit`; cancelling puts back
/// the text from before.
class InputField : public Selectable, public PointerClickHandler {
public:
    Ref<Label> TextLabel;
    Ref<Label> Placeholder;
    /// In characters (code points); 0 for no limit.
    int CharacterLimit = 0;
    bool Multiline = false;
    /// Shows each character as "*".
    bool Secure = false;
    Event<const std::string&> OnValueChanged;
    Event<const std::string&> OnEndEdit;

    const std::string& Text() const { return _text; }
    /// Sets the text, cut to the limit; the listeners hear of a change unless `notify` is off.
    void SetText(std::string text, bool notify = true);
    bool IsEditing() const { return _keyboard != nullptr; }
    /// Opens the keyboard now, as a click would.
    void BeginEdit();

    void OnPointerClick(PointerEventData& data) override;
    void OnSelect() override;

protected:
    void OnUpdate() override;
    void OnDisabled() override;

private:
    void Show();
    void FinishEdit();

    std::string _text;
    std::string _textBefore;
    std::shared_ptr<SystemKeyboard> _keyboard;
};

} // namespace engine::ui
