/*
 * Keeps the friends panel in step with the social backend. FetchFriendsAsync fills _incoming and
 * _friends, and RebuildFriendsRows turns them into rows whose buttons carry the ids they act on. A
 * tap goes through FriendsActionAsync, which sends the call and then fetches again, so the lists
 * change by what the backend answers and not by what was tapped. FriendsPollCo repeats the fetch
 * while the panel is open, and _fetching keeps two fetches from overlapping.
 */
#include "Canvas/Button.h"
#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Core/Json.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "Home/Menu/HomeMenu.h"
#include "Scene/Object.h"
#include "UI/UIBuild.h"

#include <fmt/format.h>

#include <exception>

namespace quamel {

namespace {

constexpr const char* FriendsKey = "friends";

constexpr float RowWidth = 520;
constexpr float RowHeight = 48;
/// A row and the gap under it.
constexpr float RowPitch = 56;
constexpr float LabelHeight = 38;
constexpr float ButtonHeight = 34;
constexpr float PresenceFontSize = 13;

constexpr glm::vec4 RowColor{0.18F, 0.2F, 0.26F, 1};
constexpr glm::vec4 AcceptColor{0.22F, 0.55F, 0.34F, 1};
constexpr glm::vec4 QuietButtonColor{0.25F, 0.27F, 0.34F, 1};
constexpr glm::vec4 ArmedColor{0.8F, 0.3F, 0.32F, 1};
constexpr glm::vec4 OnlineColor{0.45F, 0.95F, 0.6F, 1};
constexpr glm::vec4 OfflineColor{0.55F, 0.58F, 0.66F, 1};

struct Presence {
    std::string Text;
    glm::vec4 Color;
};

// A room code outranks the online flag: a record that has a code counts as online even when
// is_online is false.
Presence PresenceOf(const SocialClient::Friend& record)
{
    if (!record.current_room_code.empty())
        return {"● in " + record.current_room_code, OnlineColor};
    if (record.is_online)
        return {"● online", OnlineColor};
    return {"○ offline", OfflineColor};
}

} // namespace

// The panel is opened before the fetch, because a finished fetch rebuilds the rows only while
// _activePanel holds this key.
void HomeMenu::OpenFriendsPanel()
{
    OpenPanel(FriendsKey);
    FetchFriends();
}

void HomeMenu::FetchFriends()
{
    StartTask(FetchFriendsAsync());
}

// One fetch runs at a time; a call that arrives meanwhile returns at once and is not queued. The
// flag is set before the first co_await, so a second call cannot slip in between.
engine::Task<> HomeMenu::FetchFriendsAsync()
{
    if (_fetching)
        co_return;
    _fetching = true;
    // Taken before anything is awaited, to be compared with the state after the answers: the lists
    // may change in the meantime, and so may the armed unfriend button.
    const std::string shown = FriendsShown();
    // Only until a fetch has succeeded. Later polls leave the text alone while they wait, so it
    // does not flicker at each poll.
    if (!_fetchedOnce)
        SetFriendsStatus("Loading…");
    try {
        // Inside the try, so that a client that cannot be made is reported like a failed
        // connection.
        EnsureSocial();
        const auto pending = co_await _social->ListPending();
        const auto friends = co_await _social->ListFriends();
        // Both lists are replaced only once both have answered, so a failure keeps the previous rows.
        _incoming.clear();
        // No answer counts as no requests. Requests the user sent are left out, since a request
        // row offers Accept and Decline, which are for the one who was asked.
        if (pending)
            for (const SocialClient::PendingReq& request : pending->items)
                if (!request.requested_by_me)
                    _incoming.push_back(request);
        _friends = friends ? friends->items : std::vector<SocialClient::Friend>{};
        _fetchedOnce = true;
        // Comes after both lists are set: without a text of its own, the status is chosen by
        // whether they are empty.
        SetFriendsStatus();
    } catch (const std::exception& error) {
        SetFriendsStatus("Friends unavailable — check connection.");
        engine::Log::Warning("[HomeMenu] friends fetch failed: {}", error.what());
    }
    // A failed fetch arrives here too, so the next poll can try again.
    _fetching = false;
    // Rows are rebuilt only when what they show changed: a rebuild under a pointer that is pressing a row's button
    // would swallow the click.
    if (_activePanel == FriendsKey && FriendsShown() != shown)
        RebuildFriendsRows();
}

// Writes the state behind the rows as one string, so that two moments can be compared with a plain
// !=. It covers entries beyond MaxFriendRows as well, since they count in the \"+N more\" text.
// With no requests, one friend and that friend's button armed, it reads as '|', the friend's JSON,
// '|' and the id.
std::string HomeMenu::FriendsShown() const
{
    std::string shown;
    for (const SocialClient::PendingReq& request : _incoming)
        shown += engine::json::Write(request);
    shown += '|';
    for (const SocialClient::Friend& entry : _friends)
        shown += engine::json::Write(entry);
    // An unfriend tap that has expired shows as armed until the rows are rebuilt.
    if (IsUnfriendArmed(_unfriendArmedId))
        shown += '|' + _unfriendArmedId;
    return shown;
}

void HomeMenu::FriendsAccept(const std::string& userId)
{
    StartTask(FriendsActionAsync(userId, FriendAction::Accept));
}

void HomeMenu::FriendsDecline(const std::string& userId)
{
    StartTask(FriendsActionAsync(userId, FriendAction::Decline));
}

void HomeMenu::FriendsUnfriend(const std::string& userId)
{
    StartTask(FriendsActionAsync(userId, FriendAction::Unfriend));
}

// The id is taken by value: the coroutine goes on after its caller has returned, and a reference
// could by then point at a string that is gone.
engine::Task<> HomeMenu::FriendsActionAsync(std::string userId, FriendAction action)
{
    struct Call {
        const char* Verb;
        engine::Task<> (SocialClient::*Send)(std::string) const;
    };
    // Indexed by the value of FriendAction, so the entries must stand in the enum's order. A new
    // action needs its entry at the matching place.
    static constexpr Call Calls[] = {{"accept", &SocialClient::AcceptRequest},
                                     {"decline", &SocialClient::DeclineRequest},
                                     {"unfriend", &SocialClient::Unfriend}};
    const Call& call = Calls[static_cast<int>(action)];
    try {
        EnsureSocial();
        co_await ((*_social).*call.Send)(userId);
    } catch (const std::exception& error) {
        // The fetch that follows shows what the backend really holds.
        engine::Log::Warning("[HomeMenu] {} failed: {}", call.Verb, error.what());
    }
    // Outside the try, so the lists are asked for again after a failure as well as after a
    // success.
    FetchFriends();
}

void HomeMenu::EnsureSocial()
{
    if (!_social)
        _social = SocialClient::Default();
}

// A given text is shown as it is. Without one, the hint for newcomers appears only when there are
// neither requests nor friends; otherwise the line is emptied, which also removes an earlier
// \"Loading…\" or error.
void HomeMenu::SetFriendsStatus(const std::optional<std::string>& text)
{
    engine::ui::Label* label = _friendsStatus.Get();
    if (!label)
        return;
    if (text)
        label->Text = *text;
    else if (_incoming.empty() && _friends.empty())
        label->Text = "No friends yet — point at someone in a room and tap Add Friend.";
    else
        label->Text = "";
}

engine::Task<> HomeMenu::FriendsPollCo()
{
    // Ties _pollRunning to the life of the coroutine: the destructor clears it when the loop ends
    // and also when the coroutine is destroyed in the middle of a wait.
    struct RunningFlag {
        bool& Running;
        explicit RunningFlag(bool& running)
            : Running(running)
        {
            Running = true;
        }
        ~RunningFlag() { Running = false; }
    } running(_pollRunning);

    while (_activePanel == FriendsKey && IsShown()) {
        // Waits first, because opening the panel has already fetched. The loop tests the panel
        // before the wait, so closing it during the wait still lets one more fetch through; that
        // one updates the lists but not the rows.
        co_await engine::Wait::RealSeconds(FriendsPollSeconds);
        FetchFriends();
    }
}

// Throws away the old rows and builds new ones, requests before friends, both counted against the
// same MaxFriendRows. Rows are placed downwards from the top of the area, at y = 0, -56, -112 and
// so on.
void HomeMenu::RebuildFriendsRows()
{
    if (!_friendsRows)
        return;
    for (const engine::Ref<engine::Object>& row : _friendRows)
        if (engine::Object* object = row.Get()) {
            // Gone from sight now, not only at the end of the frame, so old and new rows never overlap.
            object->SetActive(false);
            engine::Destroy(object);
        }
    _friendRows.clear();

    const std::size_t total = _incoming.size() + _friends.size();
    std::size_t shown = 0;
    float y = 0;
    for (const SocialClient::PendingReq& request : _incoming) {
        if (shown >= MaxFriendRows)
            break;
        AddRequestRow(request, y);
        ++shown;
        y -= RowPitch;
    }
    for (const SocialClient::Friend& record : _friends) {
        if (shown >= MaxFriendRows)
            break;
        AddFriendRow(record, y);
        ++shown;
        y -= RowPitch;
    }
    // Were the limit 5, two requests and six friends would show both requests and three friends,
    // and the text would say +3 more.
    if (shown < total && _friendsStatus)
        SetFriendsStatus(fmt::format("+{} more — see the People tab in your room.", total - shown));
}

// The columns lie within the 520 of the row: text 10 to 310, Accept 318 to 414, Decline 422 to
// 512. The id is copied into the handlers because the request itself belongs to _incoming, which
// the next fetch replaces.
void HomeMenu::AddRequestRow(const SocialClient::PendingReq& request, float y)
{
    engine::Object& row = MakeFriendsRow(y, RowWidth, RowHeight);
    AddFriendsRowLabel(row, request.display_name + "  wants to be friends", 10, 300, LabelHeight);
    const std::string id = request.id;
    MakeFriendsRowBtn(row, "Accept", 318, 96, ButtonHeight, AcceptColor).OnClick.Subscribe(this, [this, id] {
        FriendsAccept(id);
    });
    MakeFriendsRowBtn(row, "Decline", 422, 90, ButtonHeight, QuietButtonColor).OnClick.Subscribe(this, [this, id] {
        FriendsDecline(id);
    });
}

// Name 10 to 210, presence 216 to 336, Join 344 to 422, unfriend 470 to 514. Join appears only
// with a room code, and the unfriend button keeps its place without it.
void HomeMenu::AddFriendRow(const SocialClient::Friend& record, float y)
{
    engine::Object& row = MakeFriendsRow(y, RowWidth, RowHeight);
    AddFriendsRowLabel(row, record.display_name, 10, 200, LabelHeight);
    const Presence presence = PresenceOf(record);
    AddFriendsRowLabel(row, presence.Text, 216, 120, LabelHeight, presence.Color, PresenceFontSize);
    if (!record.current_room_code.empty()) {
        const std::string code = record.current_room_code;
        MakeFriendsRowBtn(row, "Join", 344, 78, ButtonHeight, UIBrand::Selected).OnClick.Subscribe(this, [this, code] {
            JoinViaCode(code);
        });
    }
    const std::string id = record.id;
    const bool armed = IsUnfriendArmed(id);
    MakeFriendsRowBtn(row, armed ? "Sure?" : "✕", 470, 44, ButtonHeight, armed ? ArmedColor : QuietButtonColor)
        .OnClick.Subscribe(this, [this, id] { OnUnfriendTapped(id); });
}

// Needs _friendsRows to be set, which RebuildFriendsRows checks before it adds any row.
engine::Object& HomeMenu::MakeFriendsRow(float y, float rowW, float rowH)
{
    // Pivoted at its top, so that y is the row's top edge.
    engine::ui::Image& row =
        UIBuild::Panel(_friendsRows->Object(), "FriendRow", UIPlace::At({0.5F, 1}, {0, y}, {rowW, rowH}), RowColor);
    // Remembered here so that the next rebuild can find the row and remove it.
    _friendRows.emplace_back(&row.Object());
    return row.Object();
}

// Anchored at the middle of the row's left edge: x is where the text box begins, and it is centred
// in the row's height.
void HomeMenu::AddFriendsRowLabel(engine::Object& row, const std::string& text, float x, float w, float h,
                                  glm::vec4 color, float fontSize)
{
    UILabelStyle style;
    style.FontSize = fontSize;
    style.Color = color;
    UIBuild::Label(row, "Label", UIPlace::At({0, 0.5F}, {x, 0}, {w, h}), text, style);
}

engine::ui::Button& HomeMenu::MakeFriendsRowBtn(engine::Object& row, const std::string& label, float x, float w,
                                                float h, glm::vec4 background)
{
    UIButtonStyle style;
    style.Color = background;
    return UIBuild::Button(row, label, UIPlace::At({0, 0.5F}, {x, 0}, {w, h}), style);
}

// Unfriending takes two taps on the same friend within UnfriendConfirmSeconds. The first arms the
// button and repaints it as \"Sure?\", the second sends the call. Only one id is held, so arming
// another friend disarms the one before.
void HomeMenu::OnUnfriendTapped(const std::string& friendId)
{
    if (IsUnfriendArmed(friendId)) {
        // Cleared before the rebuild, or the new row would be drawn armed again.
        _unfriendArmedId.clear();
        RebuildFriendsRows();
        // friendId refers to the string inside the tapped button's handler. It can still be read
        // after the rebuild because the old row is destroyed only at the end of the frame.
        FriendsUnfriend(friendId);
        return;
    }
    _unfriendArmedId = friendId;
    _unfriendArmedAt = engine::Time::Unscaled();
    RebuildFriendsRows();
}

// Uses unscaled time, so a slowed or paused game clock does not stretch the time to confirm. Armed
// at 100 s, the button stays armed while the clock is below 100 + UnfriendConfirmSeconds.
bool HomeMenu::IsUnfriendArmed(const std::string& friendId) const
{
    return !_unfriendArmedId.empty() && _unfriendArmedId == friendId
           && engine::Time::Unscaled() - _unfriendArmedAt < UnfriendConfirmSeconds;
}

} // namespace quamel
