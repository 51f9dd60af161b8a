#pragma once

#include "Render/Material.h"
#include "Render/MaterialPropertyBlock.h"
#include "Render/Mesh.h"
#include "Scene/Component.h"

#include <memory>
#include <vector>

namespace engine {

enum class ShadowCasting { Off, On };
/// How a renderer takes reflection probes: off, it reflects only the sky. The light-probe usage and lightmap
/// indices are kept for the importers and the diagnostics; this renderer has no baked lighting to apply.
enum class ProbeUsage { Off, BlendProbes };

/// What draws geometry with materials: one material per submesh (the last one repeats). A disabled renderer,
/// or one on an inactive object, draws nothing. The property block overrides its materials' values for this
/// renderer alone.
class Renderer : public Component {
public:
    Renderer();
    ~Renderer() override;

    std::vector<std::shared_ptr<Material>> Materials;
    std::shared_ptr<Material> SharedMaterial() const { return Materials.empty() ? nullptr : Materials.front(); }
    void SetMaterial(std::shared_ptr<Material> material) { Materials.assign(1, std::move(material)); }

    ShadowCasting CastShadows = ShadowCasting::On;
    bool ReceiveShadows = true;
    ProbeUsage LightProbeUsage = ProbeUsage::BlendProbes;
    ProbeUsage ReflectionProbeUsage = ProbeUsage::BlendProbes;
    /// -1: none. Baked lightmaps are not drawn by this renderer; the index is kept for the importers.
    int LightmapIndex = -1;
    int RealtimeLightmapIndex = -1;

    void GetPropertyBlock(MaterialPropertyBlock& block) const { block = _block; }
    void SetPropertyBlock(const MaterialPropertyBlock& block) { _block = block; }
    const MaterialPropertyBlock& PropertyBlock() const { return _block; }

    /// World-space bounds of what it draws, with room for whatever may move before it is drawn: what culling uses.
    virtual engine::Bounds WorldBounds() const = 0;
    /// World-space bounds of its shape as it stands, without that room: what something placed on or over it uses.
    virtual engine::Bounds ShapeBounds() const { return WorldBounds(); }
    /// The mesh to draw this frame (after skinning and morphs), or null.
    virtual Mesh* DrawMesh() = 0;
    /// The matrix that places `DrawMesh` in the world.
    virtual glm::mat4 DrawMatrix() const;

    /// Every renderer on an active object that is enabled, in the order they were enabled.
    static const std::vector<Renderer*>& Active();

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    MaterialPropertyBlock _block;
};

} // namespace engine
