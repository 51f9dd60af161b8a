#pragma once

#include "Scene/Component.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class LineRenderer;
class Object;
class Transform;
} // namespace engine

namespace quamel {

/// Keeps what must be drawn after post-processing there, whoever made it and whenever: its own object tree, and
/// every line renderer of the scene that looks like a pointer ray (by its own name or its parent's), go to `Layer`
/// at once when enabled and then every `PollInterval` seconds of unscaled time. Its tree goes to `Layer` whole, so
/// it belongs on an object with nothing under it that another rule keeps on another layer.
class AfterPostFXLayerEnforcer : public engine::Component {
public:
    static constexpr int MaxListedLineRenderers = 21;

    int Layer = 11;
    float PollInterval = 0.5F;

    /// One pass now; the first one with logging in the component's life lists what it found.
    void Apply(bool logFirstScan);

    /// True when the name holds, in any case, "Ray", "Pointer", "Cursor", "Visual" or "Line".
    static bool NameLooksLikeRayVisual(std::string_view name);
    /// The names from the scene's top down to the object, joined by "/"; "<null>" for none.
    static std::string GetPath(const engine::Transform* transform);
    /// The object and everything under it; nothing for none.
    static void SetLayerRecursively(engine::Object* root, int layer);

protected:
    void OnEnabled() override;
    void OnUpdate() override;

private:
    /// Kept between passes, so that a pass allocates nothing.
    std::vector<engine::LineRenderer*> _lines;
    double _nextPoll = 0;
    bool _firstApplyLogged = false;
};

} // namespace quamel
