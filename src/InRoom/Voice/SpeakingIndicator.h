#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace engine {
class Camera;
class Object;
class Renderer;
class TextMesh;
class Transform;
} // namespace engine

namespace quamel {

class SpatialVoice;

/// The name badge over an avatar, which lights up while its owner speaks. It floats just above the avatar's
/// drawn bounds (or `Height` above the object before any are known) and turns to the viewer. A remote avatar's
/// badge asks the voice component whether its participant speaks; the user's own badge hears a level function,
/// lives on the mirror-only layer and faces out of the room's mirror, which it looks for a few times and then
/// gives up on. Names come from other people, so the label shows them as plain text. Main thread only.
class SpeakingIndicator : public engine::Component {
public:
    static constexpr const char* BadgeName = "badge";
    static constexpr const char* LabelName = "name";
    static constexpr const char* MirrorName = "MirrorSurface";
    static constexpr int MirrorOnlyLayer = 6;
    static constexpr int MaxMirrorSearches = 10;
    static constexpr int MirrorSearchEveryFrames = 30;
    static constexpr double RendererRefreshInterval = 2.0;
    static constexpr float FontSize = 1.4F;
    static constexpr float OutlineWidth = 0.16F;
    static constexpr glm::vec4 OutlineColor{0, 0, 0, 230.0F / 255.0F};
    static constexpr glm::vec2 LabelBox{6, 1};
    /// Clearance between the top of the avatar and the badge's lower edge.
    static constexpr float AboveBounds = 0.1F;

    float Height = 1.98F;
    glm::vec4 Tint{0.35F, 0.85F, 1, 1};
    glm::vec4 IdleName{0.93F, 0.96F, 1, 1};
    float LocalSpeakingThreshold = 0.012F;

    /// A remote participant's badge.
    void Init(SpatialVoice* voice, const std::string& peerId, const std::string& displayName);
    /// The local user's badge, seen only in mirrors; `levelFn` gives the microphone's loudness each frame.
    void InitLocal(std::function<float()> levelFn, const std::string& displayName);
    /// An empty name is ignored.
    void SetName(const std::string& displayName);

    const std::string& Name() const { return _name; }
    bool Speaking() const { return _speaking; }
    engine::TextMesh* Label() const { return _label.Get(); }
    engine::Transform* Badge() const;
    bool MirrorSearchExhausted() const { return !_mirror && _mirrorSearchFails >= MaxMirrorSearches; }

protected:
    void OnStart() override;
    void OnLateUpdate() override;

private:
    void LayoutBadge();
    engine::Transform* ResolveMirror();
    void PlaceBadge(engine::Transform& badge);
    bool ReadSpeaking();
    glm::vec3 FacingDirection(const engine::Transform& badge, const engine::Transform* mirror) const;
    void RefreshRenderers();

    engine::Ref<SpatialVoice> _voice;
    std::string _peerId;
    std::string _name = "Player";
    std::function<float()> _localLevelFn;
    bool _mirrorOnlyLayer = false;

    engine::Ref<engine::Object> _badge;
    engine::Ref<engine::TextMesh> _label;
    engine::Ref<engine::Camera> _cam;
    float _localSmoothed = 0;
    bool _speaking = false;

    engine::Ref<engine::Object> _mirror;
    std::int64_t _lastMirrorSearch = -1000;
    int _mirrorSearchFails = 0;

    float _textHalfHeight = 0.18F;
    std::vector<engine::Ref<engine::Renderer>> _avatarRenderers;
    double _nextRendererRefreshAt = 0;
};

} // namespace quamel
