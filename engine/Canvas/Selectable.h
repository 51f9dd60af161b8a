#pragma once

#include "Canvas/EventHandlers.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/vec4.hpp>

namespace engine::ui {

class Graphic;

/// The colours a control's graphic takes in each of its states (sRGB with alpha), and how long a change fades.
struct ColorBlock {
    glm::vec4 Normal{1, 1, 1, 1};
    glm::vec4 Highlighted{0.96F, 0.96F, 0.96F, 1};
    glm::vec4 Pressed{0.78F, 0.78F, 0.78F, 1};
    glm::vec4 Disabled{0.78F, 0.78F, 0.78F, 0.5F};
    float FadeDuration = 0.1F;
};

/// A control that a pointer can hover, press and select. Its target graphic (the graphic on its own object unless
/// set) shows the state: normal, highlighted while a pointer is over it, pressed while one holds it, or disabled
/// when it or a group above it is not interactable. A disabled control takes no pointer events.
class Selectable : public Component,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public SelectHandler,
                   public DeselectHandler {
public:
    enum class State { Normal, Highlighted, Pressed, Disabled };

    bool Interactable = true;
    Ref<Graphic> TargetGraphic;
    ColorBlock Colors;

    /// `Interactable`, and every group above it too.
    bool IsInteractable() const;
    State CurrentState() const;
    bool IsHovered() const { return _hovers > 0; }

    void OnPointerEnter(PointerEventData& data) override;
    void OnPointerExit(PointerEventData& data) override;
    void OnPointerDown(PointerEventData& data) override;
    void OnPointerUp(PointerEventData& data) override;
    void OnSelect() override {}
    void OnDeselect() override {}

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    glm::vec4 StateColor(State state) const;

    int _hovers = 0;
    bool _pressed = false;
    State _shown = State::Normal;
    glm::vec4 _fadeFrom{1};
    float _fadeElapsed = 0;
    bool _painted = false;
};

} // namespace engine::ui
