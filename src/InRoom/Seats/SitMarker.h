#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace engine {
class Material;
class MeshRenderer;
class SphereCollider;
} // namespace engine

namespace quamel {

/// On a seat's node: the seat that a world's manifest declares, shown as a small spinning diamond above it while
/// the seat is vacant, which the user aims at to ask the host for the seat. An occupied seat shows no diamond and
/// cannot be aimed at. The seat node's origin is where a seated user's feet go.
class SitMarker : public engine::Component {
public:
    static constexpr float DiamondScale = 0.1F;
    static constexpr float HoverScaleMul = 1.6F;
    static constexpr glm::vec3 DiamondOffset{0, 0.65F, 0};
    static constexpr const char* SeatLayerName = "QUAMEL_Seat";
    static constexpr const char* DiamondName = "[QUAMEL_SeatDiamond]";
    static constexpr glm::vec4 VacantColor{0.95F, 0.95F, 0.97F, 1};
    static constexpr glm::vec4 OccupiedColor{0.91F, 0.32F, 0.42F, 1};
    static constexpr glm::vec4 LocalOccupiedColor{0.40F, 0.74F, 0.36F, 1};

    /// Turns the diamond about its own vertical axis, on scaled time.
    class IdleSpin : public engine::Component {
    public:
        float DegPerSec = 12;

    protected:
        void OnUpdate() override;
    };

    /// The seat's id: the manifest element's id, the key in sit events and in the room state's seats.
    std::string MarkerId;
    /// Degrees: the yaw that a seated user faces.
    float SeatYaw = 0;
    /// Metres: how near the desktop preview's sit key must be.
    float InteractRadius = 1.2F;

    /// Builds the diamond once, on the layer named "QUAMEL_Seat" (the default layer when none has that name); a
    /// second call does nothing. The room's sit controller, when there is one, paints it with the occupancy it
    /// already knows, so that a seat built after the room state arrived does not show as free.
    void BuildVisuals();
    /// An empty name means vacant.
    void SetOccupancy(const std::string& occupantDisplay, bool occupiedByLocal);
    void SetHovered(bool hovered);

    /// The diamond's world position; without a diamond, the point where it would float.
    glm::vec3 PickPoint() const;
    /// The diamond exists and shows, that is the seat is vacant.
    bool IsSelectable() const;
    bool IsHovered() const { return _hovered; }
    engine::Object* Diamond() const { return _diamond.Get(); }
    const std::string& OccupantDisplay() const { return _occupant; }
    /// The tint of the diamond as drawn, hover lightening included.
    glm::vec4 ShownTint() const;

private:
    void ApplyTint();

    engine::Ref<engine::Object> _diamond;
    engine::Ref<engine::MeshRenderer> _renderer;
    engine::Ref<engine::SphereCollider> _collider;
    std::shared_ptr<engine::Material> _material;
    std::string _occupant;
    bool _hovered = false;
    glm::vec4 _baseTint = VacantColor;
    glm::vec3 _baseScale{DiamondScale};
};

} // namespace quamel
