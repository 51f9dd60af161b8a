#pragma once

#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class SystemKeyboard;
} // namespace engine

namespace engine::ui {

class Button;
class Label;
struct KeyboardKey;

/// The system keyboard in a headset: a panel of keys that the rays press, half a metre in front of the head and
/// below the eyes, turned towards them. It shows what has been typed as written (dots for a secret), or the
/// placeholder while nothing is, and the count against the limit when there is one. Its keys type letters,
/// digits, a few symbols and spaces, delete the last character, and shift once to capitals and the symbols above;
/// a keyboard of several lines also gets a line break. Done and Cancel end the keyboard. The panel follows its
/// keyboard: once that is done, cancelled, closed or let go, the panel goes.
///
/// Each key is a `Button` named "Key_" and what it types unshifted ("Key_q", "Key_1", "Key_,"), or "Key_Space",
/// "Key_Shift", "Key_Backspace", "Key_Enter", "Key_Done" and "Key_Cancel".
class KeyboardPanel : public Component {
public:
    /// From now on in the running engine, a keyboard that opens while a headset is the display brings up a panel
    /// (the simulated headset counts, but not the window, where the computer's keyboard types). The controller ray
    /// pointers call it, since they are what press the keys; calling it again changes nothing.
    static void Attach();
    /// Shows a panel for the keyboard now, whatever the display, in front of the main camera or else the headset's
    /// head.
    static KeyboardPanel& Show(const std::shared_ptr<SystemKeyboard>& keyboard);
    /// Raised as each panel is shown. The panel's canvas is pointable, but turning pointer events into clicks is
    /// the input module's work, which lives above the engine: it listens here to take each panel in.
    static Event<KeyboardPanel&>& WhenShown();

    SystemKeyboard* Keyboard() const { return _keyboard.lock().get(); }
    bool Shifted() const { return _shifted; }

protected:
    void OnUpdate() override;

private:
    void Build(const SystemKeyboard& keyboard);
    void BuildKeys(engine::Object& parent, bool multiline);
    void Press(const KeyboardKey& key);
    void Refresh();
    /// Ends the keyboard (if still open) in the given way and takes the panel away.
    void Finish(bool done);

    std::weak_ptr<SystemKeyboard> _keyboard;
    Ref<Label> _text;
    Ref<Label> _placeholder;
    Ref<Label> _count;
    Ref<Button> _shift;
    std::vector<std::pair<Ref<Label>, const KeyboardKey*>> _keyLabels;
    std::string _shown;
    bool _shifted = false;
    bool _closing = false;
};

} // namespace engine::ui
