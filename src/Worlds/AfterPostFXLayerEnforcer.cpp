/*
 * Moves its own object tree and the scene's ray-like line renderers to one layer, again and again,
 * so that objects created later are caught too. OnEnabled runs a pass at once and OnUpdate repeats
 * it when the poll time is reached; both go through Apply, which picks renderers by name and logs
 * its findings once.
 */
#include "Worlds/AfterPostFXLayerEnforcer.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Render/LineRenderer.h"
#include "Render/Material.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"

#include <array>
#include <vector>

namespace quamel {

using engine::Log;

namespace {

constexpr std::array<std::string_view, 5> RayVisualWords{"Ray", "Pointer", "Cursor", "Visual", "Line"};

// Looks one level up only; a matching name further up does not count.
bool ParentLooksLikeRayVisual(const engine::Object& object)
{
    const engine::Transform* parent = object.Transform.Parent();
    return parent && AfterPostFXLayerEnforcer::NameLooksLikeRayVisual(parent->Owner().Name);
}

} // namespace

bool AfterPostFXLayerEnforcer::NameLooksLikeRayVisual(std::string_view name)
{
    if (name.empty())
        return false;
    for (const std::string_view word : RayVisualWords)
        if (engine::ContainsIgnoringCase(name, word))
            return true;
    return false;
}

std::string AfterPostFXLayerEnforcer::GetPath(const engine::Transform* transform)
{
    if (!transform)
        return "<null>";
    std::string path = transform->Owner().Name;
    // Each ancestor is put in front, so "Ray" under "Hand" under "Rig" grows to "Hand/Ray" and
    // then "Rig/Hand/Ray".
    for (const engine::Transform* up = transform->Parent(); up; up = up->Parent())
        path = up->Owner().Name + "/" + path;
    return path;
}

void AfterPostFXLayerEnforcer::SetLayerRecursively(engine::Object* root, int layer)
{
    if (root)
        root->SetLayerRecursively(layer);
}

void AfterPostFXLayerEnforcer::OnEnabled()
{
    Apply(/*logFirstScan=*/true);
    _nextPoll = engine::Time::Unscaled() + PollInterval;
}

void AfterPostFXLayerEnforcer::OnUpdate()
{
    const double now = engine::Time::Unscaled();
    if (now < _nextPoll)
        return;
    // Counted from now, not from the missed due time: due at 10.0 but run at 10.2, the next pass
    // falls at 10.7, with no catching up.
    _nextPoll = now + PollInterval;
    Apply(/*logFirstScan=*/false);
}

void AfterPostFXLayerEnforcer::Apply(bool logFirstScan)
{
    // Goes first, so line renderers in the own tree are already on the layer below and are not
    // counted as relocated.
    SetLayerRecursively(&Object(), Layer);
    std::vector<engine::LineRenderer*>& lines = _lines;
    Object().World().FindAll(lines, /*includeInactive=*/true);
    int relocated = 0;
    for (engine::LineRenderer* line : lines) {
        engine::Object& owner = line->Object();
        if (owner.Layer() == Layer)
            continue;
        if (NameLooksLikeRayVisual(owner.Name) || ParentLooksLikeRayVisual(owner)) {
            // Moves the renderer's object alone, not its children.
            owner.SetLayer(Layer);
            ++relocated;
        }
    }
    if (!logFirstScan || _firstApplyLogged)
        return;
    _firstApplyLogged = true;
    Log::Info("[AfterPostFXLayerEnforcer] first scan: LineRenderers in scene = {}, relocated to layer {} = {}; rig "
              "root layer = {}",
              lines.size(), Layer, relocated, Object().Layer());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Rows 0 to 20 are listed; a 22nd renderer brings the truncation line instead of its own.
        if (i == MaxListedLineRenderers) {
            Log::Info("[AfterPostFXLayerEnforcer] ...(truncated)");
            break;
        }
        const engine::LineRenderer& line = *lines[i];
        const auto material = line.SharedMaterial();
        Log::Info("[AfterPostFXLayerEnforcer] LineRenderer[{}]: path={} layer={} mat={}", i,
                  GetPath(&line.Object().Transform), line.Object().Layer(), material ? material->Name : "<null>");
    }
}

} // namespace quamel
