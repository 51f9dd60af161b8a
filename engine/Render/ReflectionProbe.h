#pragma once

#include "Render/Layers.h"
#include "Render/Texture.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <memory>
#include <vector>

namespace engine {

/// A cubemap of the scene around a point, rendered only on request, that lit materials reflect (blurred by their
/// roughness) within its box. The most important probe that contains a renderer wins; outside every probe the
/// sky's colours stand in.
class ReflectionProbe : public Component {
public:
    ReflectionProbe();
    ~ReflectionProbe() override;

    int Resolution = 128;
    bool Hdr = true;
    float Intensity = 1;
    glm::vec3 Size{10};
    glm::vec3 Center{0};
    std::uint32_t CullingMask = Layers::Everything;
    /// Clears to the skybox, else to `BackgroundColor`.
    bool ClearToSkybox = true;
    glm::vec4 BackgroundColor{0, 0, 0, 1};
    float NearClip = 0.1F;
    float FarClip = 1000;

    /// Asks for a render at the next draw stage; gives the number of the request.
    int RenderProbe();
    /// The request last rendered; equal to `RenderProbe`'s number once it is done.
    int RenderedId() const { return _renderedId; }
    bool IsFinishedRendering(int id) const { return _renderedId >= id; }

    /// The rendered cubemap, or null before the first render.
    const std::shared_ptr<TextureBase>& Texture() const { return _texture; }

    static const std::vector<ReflectionProbe*>& Active();

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class Graphics;
    std::shared_ptr<TextureBase> _texture;
    int _requestedId = 0;
    int _renderedId = 0;
};

} // namespace engine
