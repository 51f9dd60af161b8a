/*
 * Lays out the Home menu as one tree of canvas objects: a header and three panels that share the
 * rectangle under it. BuildHomeMenu makes the canvas, the panel builders hang labels, buttons and
 * fields on it, and the HomeMenu component is added once the tree is complete. Layout and
 * behaviour meet only through object names, so a control renamed here must be renamed where
 * HomeMenu looks it up. Positions are in canvas units, measured from the edges of the parent that
 * each UIPlace names.
 */
#include "Home/Menu/HomeMenuFrame.h"

#include "Canvas/Button.h"
#include "Canvas/Canvas.h"
#include "Canvas/CanvasGroup.h"
#include "Canvas/Label.h"
#include "Canvas/RectTransform.h"
#include "Home/Menu/HomeMenu.h"
#include "Input/PointerInput.h"
#include "Scene/Object.h"
#include "UI/UIBrand.h"
#include "UI/UIBuild.h"

namespace quamel {

namespace {

// Canvas units: a unit is 1.5 mm, so body text of 16 to 20 units reads comfortably at the 1.3 m the menu opens at.
constexpr glm::vec2 CanvasSize = HomeMenuCanvasSize;
// At this scale the 600 units of the canvas make a menu 0.9 m wide and 0.9 m high.
constexpr float CanvasScale = HomeMenuCanvasScale;
/// Where the menu waits until it is first shown: far below the floor, where no ray can meet it.
constexpr glm::vec3 OutOfSight{0, -1000, 0};
constexpr float Margin = 24;
constexpr float HeaderHeight = 76;
/// The panels share the space under the header.
constexpr float PanelTop = HeaderHeight + 16;
// 600 less a margin of 24 on either side leaves 552, and the widths inside the panels are worked
// out from that.
constexpr float ContentWidth = CanvasSize.x - 2 * Margin;
// Measured from the panel's top. A panel is 600 - 92 - 24 = 484 high, so a button of 48 placed at
// 436 ends exactly on its bottom edge. Change the header, the margin or the button height and this
// has to follow.
constexpr float BottomRow = 436;
constexpr float RowGap = 16;
constexpr float WayOutWidth = 160;
constexpr float WayOutHeight = 48;

constexpr float TitleSize = 30;
constexpr float PanelTitleSize = 24;
constexpr float MainActionSize = 26;
constexpr float ButtonSize = 20;
constexpr float BodySize = 18;
constexpr float HintSize = 17;

UILabelStyle Text(float size, glm::vec4 color, bool bold = false)
{
    UILabelStyle style;
    style.FontSize = size;
    style.Color = color;
    style.Bold = bold;
    return style;
}

UIButtonStyle MainAction()
{
    UIButtonStyle style;
    style.Color = UIBrand::Primary;
    style.FontSize = MainActionSize;
    return style;
}

// The name is the object's name for lookups; the caption goes to UIBuild::Button separately, so a
// caption can be reworded without touching the code that finds the button.
UIButtonStyle Secondary(std::string name = {})
{
    UIButtonStyle style;
    style.Color = UIBrand::Tertiary;
    style.FontSize = ButtonSize;
    style.Name = std::move(name);
    return style;
}

/// Back and close: the way out, quieter than what the panel is for.
UIButtonStyle WayOut(std::string name)
{
    UIButtonStyle style = Secondary(std::move(name));
    style.Color = UIBrand::Secondary;
    style.TextColor = UIBrand::Text;
    return style;
}

// Each panel gets the same rectangle, 552 by 484 units starting 92 below the canvas top. Offsets
// therefore mean the same in each of them, and two panels active together would lie on top of each
// other.
engine::Object& MakePanel(engine::Object& canvas, const char* name)
{
    return UIBuild::Rect(canvas, name, UIPlace::Inset(Margin, PanelTop, Margin, Margin)).Object();
}

void PanelTitle(engine::Object& panel, const char* text)
{
    UIBuild::Label(panel, "Title", UIPlace::TopLeft(0, 0, {ContentWidth, 36}), text,
                   Text(PanelTitleSize, UIBrand::TextStrong, true));
}

// These parts belong to the canvas and not to a panel, so they stay in place whichever panel is
// open. The rule ends at 78, which leaves 14 units before the panels begin at 92.
void BuildHeader(engine::Object& canvas)
{
    UIBuild::Panel(canvas, "Backdrop", UIPlace::Fill(), UIBrand::Surface);
    UIBuild::Panel(canvas, "BrandBar", UIPlace::Band(0, 6), UIBrand::Primary);
    UIBuild::Label(canvas, "Brand", UIPlace::TopLeft(Margin, 20, {300, 40}), "QUAMEL",
                   Text(TitleSize, UIBrand::TextStrong, true));
    UILabelStyle where = Text(BodySize, UIBrand::TextDim);
    where.Alignment = engine::HorizontalAlignment::Right;
    UIBuild::Label(canvas, "Place", UIPlace::TopRight(Margin, 26, {200, 30}), "Home", where);
    UIBuild::Panel(canvas, "HeaderRule", UIPlace::Band(HeaderHeight, 2, Margin), UIBrand::SurfaceSoft);
}

/// A comfort choice: its name, then the two buttons of the pair.
void ComfortRow(engine::Object& panel, float top, const char* title, const char* firstName, const char* first,
                const char* secondName, const char* second)
{
    constexpr float TitleWidth = 150;
    // The title and two gaps of 12 come off the width first: (552 - 150 - 24) / 2 = 189. The first
    // button then runs from 162 to 351 and the second from 363 to 552.
    constexpr float ChoiceWidth = (ContentWidth - TitleWidth - 2 * 12) / 2;
    constexpr float Height = 48;
    UIBuild::Label(panel, std::string(title) + "Label", UIPlace::TopLeft(0, top, {TitleWidth, Height}), title,
                   Text(BodySize, UIBrand::Text));
    UIButtonStyle choice = Secondary(firstName);
    // Both buttons start in the inactive colour, because the stored choice is not read here;
    // HomeMenu::RepaintComfortToggles marks the active one.
    choice.Color = HomeMenu::ComfortInactive;
    UIBuild::Button(panel, first, UIPlace::TopLeft(TitleWidth + 12, top, {ChoiceWidth, Height}), choice);
    // The style is used again with only the name changed, so the pair looks alike but each button
    // can still be found on its own.
    choice.Name = secondName;
    UIBuild::Button(panel, second, UIPlace::TopRight(0, top, {ChoiceWidth, Height}), choice);
}

// The rows are placed by hand from the top: name 0 to 48, join 68 to 148, the pair 168 to 228,
// comfort 252 to 392, and the close button from 436. A taller row means moving those below it.
void BuildMainPanel(engine::Object& canvas)
{
    engine::Object& panel = MakePanel(canvas, "MainPanel");
    // The label is 372 wide and the rename button begins at 552 - 164 = 388, so a long name has 16
    // units of air before it.
    UIBuild::Label(panel, "NameLabel", UIPlace::TopLeft(0, 0, {ContentWidth - 180, 48}),
                   "Name:", Text(BodySize + 2, UIBrand::TextStrong));
    UIButtonStyle rename = Secondary("ChangeNameBtn");
    rename.FontSize = 17;
    UIBuild::Button(panel, "Change name", UIPlace::TopRight(0, 0, {164, 48}), rename);

    UIButtonStyle join = MainAction();
    join.Name = "RoomsBtn";
    UIBuild::Button(panel, "Join a room", UIPlace::Band(68, 80), join);
    // Two halves with one gap: (552 - 16) / 2 = 268, so the right button begins at 284.
    constexpr float HalfWidth = (ContentWidth - RowGap) / 2;
    UIBuild::Button(panel, "Avatars", UIPlace::TopLeft(0, 168, {HalfWidth, 60}), Secondary("AvatarsBtn"));
    UIBuild::Button(panel, "Friends", UIPlace::TopRight(0, 168, {HalfWidth, 60}), Secondary("FriendsBtn"));

    UIBuild::Label(panel, "ComfortTitle", UIPlace::TopLeft(0, 252, {ContentWidth, 26}), "Comfort",
                   Text(HintSize, UIBrand::TextDim, true));
    ComfortRow(panel, 284, "Movement", "LocoWalkBtn", "Walk", "LocoTeleBtn", "Teleport");
    ComfortRow(panel, 344, "Turning", "TurnSmoothBtn", "Smooth", "TurnSnapBtn", "Snap");
    UIBuild::Button(panel, "Close", UIPlace::TopRight(0, BottomRow, {WayOutWidth, WayOutHeight}), WayOut("CloseBtn"));
}

void BuildRoomsPanel(engine::Object& canvas)
{
    engine::Object& panel = MakePanel(canvas, "RoomsPanel");
    PanelTitle(panel, "Join a room");
    UIBuild::Label(panel, "Hint", UIPlace::TopLeft(0, 40, {ContentWidth, 28}),
                   "Type the code your PC shows, or open your own room.", Text(HintSize, UIBrand::TextDim));

    UITextFieldStyle field;
    field.FontSize = 28;
    UIBuild::TextField(panel, "FriendCodeField", UIPlace::Band(80, 68), "Room code", field);

    UIButtonStyle chip;
    chip.Name = "LastCodeChip";
    chip.Color = UIBrand::SurfaceSoft;
    chip.TextColor = UIBrand::Text;
    chip.FontSize = 15;
    chip.Bold = false;
    chip.Alignment = engine::HorizontalAlignment::Left;
    UIBuild::Button(panel, "Last used:", UIPlace::TopLeft(0, 160, {280, 36}), chip);

    UIButtonStyle join = MainAction();
    join.Name = "JoinFriendBtn";
    UIBuild::Button(panel, "Join", UIPlace::Band(212, 76), join);
    UIBuild::Button(panel, "Open my room", UIPlace::Band(300, 56), Secondary("OpenMyRoomBtn"));

    // Starts empty and is filled while the menu runs. Its box ends at 368 + 56 = 424, 12 units
    // above the back button, and the ellipsis is off so that a longer message is not shortened to
    // dots.
    UILabelStyle status = Text(HintSize, UIBrand::Text);
    status.Alignment = engine::HorizontalAlignment::Center;
    status.Ellipsis = false;
    UIBuild::Label(panel, "RoomsStatus", UIPlace::TopLeft(0, 368, {ContentWidth, 56}), "", status);
    UIBuild::Button(panel, "‹ Back", UIPlace::TopLeft(0, BottomRow, {WayOutWidth, WayOutHeight}),
                    WayOut("RoomsBackBtn"));
}

// The row area starts 100 below the panel's top and is 272 high, so it ends at 372, clear of the
// back button at 436. Its width of 520 and its pitch of 48 + 8 have to agree with RowWidth and
// RowPitch in HomeMenuFriends.cpp, which fills it.
void BuildFriendsPanel(engine::Object& canvas)
{
    engine::Object& panel = MakePanel(canvas, "FriendsPanel");
    PanelTitle(panel, "Friends");
    UILabelStyle status = Text(HintSize - 1, UIBrand::TextDim);
    status.Ellipsis = false;
    UIBuild::Label(panel, "FriendsStatus", UIPlace::TopLeft(0, 42, {ContentWidth, 44}), "", status);
    // Room for five rows of 48 with 8 between them; the menu lays them out from the top.
    UIBuild::Rect(panel, "FriendsRows", UIPlace::At({0.5F, 1}, {0, -100}, {520, 5 * 48 + 4 * 8}));
    UIBuild::Button(panel, "‹ Back", UIPlace::TopLeft(0, BottomRow, {WayOutWidth, WayOutHeight}),
                    WayOut("FriendsBackBtn"));
}

} // namespace

HomeMenu& BuildHomeMenu(engine::World& world)
{
    engine::Object& root = world.Create("HomeMenu");
    auto& canvas = root.AddComponent<engine::ui::Canvas>();
    canvas.Size = CanvasSize;
    canvas.Scale = CanvasScale;
    root.Transform.SetPosition(OutOfSight);
    root.AddComponent<engine::ui::CanvasGroup>();
    MakeCanvasPointable(canvas);

    BuildHeader(root);
    BuildMainPanel(root);
    BuildRoomsPanel(root);
    BuildFriendsPanel(root);
    // Added last so that the controls HomeMenu looks for already exist, whenever it looks. The
    // root object holds the component; the caller gets only a reference.
    return root.AddComponent<HomeMenu>();
}

} // namespace quamel
