/*
 * Builds one mesh from the graphics in an object tree and answers pointer queries against the same
 * layout. On each runtime stage `ForceUpdate` has `Gather` walk the tree, emitting geometry into
 * `_building` and raycast targets into `_elements`, and uploads the result only when it differs
 * from `_built`. `RaycastPlane` turns a ray into a canvas point, and `ElementAt` finds the object
 * there, as of the last walk.
 */
#include "Canvas/Canvas.h"

#include "Canvas/CanvasGroup.h"
#include "Canvas/Graphic.h"
#include "Canvas/RectMask.h"
#include "Canvas/RectTransform.h"
#include "Core/Context.h"
#include "Render/Layers.h"
#include "Render/Mesh.h"
#include "Render/MeshRenderer.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>

namespace engine::ui {
namespace {

struct ActiveCanvases : Lifetime {
    std::vector<Canvas*> List;
};

ActiveCanvases& Registry()
{
    return Context::Current().Slot<ActiveCanvases>();
}

/// Rays closer to the plane than this run along it.
constexpr float ParallelEpsilon = 1e-6F;

} // namespace

const std::vector<Canvas*>& Canvas::Active()
{
    return Registry().List;
}

void Canvas::OnCreated()
{
    // Only the default layer is replaced; an object already put on another layer stays there.
    if (Object().Layer() == Layers::Default)
        Object().SetLayer(Layers::UI);
    _renderer = &MeshRenderer::EnsureFlat(Object());
    _mesh = std::make_shared<engine::Mesh>();
    _mesh->Name = "Canvas";
    _renderer->Mesh = _mesh;
    _materials = std::make_unique<CanvasMaterials>(Object().Name);
}

void Canvas::OnEnabled()
{
    auto& list = Registry().List;
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    // Without a current engine nothing calls `ForceUpdate` by itself, and the canvas changes only
    // when someone else calls it.
    if (Engine* engine = Engine::TryCurrent())
        _subscription = engine->Stage(FrameStage::Runtime).Subscribe(this, [this] { ForceUpdate(); });
    if (_renderer)
        _renderer->SetEnabled(true);
}

void Canvas::OnDisabled()
{
    std::erase(Registry().List, this);
    if (Engine* engine = Engine::TryCurrent(); engine && _subscription)
        engine->Stage(FrameStage::Runtime).Unsubscribe(_subscription);
    _subscription = 0;
    if (_renderer)
        _renderer->SetEnabled(false);
}

void Canvas::ForceUpdate()
{
    if (!_mesh)
        return;
    _building.Clear();
    _elements.clear();
    Gather(Object(), Rect(), 1, nullptr, {});
    // An unchanged canvas skips the upload, but `_elements` has been rebuilt by then, so hit
    // testing follows changes that leave the geometry alone, such as a group that stops blocking
    // rays.
    if (_uploaded && _building == _built)
        return;
    std::swap(_building, _built);
    Upload();
}

UiRect Canvas::Placement::Apply(const UiRect& rect) const
{
    // A negative scale swaps the corners, so they are sorted again: 10 to 30 at scale -1 becomes
    // -10 and -30, returned as -30 to -10.
    const glm::vec2 low = rect.Min * Scale + Offset;
    const glm::vec2 high = rect.Max * Scale + Offset;
    return {glm::min(low, high), glm::max(low, high)};
}

void Canvas::Gather(engine::Object& object, const UiRect& parentRect, float parentAlpha, const UiRect* clip,
                    Placement placement)
{
    if (!object.ActiveInHierarchy())
        return;
    const bool isRoot = &object == &Object();
    // A nested canvas gathers its own subtree; going on here would draw it twice.
    if (!isRoot && object.GetComponent<Canvas>())
        return;

    UiRect rect = parentRect;
    if (const auto* layout = isRoot ? nullptr : object.GetComponent<RectTransform>()) {
        rect = layout->RectIn(parentRect);
        if (const glm::vec2 scale(object.Transform.LocalScale()); scale != glm::vec2(1)) {
            const glm::vec2 pivot = rect.Min + rect.Size() * layout->Pivot;
            // Shifts the offset so that the pivot stays put while the rest scales around it. From
            // scale 1 and offset 0, a pivot at 50 scaled by 2 gives offset -50: 50 stays at 50,
            // and 60 moves to 70. The offset must change first, as it needs the parent's scale.
            placement.Offset += placement.Scale * pivot * (glm::vec2(1) - scale);
            placement.Scale *= scale;
        }
    }
    const UiRect placed = placement.Apply(rect);

    float alpha = parentAlpha;
    const auto* group = object.GetComponent<CanvasGroup>();
    if (group && group->Enabled())
        alpha *= std::clamp(group->Alpha, 0.0F, 1.0F);

    _building.SetClip(clip);
    _building.SetPlacement(placement.Scale, placement.Offset);
    for (const auto& component : object.Components())
        if (auto* graphic = dynamic_cast<Graphic*>(component.get()); graphic && graphic->Enabled()) {
            // Graphics get the unscaled `rect`, because the placement set above carries the scale;
            // passing `placed` would apply it twice.
            graphic->Emit(_building, rect, alpha);
            if (!graphic->RaycastTarget)
                continue;
            // The part cut away by a mask cannot be hit either.
            const UiRect reach = clip ? placed.Intersect(*clip) : placed;
            const CanvasGroup::Effect effect = CanvasGroup::Resolve(object);
            _elements.push_back({&object, reach, effect.BlocksRaycasts, effect.Interactable});
        }

    UiRect childClip;
    const UiRect* nextClip = clip;
    // A mask clips the children but not its own object's graphics, which were emitted above with
    // the outer clip. Nested masks narrow each other. `childClip` lives in this call, so the
    // pointer to it holds just for the recursion below.
    if (const auto* mask = object.GetComponent<RectMask>(); mask && mask->Enabled()) {
        childClip = clip ? placed.Intersect(*clip) : placed;
        nextClip = &childClip;
    }
    // Children come after their parent, so later entries in `_elements` lie on top; `ElementAt`
    // relies on this order.
    for (const engine::Transform* child : object.Transform.Children())
        Gather(child->Owner(), rect, alpha, nextClip, placement);
}

void Canvas::Upload()
{
    _renderer->Materials = _materials->Write(_built, Scale, *_mesh);
    _uploaded = true;
}

std::optional<Canvas::PlaneHit> Canvas::RaycastPlane(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                                     bool insideRect) const
{
    const engine::Transform& transform = Object().Transform;
    const glm::vec3 normal = transform.Forward();
    const glm::vec3 center = transform.Position();
    const float along = glm::dot(direction, normal);
    // The back of a panel is not drawn, so a ray from behind (or along the plane) passes it by.
    if (along < ParallelEpsilon || Scale <= 0)
        return std::nullopt;
    // Counts in lengths of `direction`, which need not be a unit vector: with a length of 2 and a
    // plane 10 units straight ahead this is 5, and multiplying by the length gives the real 10.
    const float distance = glm::dot(center - origin, normal) / along;
    const float length = glm::length(direction);
    if (distance < 0 || distance * length > maxDistance)
        return std::nullopt;
    const glm::vec3 world = origin + direction * distance;
    const glm::vec3 local = transform.InverseTransformPoint(world);
    const glm::vec2 point = glm::vec2(local) / Scale;
    if (insideRect && !Rect().Contains(point))
        return std::nullopt;
    return PlaneHit{point, distance * length, world};
}

glm::vec3 Canvas::CanvasToWorld(glm::vec2 point) const
{
    return Object().Transform.TransformPoint(glm::vec3(point * Scale, 0));
}

glm::vec2 Canvas::WorldToCanvas(glm::vec3 world) const
{
    // A scale of zero or less has no inverse here, so the canvas origin is returned.
    return Scale > 0 ? glm::vec2(Object().Transform.InverseTransformPoint(world)) / Scale : glm::vec2(0);
}

engine::Object* Canvas::ElementAt(glm::vec2 point) const
{
    // Searches from the topmost element down. One that does not block rays or is not interactable
    // is passed over, so the element beneath it can be found.
    for (auto element = _elements.rbegin(); element != _elements.rend(); ++element)
        if (element->BlocksRaycasts && element->Interactable && element->Rect.Contains(point) && element->Object)
            return element->Object.Get();
    return nullptr;
}

} // namespace engine::ui
