/*
 * Draws an immediate-mode GUI over the window. Once OnGui has been asked for with an engine
 * running, RunPass is called at the Runtime stage: it raises the event, and the listeners' calls
 * to DrawRect, Label, Box and Button fill a mesh builder. The result is uploaded as the screen
 * overlay only when it differs from the last one. All state sits in one GuiState in the context's
 * slot, and drawing calls outside a pass do nothing.
 */
#include "Canvas/ScreenGui.h"

#include "Canvas/CanvasMaterials.h"
#include "Canvas/CanvasMeshBuilder.h"
#include "Core/Context.h"
#include "Core/Log.h"
#include "Render/Color.h"
#include "Render/Graphics.h"
#include "Render/Material.h"
#include "Render/Mesh.h"
#include "Scene/Engine.h"
#include "Text/GlyphAtlas.h"
#include "Xr/DesktopInput.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine::ui {

namespace {

using MouseButton = DesktopInput::MouseButton;

/// A text laid out in an earlier call, kept while some frame's GUI still draws it.
struct CachedText {
    std::string Text;
    TextSettings Settings;
    TextGeometry Geometry;
    // Set when a pass draws the text and cleared at the pass's end, where texts that were not
    // drawn are dropped.
    bool Used = false;
};

/// The GUI of the running engine: the frame's drawing, what the window draws of it, and the mouse press that a
/// button's click must have begun on.
struct GuiState : Lifetime {
    Event<> OnGui;
    bool Hooked = false;
    bool Drawing = false;
    glm::vec2 Screen{0};
    // Where the left button went down, in window coordinates; empty while it is up or if the
    // cursor was locked at the press.
    std::optional<glm::vec2> PressedAt;
    // Building is filled by the current pass, while Built holds what was last uploaded and is
    // there to compare against.
    CanvasMeshBuilder Building;
    CanvasMeshBuilder Built;
    bool Uploaded = false;
    std::unique_ptr<CanvasMaterials> Materials;
    ScreenOverlay Overlay;
    std::vector<CachedText> Texts;
};

GuiState& State()
{
    return Context::Current().Slot<GuiState>();
}

/// Over the picture whatever the scene's depth there, and from either side.
void DrawOnTop(Material* material)
{
    if (!material)
        return;
    material->SetFloat("_ZTest", RenderState::Always);
    material->SetFloat("_Cull", RenderState::CullOff);
}

void Upload(GuiState& gui)
{
    // Materials and mesh are made at the first upload and reused from then on.
    if (!gui.Materials) {
        gui.Materials = std::make_unique<CanvasMaterials>("the screen GUI");
        DrawOnTop(gui.Materials->Image().get());
        DrawOnTop(gui.Materials->Text().get());
        gui.Overlay.Geometry = std::make_shared<Mesh>();
        gui.Overlay.Geometry->Name = "ScreenGui";
    }
    gui.Overlay.Materials = gui.Materials->Write(gui.Built, 1, *gui.Overlay.Geometry);
    gui.Overlay.Size = gui.Screen;
    Graphics::SetScreenOverlay(gui.Overlay);
    gui.Uploaded = true;
}

void RunPass(GuiState& gui)
{
    gui.Building.Clear();
    gui.Screen = DesktopInput::WindowSize();
    // Taken before the event is raised, so that buttons see a press in the frame it happens.
    if (DesktopInput::Pressed(MouseButton::Left))
        gui.PressedAt = DesktopInput::CursorLocked() ? std::nullopt : std::optional(DesktopInput::PointerPosition());
    gui.Drawing = true;
    try {
        gui.OnGui.Raise();
    } catch (...) {
        // An exception from a listener is logged and goes no further, so the pass still finishes
        // and Drawing is turned off again.
        Log::Exception(std::current_exception(), "  at the screen GUI");
    }
    gui.Drawing = false;
    // Cleared only after the event, because Button still needs the press position in the frame of
    // the release.
    if (!DesktopInput::Held(MouseButton::Left))
        gui.PressedAt.reset();
    std::erase_if(gui.Texts, [](const CachedText& text) { return !text.Used; });
    for (CachedText& text : gui.Texts)
        text.Used = false;
    // The size is compared too, since the same drawing has to be uploaded again for a window of
    // another size.
    if (gui.Uploaded && gui.Building == gui.Built && gui.Overlay.Size == gui.Screen)
        return;
    // Swapping avoids a copy; the old drawing left in Building is cleared at the start of the next
    // pass.
    std::swap(gui.Building, gui.Built);
    Upload(gui);
}

/// The GUI's own space: pixels with y up from the bottom left, as the overlay is drawn.
UiRect ToOverlay(const GuiState& gui, const ScreenRect& rect)
{
    // In a window 600 high, a rect with Y 10 and height 30 runs from 560 to 590 in the overlay.
    const float bottom = gui.Screen.y - rect.Y - rect.Height;
    return {{rect.X, bottom}, {rect.X + rect.Width, bottom + rect.Height}};
}

// The reference points into the Texts vector and holds only until the next call, which may add an
// entry and move the others.
const TextGeometry& LaidOut(GuiState& gui, std::string_view text, const TextSettings& settings)
{
    // A cached text laid out for another atlas layout is not reused, as its glyphs may have moved
    // in the atlas.
    const std::uint64_t layout = GlyphAtlas::Shared().Layout();
    for (CachedText& cached : gui.Texts)
        if (cached.Text == text && cached.Settings == settings && cached.Geometry.AtlasLayout == layout) {
            cached.Used = true;
            return cached.Geometry;
        }
    CachedText& made = gui.Texts.emplace_back();
    made.Text = std::string(text);
    made.Settings = settings;
    made.Geometry = LayoutText(text, settings);
    made.Used = true;
    return made.Geometry;
}

/// Over the button, with the cursor free to point at it.
bool PointerOver(const ScreenRect& rect)
{
    return !DesktopInput::CursorLocked() && rect.Contains(DesktopInput::PointerPosition());
}

} // namespace

GuiStyle GuiStyle::Label()
{
    return {};
}

GuiStyle GuiStyle::Box()
{
    GuiStyle style;
    style.Alignment = HorizontalAlignment::Center;
    style.Padding = glm::vec4(6);
    style.Background = {0.09F, 0.09F, 0.11F, 0.86F};
    return style;
}

GuiStyle GuiStyle::Button()
{
    GuiStyle style;
    style.Alignment = HorizontalAlignment::Center;
    style.Vertical = VerticalAlignment::Midline;
    style.Padding = glm::vec4(6);
    style.WordWrap = false;
    style.Background = {0.24F, 0.24F, 0.28F, 0.96F};
    style.HoverBackground = {0.32F, 0.32F, 0.37F, 0.98F};
    style.PressedBackground = {0.16F, 0.16F, 0.19F, 1};
    return style;
}

Event<>& ScreenGui::OnGui()
{
    GuiState& gui = State();
    // Without an engine Hooked stays false and a later call tries again; once it is set, further
    // calls cannot add a second pass per frame.
    if (!gui.Hooked)
        if (Engine* engine = Engine::TryCurrent()) {
            engine->Stage(FrameStage::Runtime).Subscribe(&gui, [&gui] { RunPass(gui); });
            gui.Hooked = true;
        }
    return gui.OnGui;
}

glm::vec2 ScreenGui::ScreenSize()
{
    return DesktopInput::WindowSize();
}

void ScreenGui::DrawRect(const ScreenRect& rect, glm::vec4 color)
{
    GuiState& gui = State();
    if (!gui.Drawing)
        return;
    gui.Building.AddRect(CanvasBatchKind::Image, nullptr, ToOverlay(gui, rect), glm::vec2(0), glm::vec2(1),
                         Color::ToLinear(color));
}

void ScreenGui::Label(const ScreenRect& rect, std::string_view text, const GuiStyle& style)
{
    GuiState& gui = State();
    if (!gui.Drawing || text.empty())
        return;
    // Padding is read as left, right, top, bottom: x and w move the lower left corner, y and z the
    // upper right.
    const UiRect outer = ToOverlay(gui, rect);
    // Padding is given top down; the overlay runs bottom up.
    const UiRect inner{outer.Min + glm::vec2(style.Padding.x, style.Padding.w),
                       outer.Max - glm::vec2(style.Padding.y, style.Padding.z)};
    TextSettings settings;
    settings.FontSize = style.FontSize;
    settings.Style.Bold = style.Bold;
    settings.Alignment = style.Alignment;
    settings.Vertical = style.Vertical;
    // Padding larger than the rect would give a negative size: a height of 10 with 6 above and
    // below comes to -2 and is raised to 0.
    settings.BoxSize = glm::max(inner.Size(), glm::vec2(0));
    settings.WordWrap = style.WordWrap;
    settings.RichText = style.RichText;
    // Clips to the whole rect, so text may run into the padding but not beyond it. The clip is
    // lifted afterwards so that it does not cut later drawing.
    gui.Building.SetClip(&outer);
    gui.Building.AddText(LaidOut(gui, text, settings), inner.Center(), style.TextColor);
    gui.Building.SetClip(nullptr);
}

void ScreenGui::Box(const ScreenRect& rect, std::string_view text, const GuiStyle& style)
{
    // The background goes in first so that the text lies over it.
    DrawRect(rect, style.Background);
    Label(rect, text, style);
}

bool ScreenGui::Button(const ScreenRect& rect, std::string_view text, const GuiStyle& style)
{
    GuiState& gui = State();
    if (!gui.Drawing)
        return false;
    const bool over = PointerOver(rect);
    // The press must have begun on this rect, so pressing elsewhere, dragging here and letting go
    // is not a click.
    const bool pressedHere = gui.PressedAt && rect.Contains(*gui.PressedAt);
    const bool held = pressedHere && over && DesktopInput::Held(MouseButton::Left);
    // Dragging off a pressed button shows the plain background again, and coming back with the
    // button still held shows it pressed.
    DrawRect(rect, held ? style.PressedBackground : over ? style.HoverBackground : style.Background);
    Label(rect, text, style);
    // True only in the frame of the release, and only with the pointer still over the rect, so
    // sliding off before letting go cancels the click.
    return pressedHere && over && DesktopInput::Released(MouseButton::Left);
}

// Draws the overlay as last uploaded and does not run a pass of its own.
void ScreenGui::DrawOver(RenderTexture& target)
{
    Graphics::DrawScreenOverlay(State().Overlay, target);
}

} // namespace engine::ui
