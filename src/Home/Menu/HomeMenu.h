#pragma once

#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "InRoom/Popups/PopupCanvas.h"
#include "Networking/JoinHandoff.h"
#include "Social/SocialClient.h"
#include "UI/UIBrand.h"
#include "Xr/InputAction.h"

#include <glm/vec4.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Object;
} // namespace engine

namespace engine::ui {
class Button;
class Canvas;
class InputField;
class Label;
class RectTransform;
} // namespace engine::ui

namespace quamel {

/// The menu of the Home scene, a popup that either thumbstick click opens and closes. From it the user joins a
/// room by code, goes to the avatars, manages friends, renames themself and sets the comfort options. It sits on
/// the root of the menu's canvas and finds its panels and controls there by name (the names `BuildHomeMenu`
/// gives them); only the friend rows are made at run time.
///
/// A join writes the hand-off keys, starts the room-join call early for the room session to pick up, and loads
/// "InRoom". While the menu is shown `IsOpen` is true, for locomotion to keep the user still meanwhile.
class HomeMenu : public PopupCanvas {
public:
    /// The preference that holds the code of the room last joined.
    static constexpr const char* LastJoinedCodeKey = JoinHandoff::CodeKey;
    static constexpr glm::vec4 ComfortActive = UIBrand::Selected;
    static constexpr glm::vec4 ComfortInactive = UIBrand::SelectedIdle;
    /// The poll of the friends panel, and how long an unfriend tap waits for its confirming second tap.
    static constexpr double FriendsPollSeconds = 5;
    static constexpr double UnfriendConfirmSeconds = 3;
    /// Rows the friends panel shows at most; the rest are counted in its status.
    static constexpr int MaxFriendRows = 5;

    /// Whether a Home menu is shown. False once the menu is hidden or gone.
    static bool IsOpen();

    /// The head camera's object; the main camera's when unset at a toggle.
    engine::Ref<engine::Object> Camera;
    /// Metres ahead of the camera at which the menu opens.
    float DistanceFromUser = 1.3F;

    PopupPriority Priority() const override { return PopupPriority::QuickMenu; }
    PopupKeepAlive KeepAliveMode() const override { return PopupKeepAlive::Hidden_CanvasGroup; }

    /// Shows the panel of that key ("main", "rooms", "friends") and hides the others; an unknown key hides all.
    void OpenPanel(const std::string& name);
    const std::string& ActivePanel() const { return _activePanel; }
    /// Joins the room with this code as given: refused while an update is forced, otherwise the hand-off is
    /// written, the join call started early, and "InRoom" loaded.
    void JoinViaCode(const std::string& code);

    /// Fetches the friend requests and friends again, unless a fetch is running.
    void FetchFriends();
    /// Tell the backend, then fetch again; a failure is only logged, and the fetch shows what the backend holds.
    void FriendsAccept(const std::string& userId);
    void FriendsDecline(const std::string& userId);
    void FriendsUnfriend(const std::string& userId);

    /// Asks the backend for the room's join ticket and keeps it for the room session; a failure is only logged.
    /// Runs to its end whatever becomes of the scene.
    static engine::Task<> PreWarmJoinAsync(std::string apiBase, std::string code);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;
    void OnDestroyed() override;
    void OnShown() override;
    void OnHidden() override;

private:
    // The shell and the rooms panel.
    void CreateStickActions();
    void CachePanels();
    void WireButtons();
    void WireButton(const std::string& panelKey, const char* objectName, void (HomeMenu::*handler)());
    engine::ui::Button* FindButton(const std::string& panelKey, const char* objectName) const;
    engine::Object* FindInPanel(const std::string& panelKey, const char* objectName) const;
    void FindControls();
    void HideGroup();
    void AutoJoinWhenAsked();
    void Toggle();
    void OpenMainPanel() { OpenPanel("main"); }
    void OpenRoomsPanel() { OpenPanel("rooms"); }
    void OpenMyRoomAsync();
    void JoinFriendAsync();
    void OpenAvatarsPicker();
    void RefreshLastCodeChip();
    void OnLastCodeChipTapped();
    void SetRoomsStatus(const std::string& text);
    void PlayError();

    // The friends panel.
    enum class FriendAction { Accept, Decline, Unfriend };
    void OpenFriendsPanel();
    engine::Task<> FetchFriendsAsync();
    engine::Task<> FriendsActionAsync(std::string userId, FriendAction action);
    void EnsureSocial();
    /// With no text: the empty-lists hint, or nothing.
    void SetFriendsStatus(const std::optional<std::string>& text = std::nullopt);
    void RebuildFriendsRows();
    /// What the friends panel's rows show, to tell whether a fetch changed it.
    std::string FriendsShown() const;
    engine::Object& MakeFriendsRow(float y, float rowW, float rowH);
    void AddFriendsRowLabel(engine::Object& row, const std::string& text, float x, float w, float h,
                            glm::vec4 color = glm::vec4(1), float fontSize = 16);
    engine::ui::Button& MakeFriendsRowBtn(engine::Object& row, const std::string& label, float x, float w, float h,
                                          glm::vec4 background);
    void AddRequestRow(const SocialClient::PendingReq& request, float y);
    void AddFriendRow(const SocialClient::Friend& friendRecord, float y);
    void OnUnfriendTapped(const std::string& friendId);
    bool IsUnfriendArmed(const std::string& friendId) const;
    engine::Task<> FriendsPollCo();

    // The name and comfort controls of the main panel.
    void RepaintNameLabel();
    void BeginNameEdit();
    engine::Task<> NameEditCo();
    void WireComfortButtons();
    void RepaintComfortToggles();
    static void PaintToggleButton(engine::ui::Button* button, bool active);

    std::optional<engine::InputAction> _leftClick;
    std::optional<engine::InputAction> _rightClick;
    bool _prevLeftPressed = true;
    bool _prevRightPressed = true;

    engine::Ref<engine::ui::Canvas> _canvas;
    std::map<std::string, engine::Ref<engine::Object>> _panels;
    std::string _activePanel = "main";
    engine::Ref<engine::ui::Label> _roomsStatus;
    engine::Ref<engine::ui::InputField> _friendCodeField;
    engine::Ref<engine::ui::Button> _lastCodeChip;
    engine::Ref<engine::ui::Label> _lastCodeChipLabel;

    std::optional<SocialClient> _social;
    std::vector<SocialClient::PendingReq> _incoming;
    std::vector<SocialClient::Friend> _friends;
    std::vector<engine::Ref<engine::Object>> _friendRows;
    bool _fetching = false;
    bool _fetchedOnce = false;
    std::string _unfriendArmedId;
    double _unfriendArmedAt = 0;
    bool _pollRunning = false;
    engine::Ref<engine::ui::Label> _friendsStatus;
    engine::Ref<engine::ui::RectTransform> _friendsRows;

    engine::Ref<engine::ui::Label> _nameLabel;
    engine::Ref<engine::ui::Button> _walkButton;
    engine::Ref<engine::ui::Button> _teleportButton;
    engine::Ref<engine::ui::Button> _smoothTurnButton;
    engine::Ref<engine::ui::Button> _snapTurnButton;
};

} // namespace quamel
