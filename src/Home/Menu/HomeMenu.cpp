/*
 * Runs the Home menu: finds its panels and controls by name, wires the buttons, turns stick clicks
 * into opening and closing, and starts a room join. Setup goes from panels to buttons to controls,
 * because the later lookups search inside the cached panels. Showing and hiding pass through the
 * popup controller when there is one, and OnShown and OnHidden keep the shared open flag in step.
 * Both join buttons end in JoinViaCode, which leaves the code for the next scene and loads it
 * without waiting for the early network call.
 */
#include "Home/Menu/HomeMenu.h"

#include "Auth/IdentityProvider.h"
#include "Bootstrap/AppEntry.h"
#include "Bootstrap/UpdateChecker.h"
#include "Canvas/Button.h"
#include "Canvas/Canvas.h"
#include "Canvas/CanvasGroup.h"
#include "Canvas/InputField.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Prefs.h"
#include "Core/Text.h"
#include "Device/SystemInfo.h"
#include "InRoom/Popups/PopupController.h"
#include "Networking/PreWarmedJoin.h"
#include "Networking/QuamelApiClient.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "UI/UIAudio.h"
#include "UI/UIBuild.h"

#include <chrono>
#include <exception>
#include <utility>

namespace quamel {

namespace {

// Lives in the engine context rather than in the menu, so the static IsOpen can answer when no
// menu exists.
struct HomeMenuState {
    bool IsOpen = false;
};

void SetOpen(bool open)
{
    engine::Context::Current().Slot<HomeMenuState>().IsOpen = open;
}

/// A shown menu sits a little below the eyes, where the hands reach it.
constexpr float BelowEyes = -0.15F;
// Upper limit on the part of the device identifier that is sent with a join.
constexpr std::size_t DeviceSerialLength = 8;

constexpr const char* MainKey = "main";
constexpr const char* RoomsKey = "rooms";

// Pairs the name of a panel's object in the scene with the key it has in _panels and OpenPanel.
struct PanelName {
    const char* Object;
    const char* Key;
};
// The keys must match MainKey, RoomsKey and the literal "friends" used below; a key that differs
// would make OpenPanel hide every panel.
constexpr PanelName Panels[] = {{"MainPanel", "main"}, {"RoomsPanel", "rooms"}, {"FriendsPanel", "friends"}};

// One row of the wiring tables. Panel is a panel key, not an object name, and Object is the button
// to find inside that panel.
struct ButtonWiring {
    const char* Panel;
    const char* Object;
    void (HomeMenu::*Handler)();
};

/// The click of the hand's thumbstick, whichever controller the hand holds.
std::vector<std::string> StickClickBindings(const std::string& hand)
{
    // For "left" this gives "/user/hand/left/input/thumbstick/click"; the profile paths put their
    // prefix in front of the same text.
    const std::string control = "/user/hand/" + hand + "/input/thumbstick/click";
    return {control, "/interaction_profiles/oculus/touch_controller" + control,
            "/interaction_profiles/meta/touch_controller_plus" + control,
            "/interaction_profiles/facebook/touch_controller_pro" + control};
}

std::string ApiBase()
{
    // Without an AppEntry, for instance when the scene runs on its own, the built-in address is
    // used.
    if (const AppEntry* boot = AppEntry::Instance())
        return boot->ApiBaseUrl();
    return AppEntry::BuiltInDefaultApiBase();
}

std::string DeviceSerial()
{
    const std::string id = engine::SystemInfo::DeviceUniqueIdentifier();
    // An identifier "0123456789" becomes "01234567". The fallback "anon" is shorter than the
    // limit, and substr returns it whole.
    return (id.empty() ? std::string("anon") : id).substr(0, DeviceSerialLength);
}

} // namespace

bool HomeMenu::IsOpen()
{
    return engine::Context::Current().Slot<HomeMenuState>().IsOpen;
}

void HomeMenu::OnCreated()
{
    PopupCanvas::OnCreated();
    CreateStickActions();

    _canvas = Object().GetComponent<engine::ui::Canvas>();
    // Only the stick actions exist after this return. A click still reaches Toggle, which does
    // nothing without a canvas.
    if (!_canvas) {
        engine::Log::Error("[HomeMenu] HomeMenu must be attached to the root of the Home menu canvas ({} has no "
                           "canvas); the menu is not set up.",
                           Object().Name);
        return;
    }
    // A group set beforehand is kept, otherwise one is found or added. HideGroup relies on this,
    // as it uses Group without a check.
    if (!Group) {
        auto* group = Object().GetComponent<engine::ui::CanvasGroup>();
        Group = group ? group : &Object().AddComponent<engine::ui::CanvasGroup>();
    }

    CachePanels();
    WireButtons();
    FindControls();
    RepaintNameLabel();
    RepaintComfortToggles();
    HideGroup();
    if (PopupController* controller = PopupController::Instance())
        controller->Register(this);
    SetOpen(false);
    // Comes last because it may start a join at once, which writes to the rooms status and loads
    // another scene.
    AutoJoinWhenAsked();
}

void HomeMenu::CreateStickActions()
{
    // Both actions are created together, so the checks on _leftClick elsewhere stand for both.
    _leftClick.emplace("LeftStickClick", engine::InputAction::Type::Button, StickClickBindings("left"));
    _rightClick.emplace("RightStickClick", engine::InputAction::Type::Button, StickClickBindings("right"));
    // A stick held down while the scene loads must be let go once before it can open the menu.
    _prevLeftPressed = true;
    // With "pressed" as the starting value, a stick held from the start gives no false-to-true
    // change in OnUpdate.
    _prevRightPressed = true;
}

void HomeMenu::CachePanels()
{
    for (const PanelName& panel : Panels) {
        engine::Object* found = UIBuild::Find(Object(), panel.Object);
        if (!found) {
            engine::Log::Warning("[HomeMenu] panel '{}' not found under canvas — SceneBuilder is out of sync with "
                                 "HomeMenu.",
                                 panel.Object);
            // The missing panel gets no entry in _panels. Its buttons are then skipped and its
            // controls stay null, while the other panels keep working.
            continue;
        }
        _panels[panel.Key] = found;
        // Panels start inactive; OpenPanel turns on the one that is wanted.
        found->SetActive(false);
    }
}

void HomeMenu::WireButtons()
{
    // CloseBtn uses Toggle, so it closes by the same route as a stick click.
    static constexpr ButtonWiring Wired[] = {
        {"main", "RoomsBtn", &HomeMenu::OpenRoomsPanel},     {"main", "AvatarsBtn", &HomeMenu::OpenAvatarsPicker},
        {"main", "FriendsBtn", &HomeMenu::OpenFriendsPanel}, {"main", "CloseBtn", &HomeMenu::Toggle},
        {"main", "ChangeNameBtn", &HomeMenu::BeginNameEdit}, {"friends", "FriendsBackBtn", &HomeMenu::OpenMainPanel},
    };
    static constexpr ButtonWiring RoomsWired[] = {
        {"rooms", "OpenMyRoomBtn", &HomeMenu::OpenMyRoomAsync},
        {"rooms", "JoinFriendBtn", &HomeMenu::JoinFriendAsync},
        {"rooms", "RoomsBackBtn", &HomeMenu::OpenMainPanel},
    };
    for (const ButtonWiring& wiring : Wired)
        WireButton(wiring.Panel, wiring.Object, wiring.Handler);
    WireComfortButtons();
    for (const ButtonWiring& wiring : RoomsWired)
        WireButton(wiring.Panel, wiring.Object, wiring.Handler);
    // The chip is wired apart from the tables because its button is also kept, for
    // RefreshLastCodeChip to show or hide.
    if (engine::Object* chip = FindInPanel(RoomsKey, "LastCodeChip"))
        if (auto* button = chip->GetComponent<engine::ui::Button>()) {
            _lastCodeChip = button;
            button->OnClick.Subscribe(this, [this] { OnLastCodeChipTapped(); });
        }
}

void HomeMenu::WireButton(const std::string& panelKey, const char* objectName, void (HomeMenu::*handler)())
{
    // CachePanels has already warned about a missing panel, so its buttons add no warnings of
    // their own.
    if (!_panels.contains(panelKey))
        return;
    engine::Object* object = FindInPanel(panelKey, objectName);
    if (!object) {
        engine::Log::Warning("[HomeMenu] button '{}' not found in panel '{}' — SceneBuilder out of sync.", objectName,
                             panelKey);
        return;
    }
    auto* button = object->GetComponent<engine::ui::Button>();
    if (!button) {
        engine::Log::Warning("[HomeMenu] '{}' has no Button component.", objectName);
        return;
    }
    // The handler is a pointer to a member function and is called on this menu at each click.
    button->OnClick.Subscribe(this, [this, handler] { (this->*handler)(); });
}

// Null when the panel, the object or its Button is missing, so callers must check the result.
engine::ui::Button* HomeMenu::FindButton(const std::string& panelKey, const char* objectName) const
{
    engine::Object* object = FindInPanel(panelKey, objectName);
    return object ? object->GetComponent<engine::ui::Button>() : nullptr;
}

engine::Object* HomeMenu::FindInPanel(const std::string& panelKey, const char* objectName) const
{
    const auto panel = _panels.find(panelKey);
    // A panel may be absent from the map or its object may be gone; both end as null here.
    engine::Object* root = panel == _panels.end() ? nullptr : panel->second.Get();
    return root ? UIBuild::Find(*root, objectName) : nullptr;
}

void HomeMenu::FindControls()
{
    const auto label = [this](const std::string& panelKey, const char* name) -> engine::ui::Label* {
        engine::Object* object = FindInPanel(panelKey, name);
        auto* found = object ? object->GetComponent<engine::ui::Label>() : nullptr;
        // Names and room codes come from other people and the backend: they are shown as written.
        if (found)
            found->RichText = false;
        return found;
    };
    _roomsStatus = label(RoomsKey, "RoomsStatus");
    _friendsStatus = label("friends", "FriendsStatus");
    _nameLabel = label(MainKey, "NameLabel");
    if (engine::Object* field = FindInPanel(RoomsKey, "FriendCodeField"))
        _friendCodeField = field->GetComponent<engine::ui::InputField>();
    // The rows hang straight off their panel.
    if (const auto friends = _panels.find("friends"); friends != _panels.end() && friends->second)
        if (engine::Transform* rows = friends->second->Transform.Find("FriendsRows"))
            _friendsRows = rows->Owner().GetComponent<engine::ui::RectTransform>();
}

// Alpha 0 only makes the menu invisible. The other two flags stop it from taking clicks and from
// blocking rays meant for what lies behind it.
void HomeMenu::HideGroup()
{
    engine::ui::CanvasGroup* group = Group.Get();
    group->Alpha = 0;
    group->Interactable = false;
    group->BlocksRaycasts = false;
}

void HomeMenu::AutoJoinWhenAsked()
{
    const std::string value = engine::Env::Value("QUAMEL_AUTO_INROOM");
    // Unset and "0" both mean off; another value, even "false", turns the automatic join on.
    if (value.empty() || value == "0")
        return;
    engine::Log::Info("[HomeMenu] QUAMEL_AUTO_INROOM set; auto-triggering OpenMyRoomAsync.");
    OpenMyRoomAsync();
}

void HomeMenu::OnEnabled()
{
    // The actions do not exist until CreateStickActions has run, so an earlier enable is passed
    // over.
    if (_leftClick) {
        _leftClick->Enable();
        _rightClick->Enable();
    }
}

void HomeMenu::OnDisabled()
{
    if (_leftClick) {
        _leftClick->Disable();
        _rightClick->Disable();
    }
}

void HomeMenu::OnUpdate()
{
    if (!_leftClick)
        return;
    const bool left = _leftClick->IsPressed();
    const bool right = _rightClick->IsPressed();
    // Only the change from released to pressed counts, so holding a stick does not toggle again.
    // Both sticks going down in the same frame toggle once, not twice.
    if ((left && !_prevLeftPressed) || (right && !_prevRightPressed))
        Toggle();
    // Stored after the comparison; storing first would make the two values equal and no click
    // would be seen.
    _prevLeftPressed = left;
    _prevRightPressed = right;
}

void HomeMenu::OnDestroyed()
{
    // A menu that goes with its scene while shown is never hidden; walking in the next scene must not stay locked.
    SetOpen(false);
}

void HomeMenu::Toggle()
{
    // Looked up when first needed and then kept, until the object it refers to is gone.
    if (!Camera)
        if (engine::Camera* main = engine::Camera::Main())
            Camera = &main->Object();
    if (!Camera || !_canvas)
        return;

    if (PopupController* controller = PopupController::Instance()) {
        // Whatever stands in front (a picker, the catalogue) goes first; the controller then brings back the menu.
        if (IPopup* top = controller->TopMostVisible())
            controller->Hide(top);
        else
            controller->Show(this);
        // The controller has done the showing or hiding; going on would toggle the menu a second
        // time.
        return;
    }
    // Without a controller there is no popup stack to consult, so the menu shows or hides itself.
    if (IsShown())
        Hide();
    else
        Show();
}

void HomeMenu::OnShown()
{
    PoseInFrontOfCamera(DistanceFromUser, BelowEyes);
    // Each opening starts on the main panel, whichever panel was showing when the menu was closed.
    OpenPanel(MainKey);
    SetOpen(true);
}

void HomeMenu::OnHidden()
{
    SetOpen(false);
}

void HomeMenu::OpenPanel(const std::string& name)
{
    _activePanel = name;
    // Visits every cached panel, so the one shown before is switched off in the same pass.
    for (const auto& [key, panel] : _panels)
        if (engine::Object* object = panel.Get())
            object->SetActive(key == name);

    // The panel's contents are refreshed on each opening, since the stored name, settings or code
    // may have changed while it was hidden.
    if (name == MainKey) {
        RepaintComfortToggles();
        RepaintNameLabel();
    } else if (name == "friends") {
        RebuildFriendsRows();
        // Reopening the panel while an earlier poll still runs must not start a second one beside
        // it.
        if (!_pollRunning)
            StartRoutine(FriendsPollCo());
    } else if (name == RoomsKey) {
        // Clears a message left from an earlier visit, such as "Enter a 6-digit code."
        SetRoomsStatus("");
        RefreshLastCodeChip();
    }
}

// Joins the last room again from the stored code; without one it only shows a hint and plays no
// error sound.
void HomeMenu::OpenMyRoomAsync()
{
    const std::string code = engine::Prefs::GetString(LastJoinedCodeKey, "");
    if (code.empty()) {
        SetRoomsStatus("Enter a code below.\n(Look at your PC's QUAMEL panel for the code.)");
        return;
    }
    // The stored code is joined exactly as it was stored.
    JoinViaCode(code);
}

void HomeMenu::JoinFriendAsync()
{
    const engine::ui::InputField* field = _friendCodeField.Get();
    // " 123456 " is joined as "123456", and a field that holds only spaces counts as empty.
    const std::string code = engine::Trim(field ? field->Text() : std::string());
    if (code.empty()) {
        SetRoomsStatus("Enter a 6-digit code.");
        PlayError();
        return;
    }
    JoinViaCode(code);
}

void HomeMenu::JoinViaCode(const std::string& code)
{
    // Checked before anything is written or sent, so a refused join leaves the earlier hand-off as
    // it was.
    if (const UpdateChecker* updater = UpdateChecker::Instance(); updater && updater->ForceUpdateRequired()) {
        SetRoomsStatus("Update required — install the update from the banner.");
        PlayError();
        return;
    }
    const std::string apiBase = ApiBase();
    // Written before the scene change, so the code and address are in place when "InRoom" starts.
    JoinHandoff::Write(code, apiBase, "");
    // Spawned rather than started as a routine of this menu, because the menu goes away with its
    // scene while the call may still be running.
    engine::Spawn(PreWarmJoinAsync(apiBase, code), "HomeMenu pre-warm");
    SetRoomsStatus("Joining " + code + "…");
    if (UIAudio* audio = UIAudio::Get())
        audio->PlaySuccess();
    Toggle();
    Object().World().LoadScene("InRoom");
}

// The strings are taken by value: the coroutine resumes after its caller has returned, when
// references to the caller's strings would dangle.
engine::Task<> HomeMenu::PreWarmJoinAsync(std::string apiBase, std::string code)
{
    try {
        const QuamelApiClient api(apiBase);
        const QuamelApiClient::JoinRoomRequest request{code, "quest", DeviceSerial(), IdentityProvider::UserID(),
                                                       IdentityProvider::DisplayName()};
        auto response = co_await api.PostJsonAsync<QuamelApiClient::JoinRoomResponse>("/api/rooms/join", request);
        if (!response)
            co_return;
        // Read before the response is moved into the store, because the log line below still needs
        // it.
        const bool hostOnline = response->host_online;
        PreWarmedJoin::Store(std::move(*response), code, std::chrono::system_clock::now());
        engine::Log::Info("[HomeMenu] pre-warm: /api/rooms/join cached for code={} (host_online={})", code,
                          hostOnline ? "True" : "False");
    } catch (const std::exception& error) {
        // The join does not depend on this call, so a failure ends here and the scene change goes
        // ahead.
        engine::Log::Warning("[HomeMenu] pre-warm failed (ignored, RoomSession will retry): {}", error.what());
    }
}

void HomeMenu::OpenAvatarsPicker()
{
    // The avatars have no picker in this scene yet: the menu stays open.
    engine::Log::Warning("[HomeMenu] no AvatarPickerMenu in scene — SceneBuilder out of sync.");
}

void HomeMenu::RefreshLastCodeChip()
{
    engine::ui::Button* chip = _lastCodeChip.Get();
    if (!chip)
        return;
    // The label is searched for once and then reused; a search that found nothing is repeated at
    // the next refresh.
    if (!_lastCodeChipLabel) {
        _lastCodeChipLabel = UIBuild::FirstLabel(chip->Object());
        if (engine::ui::Label* label = _lastCodeChipLabel.Get())
            label->RichText = false;
    }
    const std::string code = engine::Trim(engine::Prefs::GetString(LastJoinedCodeKey, ""));
    // With no stored code, or one of spaces only, the chip is hidden instead of offering an empty
    // code.
    chip->Object().SetActive(!code.empty());
    if (engine::ui::Label* label = _lastCodeChipLabel.Get())
        label->Text = "Last used: " + code + "  ›";
}

// Only fills in the field; the user still has to press the join button. The code is read from the
// preferences again, not taken from the chip's text.
void HomeMenu::OnLastCodeChipTapped()
{
    const std::string code = engine::Trim(engine::Prefs::GetString(LastJoinedCodeKey, ""));
    if (engine::ui::InputField* field = _friendCodeField.Get(); field && !code.empty())
        field->SetText(code);
}

// Does nothing when the label was not found, so callers can report a status without checking.
void HomeMenu::SetRoomsStatus(const std::string& text)
{
    if (engine::ui::Label* label = _roomsStatus.Get())
        label->Text = text;
}

void HomeMenu::PlayError()
{
    if (UIAudio* audio = UIAudio::Get())
        audio->PlayError();
}

} // namespace quamel
