#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class SystemKeyboard;
} // namespace engine

namespace quamel {

class HostInputClient;

/// Types on the host PC with the headset's system keyboard: each frame the keyboard's text is compared with what was
/// already sent, typed characters go out as Windows virtual-key presses (Shift as a modifier where the character
/// needs it, on a US layout), deleted ones as Backspaces. An edit anywhere but at the end sends nothing. At most
/// `MaxKeysPerFrame` presses go out a frame; the rest of a paste is dropped, never sent late. The host input client's
/// B button closes the keyboard. Main thread only.
class HostSystemKeyboard : public engine::Component {
public:
    static constexpr double OpenDebounceSeconds = 1.0;
    static constexpr int MaxKeysPerFrame = 16;
    static constexpr int VkBackspace = 8;
    static constexpr const char* Placeholder = "Type to host PC…";

    /// A Windows virtual-key code and whether Shift goes with it.
    struct KeyPress {
        int Vk = 0;
        int Mods = 0;
    };

    /// The sender of the key ops; the scene's host input client when unset.
    engine::Ref<HostInputClient> Input;

    bool IsOpen() const;
    /// Opens the system keyboard, unless one is open or the last call was less than a second ago.
    void Show();
    void Hide();

    void EmitVkWithMods(int vk, int mods);
    void EmitVk(int vk) { EmitVkWithMods(vk, 0); }
    /// One UTF-16 unit; a character the table lacks is logged and dropped.
    void EmitChar(char16_t c);

    /// The key of a character on a US keyboard, or none.
    static std::optional<KeyPress> KeyFor(char16_t c);

protected:
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void Wire();
    void Emit(const std::u16string& text);

    std::shared_ptr<engine::SystemKeyboard> _kb;
    std::u16string _lastText;
    bool _wired = false;
    double _lastShowAt = -10;
};

} // namespace quamel
