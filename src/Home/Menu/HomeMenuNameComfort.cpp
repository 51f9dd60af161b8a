/*
 * Handles the display name and the comfort choices on the menu's main panel. A name edit runs as a
 * coroutine that follows the system keyboard frame by frame and hands the finished text to
 * ProfileNameFlow. A comfort tap stores the preference first and then repaints the four buttons
 * from what is stored. Both parts draw from the saved state and not from the tap, so the panel
 * shows what holds.
 */
#include "Auth/IdentityProvider.h"
#include "Canvas/Button.h"
#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Core/Log.h"
#include "Home/Menu/HomeMenu.h"
#include "Home/Rig/UserComfortPrefs.h"
#include "Scene/Object.h"
#include "Social/ProfileNameFlow.h"
#include "UI/UIBuild.h"
#include "Xr/SystemKeyboard.h"

#include <exception>

namespace quamel {

namespace {

constexpr const char* NamePrefix = "Name: ";

} // namespace

void HomeMenu::RepaintNameLabel()
{
    if (engine::ui::Label* label = _nameLabel.Get())
        label->Text = NamePrefix + IdentityProvider::DisplayName();
}

void HomeMenu::BeginNameEdit()
{
    // Every display has a system keyboard: the headset's keys, or the computer's keyboard in the window.
    StartRoutine(NameEditCo());
}

// Runs from the opening of the keyboard to its closing. Without a keyboard it ends before the
// label has been touched, so there is nothing to restore.
engine::Task<> HomeMenu::NameEditCo()
{
    engine::SystemKeyboard::Options options;
    options.Text = IdentityProvider::DisplayName();
    options.Placeholder = "Display name";
    options.CharacterLimit = ProfileNameFlow::MaxLength;
    const std::shared_ptr<engine::SystemKeyboard> keyboard = engine::SystemKeyboard::Open(std::move(options));
    if (!keyboard)
        co_return;

    while (keyboard->CurrentStatus() == engine::SystemKeyboard::Status::Visible) {
        // What is being typed shows in place of the name, where the user is looking.
        if (engine::ui::Label* label = _nameLabel.Get())
            label->Text = NamePrefix + keyboard->Text();
        co_await engine::Wait::NextFrame();
    }
    // Only Done applies the text; with any other final status the typed name is dropped.
    if (keyboard->CurrentStatus() == engine::SystemKeyboard::Status::Done) {
        try {
            co_await ProfileNameFlow::Apply(keyboard->Text());
        } catch (...) {
            engine::Log::Exception(std::current_exception(), "  at the name change of the Home menu");
        }
    }
    // Reached after success, cancel and failure alike: it replaces the half-typed text with the
    // name that IdentityProvider holds.
    RepaintNameLabel();
}

void HomeMenu::WireComfortButtons()
{
    struct ComfortButton {
        const char* Name;
        engine::Ref<engine::ui::Button> HomeMenu::* Field;
        void (*Store)(std::string_view);
        std::string_view Value;
    };
    // Must stay static: the click handlers keep a reference to their entry and run long after this
    // method has returned.
    static constexpr ComfortButton Buttons[] = {
        {"LocoWalkBtn", &HomeMenu::_walkButton, UserComfortPrefs::SetLocomotionMode,
         UserComfortPrefs::LocomotionSmooth},
        {"LocoTeleBtn", &HomeMenu::_teleportButton, UserComfortPrefs::SetLocomotionMode,
         UserComfortPrefs::LocomotionTeleport},
        {"TurnSmoothBtn", &HomeMenu::_smoothTurnButton, UserComfortPrefs::SetTurnMode, UserComfortPrefs::TurnSmooth},
        {"TurnSnapBtn", &HomeMenu::_snapTurnButton, UserComfortPrefs::SetTurnMode, UserComfortPrefs::TurnSnap},
    };
    for (const ComfortButton& entry : Buttons) {
        engine::ui::Button* button = FindButton("main", entry.Name);
        // A missing button leaves its field empty, and PaintToggleButton passes over a null
        // button, so the others still work.
        if (!button)
            continue;
        this->*entry.Field = button;
        button->OnClick.Subscribe(this, [this, &entry] {
            entry.Store(entry.Value);
            RepaintComfortToggles();
        });
    }
}

// Each setting is read once and painted as a value and its opposite, so exactly one button of a
// pair is marked active.
void HomeMenu::RepaintComfortToggles()
{
    const bool teleport = UserComfortPrefs::IsTeleport();
    const bool snap = UserComfortPrefs::IsSnapTurn();
    PaintToggleButton(_walkButton.Get(), !teleport);
    PaintToggleButton(_teleportButton.Get(), teleport);
    PaintToggleButton(_smoothTurnButton.Get(), !snap);
    PaintToggleButton(_snapTurnButton.Get(), snap);
}

void HomeMenu::PaintToggleButton(engine::ui::Button* button, bool active)
{
    if (!button || !button->Object().GetComponent<engine::ui::Image>())
        return;
    // The state colours follow the image, or the next hover would paint the button back.
    UIBuild::Paint(*button, active ? ComfortActive : ComfortInactive);
}

} // namespace quamel
