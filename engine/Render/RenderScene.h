/*
 * Gathers what one engine context draws with: lists of enabled components, waiting requests,
 * scene-wide settings and an overlay. `Get` finds the instance of the current context. Renderers
 * enter and leave their list through `Add` and `Remove`, and `RenderSettings` reads and writes
 * `Settings`.
 */
#pragma once

#include "Render/Graphics.h"
#include "Render/Material.h"
#include "Render/RenderSettings.h"
#include "Render/RenderTexture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Renderer;
class Camera;
class Light;
class ReflectionProbe;
class Volume;

/// Inside the renderer only: what the running engine draws, kept in its context. Components add themselves
/// when enabled and leave when disabled, so that a frame walks lists rather than the scene.
struct RenderScene {
    // These lists hold plain pointers and own nothing, so an item must leave before it is
    // destroyed.
    std::vector<Renderer*> Renderers;
    std::vector<Camera*> Cameras;
    std::vector<Light*> Lights;
    std::vector<ReflectionProbe*> Probes;
    std::vector<Volume*> Volumes;

    struct Request {
        Camera* Source = nullptr;
        // Shared ownership keeps the texture alive while the request waits, even if the caller
        // lets go of it.
        std::shared_ptr<RenderTexture> Target;
    };
    std::vector<Request> PendingRequests;

    struct SceneSettings {
        AmbientMode Ambient = AmbientMode::Skybox;
        glm::vec4 AmbientLight{0.21F, 0.23F, 0.26F, 1};
        glm::vec4 AmbientSky{0.21F, 0.23F, 0.26F, 1};
        glm::vec4 AmbientEquator{0.11F, 0.12F, 0.13F, 1};
        glm::vec4 AmbientGround{0.05F, 0.04F, 0.04F, 1};
        /// Linear, from the skybox at the last refresh.
        glm::vec3 SkySky{0.2F}, SkyEquator{0.2F}, SkyGround{0.1F};
        float AmbientIntensity = 1;
        bool Fog = false;
        FogMode FogKind = FogMode::ExponentialSquared;
        glm::vec4 FogColor{0.5F, 0.5F, 0.5F, 1};
        float FogDensity = 0.01F;
        float FogStart = 0;
        float FogEnd = 300;
        std::shared_ptr<Material> Skybox;
        float ReflectionIntensity = 1;
        DefaultReflectionMode ReflectionMode = DefaultReflectionMode::Skybox;
        std::shared_ptr<TextureBase> CustomReflection;
        std::vector<std::string> Keywords;
        std::vector<std::pair<int, std::shared_ptr<TextureBase>>> GlobalTextures;
        int MaxLod = 0;
        float LodBias = 1;
        bool InvertCulling = false;
    } Settings;

    ScreenOverlay Overlay;

    bool Drawing = false;
    std::uint64_t DrawSubscription = 0;

    static RenderScene& Get();

    template <class T>
    static void Add(std::vector<T*>& list, T* item)
    {
        // A second `Add` of the same item changes nothing: it is listed once and keeps its place
        // in the order.
        if (std::find(list.begin(), list.end(), item) == list.end())
            list.push_back(item);
    }
    template <class T>
    static void Remove(std::vector<T*>& list, T* item)
    {
        // Removing an absent item does nothing, and the others keep their order. Neither call may
        // run while a loop walks the same list, since both can invalidate its iterators.
        std::erase(list, item);
    }
};

} // namespace engine
