#pragma once

#include "Auth/TokenStore.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class InputAction;
class Material;
} // namespace engine

namespace quamel {

class InteractEventsSync;
class RoomSession;
class RoomStateSync;
class SitController;
class SitMarker;

/// On the room session's object: the right controller picks a vacant seat to ask the host for. Every frame it
/// follows the right pointer, chooses the seat aimed at (the seat the ray hits, else the nearest in angle within a
/// narrow cone, so that small diamonds are easy to hit), highlights it and draws a thin laser to it. The trigger's
/// press asks the host for that seat ("sit.request"); B asks to stand up through the sit controller. Nothing local
/// changes until the host's room state says so.
class SeatInteractor : public engine::Component {
public:
    static constexpr glm::vec4 LaserHoverColor{0.91F, 0.32F, 0.42F, 0.55F};
    static constexpr float LaserRadius = 0.006F;
    static constexpr float ConeHalfAngleDeg = 8;
    static constexpr float MinSelectRange = 0.15F;
    static constexpr float MaxSelectRange = 10;
    static constexpr const char* LaserName = "[QUAMEL_SeatLaser]";
    static constexpr const char* TriggerBinding = "/user/hand/right/input/trigger/value";
    static constexpr const char* ReleaseBinding = "/user/hand/right/input/b/click";
    static constexpr int PoseSearchFrames = 60;
    static constexpr int DiagnosticFrames = 60;

    /// Set by the room session's wiring.
    engine::Ref<InteractEventsSync> InteractEvents;
    std::shared_ptr<quamel::TokenStore> TokenStore;
    /// Handed over by the wiring too; the interactor does not read them.
    engine::Ref<RoomSession> Room;
    engine::Ref<RoomStateSync> RoomState;
    /// Set in the scene: B goes to it.
    engine::Ref<SitController> Controller;
    /// Layers of the seat ray; 0 takes the layer named "QUAMEL_Seat".
    int SeatLayer = 0;
    bool DebugLog = false;

    SeatInteractor();
    ~SeatInteractor() override;

    /// The seat aimed at from `origin` along `aimDir` among the selectable ones: the nearest that a ray of
    /// `MaxSelectRange` meets on `layerMask` (all layers for 0), at angle 0; else the one nearest in angle below
    /// `ConeHalfAngleDeg` between `MinSelectRange` and `MaxSelectRange` away, the nearer of two at one angle. None,
    /// with both outputs at +infinity, when no seat qualifies.
    static SitMarker* SelectSeatByConeStatic(glm::vec3 origin, glm::vec3 aimDir, int layerMask, float& chosenAngleDeg,
                                             float& chosenDist);
    /// The mask of the seat layer, or every layer when no layer has that name.
    static int DefaultSeatMask();

    /// The first active "ControllerPointerPose" whose path names the right hand; a walk of the whole scene.
    static engine::Object* FindRightPointerPose();

    /// Asks the host to free the seat; nothing without the interact events or a seat id.
    void EmitSitRelease(const std::string& seatId);

    SitMarker* Hovered() const { return _hovered.Get(); }
    engine::Object* Laser() const { return _laser.Get(); }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void Emit(const char* type, const std::string& seatId);
    bool FindPointerPose();
    void Highlight(SitMarker* chosen);
    void ClearHighlights();
    void PoseLaser(glm::vec3 from, glm::vec3 to);
    void HideLaser();
    bool DiagnosticDue();
    void Diagnose(glm::vec3 origin, glm::vec3 aim, const SitMarker* chosen, float angle, float distance);
    void ReadTrigger();

    std::unique_ptr<engine::InputAction> _trigger;
    std::unique_ptr<engine::InputAction> _release;
    engine::Ref<engine::Object> _pointerPose;
    engine::Ref<engine::Object> _laser;
    std::shared_ptr<engine::Material> _laserMaterial;
    engine::Ref<SitMarker> _hovered;
    std::vector<engine::Ref<SitMarker>> _highlighted;
    std::int64_t _lastPoseSearchFrame = -10000;
    std::int64_t _lastDiagnosticFrame = -10000;
    bool _diagnosticSnapshotDone = false;
    bool _triggerHeld = false;
};

} // namespace quamel
