#pragma once

#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace engine {
class Material;
class MeshRenderer;
} // namespace engine

namespace quamel {

class QuamelLoader;

/// The opaque wall that hides a scene while it is put together: a 12 m square 1.2 m in front of its parent, the
/// main camera, drawn on the overlay layer after the scene and its avatars, with the loader animation over it.
/// Whoever needs it up takes a ticket under a key of its own and releases that key when done; the curtain is up
/// while any key is held and vanishes, with its loader, in the frame that the last one goes. It takes
/// `InitTicketKey` itself as soon as a main camera exists; a watchdog lets go of that key after
/// `InitTicketTimeoutSec`, but never of anyone else's. Timers run on unscaled time. Main thread only.
class LoadingCurtain : public engine::Component {
public:
    static constexpr const char* InitTicketKey = "LoadingCurtain.Init";
    static constexpr double InitTicketTimeoutSec = 90;
    /// The loader and its object's name.
    static constexpr const char* LoaderName = "[QUAMEL_Loader_Curtain]";

    /// The live curtain of the running scene, or none: test it before every call.
    static LoadingCurtain* Instance();

    /// sRGB; read when the curtain is made and whenever it snaps opaque.
    glm::vec4 CurtainColor{0, 0, 0, 1};
    /// After opaque geometry, before the loader's halo and glyphs.
    int RenderQueue = 2900;

    /// An empty key is ignored; a key already held stays held once.
    void AcquireTicket(const std::string& ownerKey);
    /// An empty key is ignored; a key that is not held is harmless. With no key left, the curtain and its loader
    /// are hidden at once.
    void ReleaseTicket(const std::string& ownerKey);
    bool HasActiveTickets() const { return !_tickets.empty(); }
    /// A key is held or the quad is drawn.
    bool IsCurtainUp() const;
    /// Flashes letter `index` of the loader, when there is one.
    void PulseLetter(int index);
    void SnapOpaque();
    /// Stops drawing the quad at once; there is no fade.
    void FadeOut();

    const std::set<std::string, std::less<>>& Tickets() const { return _tickets; }
    QuamelLoader* Loader() const { return _loader.Get(); }
    const std::shared_ptr<engine::Material>& Material() const { return _material; }

protected:
    void OnCreated() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    void ApplyLook();
    void ShowLoader();
    void HideLoader();
    engine::Task<> TakeInitTicket();
    engine::Task<> WatchInitTicket();
    engine::Task<> RetryLoaderSpawn();

    std::set<std::string, std::less<>> _tickets;
    engine::Ref<engine::MeshRenderer> _renderer;
    std::shared_ptr<engine::Material> _material;
    engine::Ref<QuamelLoader> _loader;
};

} // namespace quamel
