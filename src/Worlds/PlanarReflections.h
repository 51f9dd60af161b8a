#pragma once

#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Render/Layers.h"
#include "Render/MaterialPropertyBlock.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {
struct Bounds;
class Camera;
class Object;
class Renderer;
class RenderTexture;
} // namespace engine

namespace quamel {

/// Makes a flat surface a mirror in a stereo headset. Before any camera draws, it renders the scene once per eye
/// from that eye's mirror image into a texture of its own, and hands both textures to the surface's renderer
/// ("_PlanarReflectionTextureLeft" and "_PlanarReflectionTextureRight" through its property block), whose mirror
/// material shows each eye its own. A camera drawn without eyes gets one render, shown to both.
///
/// The mirror shows what lies on the side its normal points to; what lies behind the plane (moved by the clip
/// offset) is cut away by an oblique near plane. One hidden camera, "Planar Reflections", serves every mirror and
/// every eye in turn; it is made on the first render and destroyed whenever any mirror is disabled, and the next
/// render makes it again. Main thread only.
class PlanarReflections : public engine::Component {
public:
    /// Which axis of the target's transform is the mirror's normal.
    enum class NormalAxis { Up = 0, Down = 1, Forward = 2, Back = 3, Left = 4, Right = 5 };
    /// How large the reflection is next to the camera's picture: 1, 1/2, 1/3 (0.33) or 1/4 of each side.
    enum class ResolutionMulltiplier { Full = 0, Half = 1, Third = 2, Quarter = 3 };

    struct PlanarReflectionSettings {
        ResolutionMulltiplier m_ResolutionMultiplier = ResolutionMulltiplier::Third;
        /// Metres along the normal by which the cutting plane is moved.
        float m_ClipPlaneOffset = 0.07F;
        std::uint32_t m_ReflectLayers = engine::Layers::Everything;
        /// The sun's shadows in the reflection.
        bool m_Shadows = false;
    };

    /// The scene-wide drawing settings that a reflection changes, as they were when this was made.
    struct PlanarReflectionSettingData {
        PlanarReflectionSettingData();
        /// Puts the settings back as they were.
        void Restore() const;

        bool _fog = false;
        int _maxLod = 0;
        float _lodBias = 1;
    };

    static constexpr const char* ReflectionCameraName = "Planar Reflections";
    static constexpr const char* ReflectionKeyword = "_PLANAR_REFLECTION_CAMERA";
    static constexpr const char* LeftTextureProperty = "_PlanarReflectionTextureLeft";
    static constexpr const char* RightTextureProperty = "_PlanarReflectionTextureRight";
    static constexpr const char* GlobalTextureProperty = "_PlanarReflectionTexture";
    static constexpr int MinTextureSize = 64;

    NormalAxis m_normalAxis = NormalAxis::Up;
    PlanarReflectionSettings m_settings;
    /// The mirror surface: its position and axes give the plane, its renderer gets the textures. None, no mirror.
    engine::Ref<engine::Object> target;
    /// Metres along the normal by which the plane is moved from the target.
    float m_planeOffset = 0;
    /// Switched off while a reflection renders, and back on as they were afterwards.
    std::vector<engine::Ref<engine::Renderer>> hideDuringReflection;

    /// Raised just before each eye's reflection renders, with the reflection camera.
    static engine::Event<engine::Camera&>& BeginPlanarReflections();
    /// The shared reflection camera, once a mirror has rendered; none after a mirror was disabled.
    static engine::Camera* ReflectionCamera();

    static float ResolutionFactor(ResolutionMulltiplier multiplier);
    /// Each side: pixels x render scale x factor, truncated, at least `MinTextureSize`.
    static glm::ivec2 ReflectionTextureSize(glm::ivec2 cameraPixels, float renderScale,
                                            ResolutionMulltiplier multiplier);
    static std::string_view AxisName(NormalAxis axis);
    /// The pixels of a picture of `pictureSize` (x, y from the bottom left, width, height) that `box` covers as
    /// `viewProjection` sees it, a few pixels wider for the texture filter: the part of a reflection that its
    /// mirror can show. The whole picture when the box reaches behind the eye, none when it is out of sight.
    static glm::ivec4 CoveredPixels(const engine::Bounds& box, const glm::mat4& viewProjection, glm::ivec2 pictureSize);

    /// The mirror's normal in the world, by `m_normalAxis` of the target.
    glm::vec3 ResolveNormal() const;

    const std::shared_ptr<engine::RenderTexture>& LeftTexture() const { return _rtLeft; }
    const std::shared_ptr<engine::RenderTexture>& RightTexture() const { return _rtRight; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    struct EyeMatrices {
        glm::vec3 Position{0};
        glm::mat4 View{1};
        glm::mat4 Projection{1};
    };

    void ExecutePlanarReflections(engine::Camera& camera);
    bool Skips(const engine::Camera& camera) const;
    engine::Camera& CreateMirrorObjects();
    void EnsureReflectionRTs(const engine::Camera& camera);
    void UpdateCamera(const engine::Camera& source, engine::Camera& reflection) const;
    void LogFirstFrame(const engine::Camera& camera, bool stereo);
    void RenderEyes(engine::Camera& camera, engine::Camera& reflection, glm::vec3 point, glm::vec3 normal);
    void RenderEyeOrMono(engine::Camera& reflection, const EyeMatrices& eye, glm::vec3 point, glm::vec3 normal,
                         const std::shared_ptr<engine::RenderTexture>& targetTexture);
    /// The part of the eye's picture that the mirror covers, which is all of the reflection it can show.
    std::optional<glm::ivec4> ShownPart(const EyeMatrices& eye, const engine::RenderTexture& texture) const;
    void ApplyReflectionTexturesToTarget(const std::shared_ptr<engine::RenderTexture>& left,
                                         const std::shared_ptr<engine::RenderTexture>& right);
    void Cleanup();

    std::shared_ptr<engine::RenderTexture> _rtLeft;
    std::shared_ptr<engine::RenderTexture> _rtRight;
    engine::MaterialPropertyBlock _mpb;
    glm::ivec2 _oldReflectionTextureSize{0};
    engine::SubscriptionId _subscription = 0;
    bool _isRendering = false;
    bool _loggedOnce = false;
};

} // namespace quamel
