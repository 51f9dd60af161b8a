#pragma once

#include "Core/Lifetime.h"
#include "Render/Layers.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <memory>

namespace engine {
class Material;
class MediaTrack;
class Object;
class RemoteVideoTrack;
class Renderer;
class Texture;
class World;
} // namespace engine

namespace quamel {

class QuamelLoader;

/// The room's screen: it shows the host PC's desktop, the video track that `RoomCast` binds, through an unlit
/// material of its own on a renderer drawn after post-processing, so that the room's mood never dims it. Until the
/// first frame arrives the screen is a dark blue-grey with the loader spinning in front of it. The picture is seen
/// from both sides, and upright and as sent from the front. Main thread only.
class DesktopScreenSurface : public engine::Component {
public:
    static constexpr int AfterPostFXLayer = engine::Layers::AfterPostFX;
    /// sRGB, shown until the first frame.
    static constexpr glm::vec4 PlaceholderColor{0.08F, 0.08F, 0.1F, 1};
    static constexpr const char* LoaderName = "[QUAMEL_StreamLoader]";

    /// The renderer that shows the desktop; the one on this object when unset.
    engine::Ref<engine::Renderer> TargetRenderer;
    /// Mirrors the picture left to right. The video's texture is upright with its rows bottom first, and a quad
    /// seen from its front shows u = 0 on the left, so a surface placed in a scene shows the desktop right with this
    /// off; a world whose screen mesh is seen from its back turns it on.
    bool FlipTexture180 = false;

    /// Shows the track, from its current texture at once when it has one, else from its first frame. Each call
    /// makes a new material; calling again with the same or another track starts over from the placeholder.
    void Bind(const std::shared_ptr<engine::MediaTrack>& track);

    /// A screen of `size` metres, its front facing -z of `rotation`, centred at `position`: a quad under an unscaled
    /// object that carries the surface, so that the loader in front of it keeps its shape.
    static DesktopScreenSurface& Build(engine::World& world, glm::vec3 position, glm::quat rotation, glm::vec2 size);

    /// The object and everything under it, depth first.
    static void SetLayerRecursively(engine::Object& object, int layer);

protected:
    void OnLateUpdate() override;
    void OnDisabled() override;

private:
    void ShowTexture(engine::Material& material, const std::shared_ptr<engine::Texture>& texture);
    void ShowLoader();
    void LogDiagnostics() const;

    std::shared_ptr<engine::MediaTrack> _track;
    std::shared_ptr<engine::RemoteVideoTrack> _videoTrack;
    engine::Ref<QuamelLoader> _loader;
    double _diagLastLogAt = 0;
    bool _everSawTexture = false;
};

} // namespace quamel
