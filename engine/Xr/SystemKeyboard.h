#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

/// The headset's system keyboard: at most one is open at a time, and what the user types goes into its text.
/// The caller holds the handle and reads `Text` each frame; the keyboard stops being active when the user is
/// done, cancels, or the caller closes it. In the window the computer's keyboard types into it; in a headset
/// the panel of keys that the rays press does.
class SystemKeyboard {
public:
    enum class Status { Visible, Done, Canceled };

    struct Options {
        std::string Text;
        std::string Placeholder;
        bool Multiline = false;
        bool Secure = false;
        /// 0 for no limit; counted in characters (code points).
        int CharacterLimit = 0;
    };

    /// What shows a keyboard as it opens, besides the window's typing. The panel of keys that the rays press sets
    /// itself here, so that the headset's devices need not know of panels.
    using Presenter = std::function<void(const std::shared_ptr<SystemKeyboard>&)>;

    /// Opens a keyboard; one that was open before is cancelled. The presenter, if any, is told before this returns.
    static std::shared_ptr<SystemKeyboard> Open(Options options);
    /// The running engine's presenter from now on; an empty one for none.
    static void SetPresenter(Presenter presenter);
    /// The keyboard that takes typing now, or null.
    static SystemKeyboard* Focused();

    explicit SystemKeyboard(Options options);

    const std::string& Text() const { return _text; }
    const Options& Settings() const { return _options; }
    Status CurrentStatus() const { return _status; }
    bool Active() const { return _status == Status::Visible; }
    void Close();

    /// What the device sends: typed UTF-8 text, a deletion of the last character, Enter and Esc.
    void Type(std::string_view utf8);
    void Backspace();
    void Submit();
    void Cancel();

private:
    Options _options;
    std::string _text;
    Status _status = Status::Visible;
};

} // namespace engine
