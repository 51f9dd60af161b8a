/*
 * Hides the view behind a quad for as long as some owner holds a ticket, with a loader animation
 * in front of it. The curtain is up from creation, before any ticket exists; a coroutine takes the
 * first ticket once a main camera appears, and a second one releases it if it is held too long.
 * Each acquire shows the curtain and loader again, and a release that leaves no tickets hides
 * both. The current instance is kept in a slot of the engine context, where other code can find
 * it.
 */
#include "Home/Loading/LoadingCurtain.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "Home/Loading/QuamelLoader.h"
#include "Home/Rig/CameraRules.h"
#include "Render/Camera.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quamel {

namespace {

struct CurtainState {
    engine::Ref<LoadingCurtain> Instance;
};

constexpr glm::vec3 CurtainOffset{0, 0, 1.2F};
constexpr glm::vec3 CurtainScale{12, 12, 1};
// Nearer to the eye than the curtain's 1.2, so the loader stands in front of it.
constexpr glm::vec3 LoaderOffset{0, -0.08F, 0.7F};
constexpr double CameraWaitSeconds = 3;
constexpr double LoaderRetrySeconds = 5;
constexpr double WatchdogPollSeconds = 1;

} // namespace

LoadingCurtain* LoadingCurtain::Instance()
{
    return engine::Context::Current().Slot<CurtainState>().Instance.Get();
}

// Registers itself first; a curtain created later in the same context takes over the slot.
void LoadingCurtain::OnCreated()
{
    engine::Context::Current().Slot<CurtainState>().Instance = this;

    engine::Transform& place = Transform();
    place.SetLocalPosition(CurtainOffset);
    place.SetLocalRotation(engine::Rotation::Yaw(180));
    place.SetLocalScale(CurtainScale);
    // The overlay layer is drawn after the scene and its avatars, and mirrors leave it out.
    Object().SetLayer(NoMirrorLayer);

    _renderer = &engine::MeshRenderer::EnsureFlat(Object());
    _renderer->Mesh = engine::Primitives::Get(engine::PrimitiveType::Quad);

    _material = engine::Primitives::UnlitMaterial(CurtainColor);
    _material->Name = "LoadingCurtainMat";
    // The depth test passes whatever is nearer to the eye, so objects closer than the curtain
    // cannot show through it. What covers what then depends on draw order, which is why
    // `ApplyLook` maintains the render queue.
    _material->SetFloat("_ZTest", engine::RenderState::Always);
    _material->SetFloat("_Cull", engine::RenderState::CullOff);
    ApplyLook();
    _renderer->SetMaterial(_material);
    // Visible from creation, so the scene is covered before the init ticket is taken.
    _renderer->SetEnabled(true);
}

void LoadingCurtain::OnStart()
{
    StartRoutine(TakeInitTicket());
}

void LoadingCurtain::OnDestroyed()
{
    auto& state = engine::Context::Current().Slot<CurtainState>();
    // Clears the slot only if it still points here; otherwise destroying an old curtain would
    // unregister its successor.
    if (state.Instance.Get() == this)
        state.Instance.Reset();
}

// Writes just the values that differ. `SnapOpaque` calls it again, which restores the colour and
// queue if something else has changed them.
void LoadingCurtain::ApplyLook()
{
    if (_material->GetColor("_BaseColor") != CurtainColor)
        _material->SetColor("_BaseColor", CurtainColor);
    if (_material->RenderQueue() != RenderQueue)
        _material->SetRenderQueue(RenderQueue);
}

// Tickets are counted by key, not by call: after acquiring "a" twice and "b" once, one release of
// "a" leaves just "b". An empty key is ignored here and in `ReleaseTicket`.
void LoadingCurtain::AcquireTicket(const std::string& ownerKey)
{
    if (ownerKey.empty())
        return;
    _tickets.insert(ownerKey);
    SnapOpaque();
    engine::Log::Info("[LoadingCurtain] AcquireTicket('{}'); tickets={}; spawning/showing QuamelLoader", ownerKey,
                      _tickets.size());
    ShowLoader();
}

// `wasPresent` is used for the log alone. Releasing a key that is not held still lowers the
// curtain when no tickets are left.
void LoadingCurtain::ReleaseTicket(const std::string& ownerKey)
{
    if (ownerKey.empty())
        return;
    const bool wasPresent = _tickets.erase(ownerKey) > 0;
    engine::Log::Info("[LoadingCurtain] ReleaseTicket('{}'); wasPresent={}; tickets_remaining={} ({})", ownerKey,
                      wasPresent ? "True" : "False", _tickets.size(), fmt::join(_tickets, ","));
    if (!_tickets.empty())
        return;
    engine::Log::Info("[LoadingCurtain] last ticket released → FadeOut + HideQuamelLoader");
    FadeOut();
    HideLoader();
}

// The renderer counts as well as the tickets, because the curtain is already visible before the
// first ticket.
bool LoadingCurtain::IsCurtainUp() const
{
    return HasActiveTickets() || (_renderer && _renderer->Enabled());
}

void LoadingCurtain::PulseLetter(int index)
{
    if (QuamelLoader* loader = _loader.Get())
        loader->PulseLetter(index);
}

void LoadingCurtain::SnapOpaque()
{
    if (!_renderer)
        return;
    ApplyLook();
    _renderer->SetEnabled(true);
}

// Switches the renderer off at once, with no gradual change of opacity.
void LoadingCurtain::FadeOut()
{
    if (_renderer)
        _renderer->SetEnabled(false);
}

void LoadingCurtain::ShowLoader()
{
    if (QuamelLoader* loader = _loader.Get()) {
        loader->Object().SetActive(true);
        loader->Show(1);
        engine::Log::Info("[LoadingCurtain] QuamelLoader re-shown");
        return;
    }
    engine::Camera* camera = engine::Camera::Main();
    // The ticket stays held and the curtain stays up while the retry runs; just the animation is
    // late.
    if (!camera) {
        engine::Log::Warning("[LoadingCurtain] no main camera for the QuamelLoader; retrying for {}s",
                             LoaderRetrySeconds);
        StartRoutine(RetryLoaderSpawn());
        return;
    }
    engine::Object& holder = engine::World::Current().Create(LoaderName, &camera->Transform());
    holder.Transform.SetLocalPosition(LoaderOffset);
    QuamelLoader& loader = holder.AddComponent<QuamelLoader>();
    // Set after the component is added, so that any children it has created by then get the layer
    // too.
    holder.SetLayerRecursively(NoMirrorLayer);
    loader.Show(1);
    _loader = &loader;
    engine::Log::Info("[LoadingCurtain] QuamelLoader spawned under camera '{}'", camera->Object().Name);
}

void LoadingCurtain::HideLoader()
{
    QuamelLoader* loader = _loader.Get();
    if (!loader)
        return;
    loader->Hide();
    loader->Object().SetActive(false);
    engine::Log::Info("[LoadingCurtain] QuamelLoader hidden");
}

// Waits for the camera before taking the ticket because `ShowLoader` needs it as the loader's
// parent. The watchdog starts after the ticket is taken, as it would end at once without one.
engine::Task<> LoadingCurtain::TakeInitTicket()
{
    const double deadline = engine::Time::Unscaled() + CameraWaitSeconds;
    while (engine::Time::Unscaled() < deadline) {
        if (engine::Camera::Main()) {
            AcquireTicket(InitTicketKey);
            StartRoutine(WatchInitTicket());
            co_return;
        }
        co_await engine::Wait::NextFrame();
    }
    engine::Log::Warning("[LoadingCurtain] no main camera found within {}s; skipping the init ticket. The curtain "
                         "stays opaque without the QuamelLoader animation.",
                         CameraWaitSeconds);
}

// Polls once a second, so with a timeout of 30 s the forced release comes at 30 to about 31 s. It
// gives up just the init key; tickets of other owners still keep the curtain up.
engine::Task<> LoadingCurtain::WatchInitTicket()
{
    const double deadline = engine::Time::Unscaled() + InitTicketTimeoutSec;
    // Ends quietly once the world host has let go of the key.
    while (_tickets.contains(InitTicketKey)) {
        if (engine::Time::Unscaled() >= deadline) {
            engine::Log::Warning("[LoadingCurtain] init ticket still held after {:.0f}s (stalled world transfer?); "
                                 "force-releasing so the user isn't stranded behind the curtain.",
                                 InitTicketTimeoutSec);
            ReleaseTicket(InitTicketKey);
            co_return;
        }
        co_await engine::Wait::RealSeconds(WatchdogPollSeconds);
    }
}

engine::Task<> LoadingCurtain::RetryLoaderSpawn()
{
    const double deadline = engine::Time::Unscaled() + LoaderRetrySeconds;
    // Stops when the tickets are gone, so that no loader appears after the curtain has dropped,
    // and when a loader exists, since another acquire may have started its own retry or spawned
    // one meanwhile.
    while (engine::Time::Unscaled() < deadline && HasActiveTickets() && !_loader) {
        if (engine::Camera::Main()) {
            ShowLoader();
            break;
        }
        co_await engine::Wait::NextFrame();
    }
}

} // namespace quamel
