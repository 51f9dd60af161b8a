#include "InRoom/HostLink/DesktopScreenSurface.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Home/Loading/QuamelLoader.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/Renderer.h"
#include "Render/Shader.h"
#include "Render/Texture.h"
#include "Rtc/MediaTrack.h"
#include "Rtc/RemoteVideoTrack.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"

#include <fmt/format.h>

#include <string>

namespace quamel {

using engine::Log;

namespace {

constexpr const char* UnlitShader = "Engine/Unlit";
constexpr const char* BaseMap = "_BaseMap";
constexpr const char* BaseMapTransform = "_BaseMap_ST";
constexpr const char* BaseColor = "_BaseColor";
constexpr const char* Cull = "_Cull";
constexpr glm::vec4 White{1, 1, 1, 1};
/// Scale (x, y) and offset (z, w) of the texture coordinates.
constexpr glm::vec4 Mirrored{-1, 1, 1, 0};
constexpr glm::vec4 AsDecoded{1, 1, 0, 0};
/// In front of the surface, which faces -z.
constexpr glm::vec3 LoaderOffset{0, 0, -0.1F};
constexpr double DiagnosticIntervalSeconds = 1;

std::string SizeOf(const engine::TextureBase* texture)
{
    return texture ? fmt::format("{}x{}", texture->Width(), texture->Height()) : "NULL";
}

std::shared_ptr<engine::Material> PlaceholderMaterial()
{
    auto shader = engine::Shader::Find(UnlitShader);
    if (!shader)
        return nullptr;
    auto material = std::make_shared<engine::Material>(shader, "DesktopScreen");
    material->SetColor(BaseColor, DesktopScreenSurface::PlaceholderColor);
    // The picture shows from behind as well.
    if (material->HasProperty(Cull))
        material->SetInt(Cull, engine::RenderState::CullOff);
    return material;
}

} // namespace

DesktopScreenSurface& DesktopScreenSurface::Build(engine::World& world, glm::vec3 position, glm::quat rotation,
                                                  glm::vec2 size)
{
    engine::Object& root = world.Create("DesktopScreen");
    root.Transform.SetPositionAndRotation(position, rotation);
    engine::Object& picture = engine::Primitives::Create(engine::PrimitiveType::Quad, "Picture");
    picture.Transform.SetParent(&root.Transform, false);
    picture.Transform.SetLocalScale({size.x, size.y, 1});
    auto& renderer = engine::MeshRenderer::EnsureFlat(picture);
    renderer.SetMaterial(PlaceholderMaterial());
    SetLayerRecursively(root, AfterPostFXLayer);

    auto& surface = root.AddComponent<DesktopScreenSurface>();
    surface.TargetRenderer = &renderer;
    return surface;
}

void DesktopScreenSurface::SetLayerRecursively(engine::Object& object, int layer)
{
    object.SetLayerRecursively(layer);
}

void DesktopScreenSurface::Bind(const std::shared_ptr<engine::MediaTrack>& track)
{
    _track = track;
    if (!TargetRenderer)
        TargetRenderer = Object().GetComponent<engine::Renderer>();
    engine::Renderer* renderer = TargetRenderer.Get();
    if (!renderer) {
        Log::Warning("[DesktopScreenSurface] no Renderer to bind track to.");
        return;
    }
    SetLayerRecursively(Object(), AfterPostFXLayer);
    if (renderer->Object().Layer() != AfterPostFXLayer)
        SetLayerRecursively(renderer->Object(), AfterPostFXLayer);

    if (auto material = PlaceholderMaterial())
        renderer->SetMaterial(std::move(material));
    std::shared_ptr<engine::Material> material = renderer->SharedMaterial();
    if (material)
        material->SetVector(BaseMapTransform, FlipTexture180 ? Mirrored : AsDecoded);
    ShowLoader();

    _videoTrack = std::dynamic_pointer_cast<engine::RemoteVideoTrack>(track);
    if (!_videoTrack) {
        Log::Warning("[DesktopScreenSurface] track is not a video track; there is no frame event to subscribe to.");
        return;
    }
    if (!material)
        return;
    if (const auto& texture = _videoTrack->Texture()) {
        Log::Info("[DesktopScreenSurface] track already had texture {}x{} at bind-time; applying eagerly.",
                  texture->Width(), texture->Height());
        ShowTexture(*material, texture);
    }
    _videoTrack->OnTextureReceived.Subscribe(
        this, [this, material, received = 0](const std::shared_ptr<engine::Texture>& texture) mutable {
            ++received;
            Log::Info("[DesktopScreenSurface] texture received #{} {}", received, SizeOf(texture.get()));
            ShowTexture(*material, texture);
        });
    Log::Info(
        "[DesktopScreenSurface] bound to the video stream; awaiting its first frame or an already-bound texture.");
}

void DesktopScreenSurface::ShowLoader()
{
    if (!_loader) {
        engine::Object& holder = Object().World().Create(LoaderName, &Transform());
        holder.Transform.SetLocalPosition(LoaderOffset);
        auto& loader = holder.AddComponent<QuamelLoader>();
        loader.Hide();
        _loader = &loader;
    }
    _loader->Show(1);
}

void DesktopScreenSurface::ShowTexture(engine::Material& material, const std::shared_ptr<engine::Texture>& texture)
{
    if (!texture)
        return;
    material.SetTexture(BaseMap, texture);
    material.SetColor(BaseColor, White);
    if (QuamelLoader* loader = _loader.Get()) {
        loader->HideAndDestroy();
        _loader.Reset();
    }
}

void DesktopScreenSurface::OnLateUpdate()
{
    const double now = engine::Time::Realtime();
    if (now - _diagLastLogAt < DiagnosticIntervalSeconds)
        return;
    _diagLastLogAt = now;
    const engine::Renderer* renderer = TargetRenderer.Get();
    const auto material = renderer ? renderer->SharedMaterial() : nullptr;
    if (material && material->GetTexture(BaseMap)) {
        _everSawTexture = true;
        return;
    }
    LogDiagnostics();
}

void DesktopScreenSurface::LogDiagnostics() const
{
    const engine::Renderer* renderer = TargetRenderer.Get();
    const auto material = renderer ? renderer->SharedMaterial() : nullptr;
    const char* track = !_track ? "NULL" : (_videoTrack ? "OK" : "NOT-VIDEO-TRACK");
    std::string look = "MAT=NULL";
    if (material) {
        const engine::TextureBase* base = material->GetTexture(BaseMap).get();
        const glm::vec4 colour = material->GetColor(BaseColor);
        look = fmt::format("shader={} base={} main={} color={}",
                           material->Shader() ? material->Shader()->Name : "(null shader)", SizeOf(base), SizeOf(base),
                           engine::FormatVector(glm::vec3(colour)));
    }
    Log::Info("[DesktopScreenSurface:diag] track={} {} layer={} everSawTexture={}", track, look,
              renderer ? renderer->Object().Layer() : -1, engine::TrueFalse(_everSawTexture));
}

void DesktopScreenSurface::OnDisabled()
{
    _track.reset();
}

} // namespace quamel
