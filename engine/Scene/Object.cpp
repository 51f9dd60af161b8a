/*
 * Keeps an object's place in the hierarchy, its scene and its components in step with the world.
 * Activity is worked out by walking up the parents, while layer and scene changes are pushed down
 * to the children. Attaching and activating call the world at once; destroying only queues.
 */
#include "Scene/Object.h"

#include "Scene/World.h"

namespace engine {

Object::Object(engine::World& world, engine::Scene* scene, std::string name)
    : Name(std::move(name))
    , _world(world)
    , _scene(scene)
{
}

Object::~Object()
{
    // Runs while the name, transform and components still exist; the base's destructor comes after
    // they are gone.
    EndLife();
    _components.clear();
}

void Object::SetLayer(int layer)
{
    // A layer outside 0 to 31 is ignored and the old one stays.
    if (layer >= 0 && layer < 32)
        _layer = layer;
}

void Object::SetLayerRecursively(int layer)
{
    SetLayer(layer);
    for (engine::Transform* child : Transform.Children())
        child->Owner().SetLayerRecursively(layer);
}

bool Object::ActiveInHierarchy() const
{
    for (const engine::Transform* walk = &Transform; walk; walk = walk->Parent())
        if (!walk->Owner()._activeSelf)
            return false;
    return true;
}

void Object::SetActive(bool active)
{
    if (_activeSelf == active)
        return;
    // Must be read before the flag changes. Under an inactive parent it is false both before and
    // after, so the world is not told.
    const bool wasActive = ActiveInHierarchy();
    _activeSelf = active;
    PropagateActive(wasActive);
}

void Object::PropagateActive(bool wasActive)
{
    const bool nowActive = ActiveInHierarchy();
    if (wasActive != nowActive)
        _world.OnActiveChanged(*this, nowActive);
}

void Object::KeepAcrossScenes()
{
    // A child is left as it is, since its scene follows its parent's.
    if (Transform.Parent())
        return;
    // Walks the whole subtree with an explicit stack; the order does not matter, as each object
    // gets the same scene.
    std::vector<engine::Transform*> pending{&Transform};
    while (!pending.empty()) {
        engine::Transform* next = pending.back();
        pending.pop_back();
        next->Owner()._scene = &_world.PersistentScene();
        pending.insert(pending.end(), next->Children().begin(), next->Children().end());
    }
}

bool Object::KeptAcrossScenes() const
{
    return _scene == &_world._persistent;
}

std::string Object::Path() const
{
    std::string path;
    // Goes from the object upwards, so each name is put in front: "/Camera", then "/Rig/Camera".
    for (const engine::Transform* walk = &Transform; walk; walk = walk->Parent())
        path.insert(0, "/" + walk->Owner().Name);
    return path;
}

void Object::Attach(std::unique_ptr<Component> component, const std::type_info& type)
{
    Component& added = *component;
    added._object = this;
    added._type = &type;
    // Owned before the world sees it. `added` stays valid even if the vector grows, because only
    // the pointers move.
    _components.push_back(std::move(component));
    _world.Index(added, type);
    // In a sleeping scene or on an inactive object, the component is indexed but not yet created.
    if (_scene->Awake() && ActiveInHierarchy()) {
        _world.Create(added);
        _world.Enable(added);
    }
}

void Object::OnParentChanged()
{
    // A child lives and dies with its parent's scene.
    if (const engine::Transform* parent = Transform.Parent()) {
        // The whole subtree moves to the parent's scene. An object that becomes topmost skips this
        // and keeps its scene.
        std::vector<engine::Transform*> pending{&Transform};
        while (!pending.empty()) {
            engine::Transform* next = pending.back();
            pending.pop_back();
            next->Owner()._scene = parent->Owner()._scene;
            pending.insert(pending.end(), next->Children().begin(), next->Children().end());
        }
    }
}

void Destroy(Object* object)
{
    if (!object || object->_pendingDestroy)
        return;
    // Marks the object so that a second call returns early and the queue holds it only once.
    object->_pendingDestroy = true;
    object->_world._destroyObjects.push_back(object);
}

void Destroy(Component* component)
{
    if (!component || component->_pendingDestroy)
        return;
    component->_pendingDestroy = true;
    component->_object->_world._destroyComponents.push_back(component);
}

} // namespace engine
