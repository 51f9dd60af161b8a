#pragma once

#include "Canvas/EventSystem.h"
#include "Canvas/PointableCanvas.h"
#include "Canvas/PointerEventData.h"
#include "Canvas/StandaloneInputModule.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"

#include <glm/vec3.hpp>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class Transform;
} // namespace engine

namespace engine::ui {
class Canvas;
class InputModule;
} // namespace engine::ui

namespace quamel {

/// The input module that lets the headset's pointers work the canvas widgets. Pointable canvases report raw pointer
/// events (hover, unhover, select, unselect, move, cancel, each with a pointer id and a pose); the module keeps one
/// record per live pointer, projects each pointer's position onto its canvas's plane, finds the element there and
/// sends the event system's enter, exit, down, up, click, drag and drop. It also raises four events that feedback
/// components listen to: a selectable was hovered, unhovered (the pointer is over no selectable any more), selected
/// or unselected. The mouse is processed first, as the standalone module does; it reaches registered canvases only.
///
/// It sits on the scene's "EventSystem" object; canvases come to it through `CustomPointableCanvasBridge`. In
/// exclusive mode it switches off every other input module on its object, at its start and whenever another becomes
/// current. Main thread only; listeners run inside the module's processing, and may register or unregister canvases
/// there.
class CustomPointableCanvasModule : public engine::ui::StandaloneInputModule {
public:
    using CanvasEvent = engine::Event<const engine::ui::PointableCanvasEventArgs&>;

    /// One live pointer: its UI event data, the canvas it is on, and its position and select edges as the pointer
    /// events left them for the next pass.
    class Pointer {
    public:
        struct Edges {
            bool Pressed = false;
            bool Released = false;
        };

        Pointer(engine::ui::Canvas* canvas, int identifier);

        engine::ui::PointerEventData& EventData() { return _pointerEventData; }
        engine::ui::Canvas* Canvas() const { return _canvas.Get(); }
        glm::vec3 Position() const { return _position; }
        engine::Object* HoveredSelectable() const { return _hoveredSelectable.Get(); }
        bool MarkedForDeletion() const { return _markedForDeletion; }

        /// A position that arrives after a release waits for the next pass, so that the release lands where the
        /// select was let go.
        void SetPosition(glm::vec3 position);
        void Press();
        void Release();
        /// The pointer ended: it is released and will be processed once more.
        void MarkForDeletion();
        /// The edges since the last pass; clears them and takes up a position that waited.
        Edges ReadAndResetPressedReleased();
        void SetHoveredSelectable(engine::Object* selectable) { _hoveredSelectable = selectable; }

    private:
        engine::ui::PointerEventData _pointerEventData;
        engine::Ref<engine::ui::Canvas> _canvas;
        glm::vec3 _position{0};
        glm::vec3 _targetPosition{0};
        engine::Ref<engine::Object> _hoveredSelectable;
        bool _markedForDeletion = false;
        bool _pressing = false;
        bool _pressed = false;
        bool _released = false;
    };

    /// Registers the canvas with the running module, if there is one; a canvas registered twice is refused with an
    /// error.
    static void RegisterPointableCanvas(engine::ui::PointableCanvas& canvas);
    /// Unregisters the canvas from the running module, if there is one: its pointers are let go at once.
    static void UnregisterPointableCanvas(engine::ui::PointableCanvas& canvas);
    /// The live module: the one made last, or none.
    static CustomPointableCanvasModule* Instance() { return _instance.Get(); }

    static CanvasEvent& WhenSelected();
    static CanvasEvent& WhenUnselected();
    static CanvasEvent& WhenSelectableHovered();
    static CanvasEvent& WhenSelectableUnhovered();

    bool ExclusiveMode() const { return _exclusiveMode; }
    void SetExclusiveMode(bool exclusive) { _exclusiveMode = exclusive; }
    /// On (the default), a drag begins at the press position, not where the pointer crossed the drag threshold.
    void SetUseInitialPressPositionForDrag(bool use) { _useInitialPressPositionForDrag = use; }

    /// Where a pointer's position lands on a canvas's plane, straight along the canvas's normal; none for a point
    /// a metre or more behind the canvas, which no pointer on its front can be at.
    static std::optional<glm::vec3> ProjectOntoCanvas(glm::vec3 point, const engine::Transform& canvas);

    void UpdateModule() override;
    void Process() override;

protected:
    void OnCreated() override;
    void OnStart() override;
    bool MouseReaches(const engine::ui::Canvas& canvas) const override;

private:
    struct CanvasHandler {
        engine::Ref<engine::ui::PointableCanvas> Pointable;
        const engine::ui::PointableCanvas* Key = nullptr;
        engine::SubscriptionId Subscription = 0;
    };

    void AddPointerCanvas(engine::ui::PointableCanvas& canvas);
    void RemovePointerCanvas(engine::ui::PointableCanvas& canvas);
    void HandlePointerEvent(engine::ui::Canvas* canvas, const engine::ui::PointerEvent& event);
    void ForgetPointer(int identifier, bool clearSelection);
    void DisableOtherModules();

    /// One pass over a copy of the pointers; `clearAndRelease` empties the collection first and releases each.
    template <class Collection>
    void ProcessPointers(Collection& pointers, bool clearAndRelease);
    void ProcessPointer(Pointer& pointer, bool forceRelease);
    engine::ui::EventSystem::PointerFrame UpdateRaycasts(Pointer& pointer);
    engine::Object* FindFirstRaycastWithinCanvas(const engine::ui::Canvas& canvas) const;
    void HandleSelectableHover(Pointer& pointer, bool wasDragging);
    void HandleSelectablePress(Pointer& pointer, bool pressed, bool released, bool wasDragging);

    inline static engine::Ref<CustomPointableCanvasModule> _instance;

    bool _useInitialPressPositionForDrag = true;
    bool _exclusiveMode = true;
    std::map<int, std::shared_ptr<Pointer>> _pointerMap;
    std::vector<engine::ui::EventSystem::Hit> _raycastResultCache;
    std::vector<std::shared_ptr<Pointer>> _pointersForDeletion;
    std::vector<CanvasHandler> _pointerCanvasActionMap;
    std::vector<engine::ui::InputModule*> _inputModules;
    std::vector<std::shared_ptr<Pointer>> _pointersToProcessScratch;
};

} // namespace quamel
