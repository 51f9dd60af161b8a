#pragma once

#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class InputAction;
class Material;
class Object;
class Renderer;
class TextMesh;
class Texture;
class Transform;
} // namespace engine

namespace quamel {

class DesktopScreenSurface;
class HostCursorReticle;
class HostSystemKeyboard;
class Locomotion;
class QuamelChannel;
class RoomStateSync;
class TokenStore;

/// The right controller as the host PC's mouse, for the room's host user alone. The first trigger press on the screen
/// takes control; from then on the laser's point goes out as mouse moves, the trigger and both grips as buttons 0, 1
/// and 2 and the right stick as the wheel, all as kind-9 packets. A press holds the host's cursor still until the
/// laser has moved more than `DragThresholdUV`, so that a shaky click stays a click. The host's real cursor comes back
/// as kind 31 and is drawn as an arrow on the screen; while the host is silent the arrow follows the laser.
///
/// A button that is down on the host when control goes, or that is let go off the screen, is released on the host at
/// the last position sent, so that no button stays stuck there. Every other user sees no laser and sends nothing.
/// Main thread only.
class HostInputClient : public engine::Component {
public:
    static constexpr std::uint8_t KindHostInput = 9;
    static constexpr std::uint8_t KindHostCursor = 31;
    static constexpr float MouseMoveSendIntervalSeconds = 1.0F / 60;
    /// Distance in screen coordinates.
    static constexpr float DragThresholdUV = 0.012F;
    static constexpr float HostCursorStaleSeconds = 1.0F;
    static constexpr float CursorLerpTau = 0.06F;
    static constexpr float DisarmOffScreenSeconds = 0.35F;
    static constexpr float AimRayLength = 50;
    /// Stick deflection beyond which a deepening push scrolls one step.
    static constexpr float WheelThreshold = 0.6F;
    static constexpr int WheelStep = 120;
    static constexpr std::size_t MaxPayloadBytes = 65536;
    static constexpr std::int64_t DiagnosticThrottleFrames = 600;
    /// The right trigger, the right grip and the left grip.
    static constexpr int ButtonCount = 3;

    static constexpr glm::vec4 LaserHoverColor{0, 0, 0, 0.55F};
    static constexpr glm::vec4 LaserIdleColor{0, 0, 0, 0.28F};
    static constexpr float CursorArrowSizeMeters = 0.07F;
    /// The arrow's tip in its texture, from the left and from the top.
    static constexpr glm::vec2 CursorTipFrac{0.0625F, 0.0625F};
    static constexpr float LaserRadius = 0.006F;
    static constexpr glm::vec4 ArrowArmedColor{1, 1, 1, 1};
    static constexpr glm::vec4 ArrowIdleColor{0.75F, 0.78F, 0.85F, 0.55F};
    static constexpr int CursorArrowTextureSize = 128;
    static constexpr const char* HintText = "Click to control";
    static constexpr const char* LaserName = "[QUAMEL_HostScreenLaser]";
    static constexpr const char* ArrowName = "[QUAMEL_HostScreenCursorArrow]";
    static constexpr const char* HintName = "[QUAMEL_HostScreenHint]";

    engine::Ref<QuamelChannel> Channel;
    engine::Ref<RoomStateSync> RoomState;
    /// Layers the aim ray is cast against; none by default, and then the screens' boxes decide.
    std::uint32_t ScreenLayer = 0;
    engine::Ref<HostCursorReticle> Reticle;
    std::shared_ptr<quamel::TokenStore> TokenStore;
    /// The eye (the main camera's object); the ray's origin stands in for it while unset.
    engine::Ref<engine::Object> CameraTransform;
    /// The right controller's primary button (A).
    engine::Event<> OnSummonKeyboard;
    /// The right controller's secondary button (B).
    engine::Event<> OnDismissKeyboard;

    HostInputClient();
    ~HostInputClient() override;

    bool IsArmed() const { return _armed; }
    /// A key op for the host; nothing, silently, when the local user is not the host.
    void SendKey(int vk, bool down, int mods);
    /// A whole kind-31 packet, head included.
    void OnHostCursorFrame(engine::ByteView packet);

    void DebugArm();
    /// "debug" when the reason is empty.
    void DebugDisarm(std::string_view reason = {});
    void DebugInjectHostCursor(float u, float v);
    int DebugMoveSendCount() const { return _moveSendCount; }
    std::string DebugStateLine() const;

    /// Screen coordinates of a point on the surface, as the viewer at `eyePos` sees it; (0.5, 0.5) without a frame.
    static glm::vec2 ScreenAimToCursorUV(const DesktopScreenSurface* surface, glm::vec3 hitPoint, glm::vec3 eyePos);
    /// The point on the surface at those screen coordinates, with the surface's normal turned to the eye.
    static bool CursorUVToWorld(const DesktopScreenSurface* surface, glm::vec2 uv, glm::vec3 eyePos,
                                glm::vec3& worldPoint, glm::vec3& normal);
    /// White arrow, black outline, transparent elsewhere; its tip at `CursorTipFrac`.
    static std::shared_ptr<engine::Texture> GenerateCursorArrowTexture();

    /// The kind-9 texts, keys in the host's order, numbers with a full stop whatever the locale.
    static std::string MoveOp(float u, float v);
    static std::string ButtonOp(int button, bool down, float u, float v);
    static std::string WheelOp(int dy);
    static std::string KeyOp(int vk, bool down, int mods);
    /// The number after `quotedKey` (with its quotes) in a loosely written JSON text; none when absent or quoted.
    static std::optional<float> TryParseField(std::string_view text, std::string_view quotedKey);

    void PoseLaserCylinder(glm::vec3 start, glm::vec3 end);
    void PoseCursorArrow(glm::vec3 tipWorld, glm::vec3 normal, bool armed);
    void HideLaser();

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;
    void OnUpdate() override;

private:
    struct Aim {
        DesktopScreenSurface* Surface = nullptr;
        glm::vec3 Point{0};
        glm::vec3 Normal{0};
        bool HasNormal = false;
        std::string ColliderName;
        float Distance = 0;
        bool Fallback = false;
        int TotalHits = 0;
        std::string FirstHitName;
        glm::vec3 FirstHitPoint{0};
    };

    bool IsLocalUserHost() const;
    bool PassesGates();
    bool OverlayOpen(bool& keyboardOpen);
    void EnsureRightPointerPoseCached();
    Aim CastAim(glm::vec3 origin, glm::vec3 direction) const;
    void LogAim(const Aim& aim, glm::vec3 origin, glm::vec3 direction, glm::vec2 uv);
    void TrackOffScreen();
    void ShowCursorAndHint(const Aim& aim, glm::vec3 eye, glm::vec2 aimedUV);
    void SendMove(glm::vec2 uv);
    void UpdateButton(bool& held, engine::InputAction* action, int button, glm::vec2 uv, bool armed);
    void UpdateWheel(bool armed);

    void Arm();
    void Disarm(std::string_view reason);
    void ReleaseHeldButtons();
    void SendRelease(int button);
    void HideAndRelease();
    void SetWalkSuppress(bool suppress);
    void SendOp(const std::string& text);
    bool LogDiagnosticDue();
    std::string ScreenSummary() const;

    void BuildVisuals();
    void OnButtonA();
    void OnButtonB();

    bool _armed = false;
    double _offScreenSince = -1;
    bool _triggerHeld = false;
    bool _gripHeld = false;
    bool _leftGripHeld = false;
    bool _clickStabilizing = false;
    glm::vec2 _clickStartUV{0};
    double _nextMoveAt = 0;
    float _lastSentU = -1;
    float _lastSentV = -1;
    int _moveSendCount = 0;
    /// The buttons whose down went to the host and whose up has not, and where the host's cursor was last put.
    std::array<bool, ButtonCount> _sentDown{};
    glm::vec2 _lastOpUV{0.5F};
    glm::vec2 _lastStick{0};
    bool _hasHostCursor = false;
    glm::vec2 _hostCursorUV{0.5F};
    glm::vec2 _shownCursorUV{0.5F};
    double _lastHostCursorAt = -999;
    engine::Ref<engine::Object> _rightPointerPose;
    std::int64_t _rightPointerPoseLastSearchFrame = -10000;
    bool _logBootSnapshotDone = false;
    std::int64_t _lastLoggedDiagFrame = -10000;
    engine::Ref<HostSystemKeyboard> _kbd;
    engine::Ref<quamel::Locomotion> _locomotion;

    engine::Ref<engine::Object> _laserGo;
    std::shared_ptr<engine::Material> _laserMat;
    engine::Ref<engine::Object> _cursorDot;
    std::shared_ptr<engine::Material> _cursorDotMat;
    std::shared_ptr<engine::Texture> _cursorArrowTex;
    engine::Ref<engine::Object> _hint;
    engine::Ref<engine::TextMesh> _hintText;

    std::unique_ptr<engine::InputAction> _rightTrigger;
    std::unique_ptr<engine::InputAction> _rightGrip;
    std::unique_ptr<engine::InputAction> _leftGrip;
    std::unique_ptr<engine::InputAction> _rightStick;
    std::unique_ptr<engine::InputAction> _buttonA;
    std::unique_ptr<engine::InputAction> _buttonB;
};

} // namespace quamel
