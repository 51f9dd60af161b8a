#include "Scene/World.h"

#include "Core/Log.h"
#include "Core/Task.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace engine {

namespace {
World* current = nullptr;
}

World::World()
    : _active(std::make_unique<engine::Scene>(""))
    , _previous(current)
{
    _persistent._awake = true;
    _active->_awake = true;
    current = this;
}

World::~World()
{
    DestroyAll();
    current = _previous;
}

World& World::Current()
{
    if (!current)
        throw std::logic_error("no world is running");
    return *current;
}

Object& World::Create(std::string name, engine::Transform* parent)
{
    engine::Scene* scene = parent ? parent->Owner().Scene() : _active.get();
    _objects.push_back(std::make_unique<Object>(*this, scene, std::move(name)));
    Object& object = *_objects.back();
    if (parent)
        object.Transform.SetParent(parent, false);
    return object;
}

void World::RegisterScene(const std::string& name, SceneBuilder builder)
{
    _builders[name] = std::move(builder);
}

void World::LoadScene(const std::string& name)
{
    if (!_builders.contains(name)) {
        Log::Error("[Scene] no scene named '{}'", name);
        return;
    }
    _pendingScene = name;
}

const std::string& World::ActiveSceneName() const
{
    return _active->Name;
}

Object* World::FindObject(std::string_view name) const
{
    for (const auto& object : _objects)
        if (object->Name == name && !object->_pendingDestroy && object->ActiveInHierarchy())
            return object.get();
    return nullptr;
}

Object* World::FindObjectWithTag(std::string_view tag) const
{
    for (const auto& object : _objects)
        if (object->Tag == tag && !object->_pendingDestroy && object->ActiveInHierarchy())
            return object.get();
    return nullptr;
}

std::vector<Object*> World::ActiveObjects() const
{
    std::vector<Object*> active;
    for (const auto& object : _objects)
        if (!object->_pendingDestroy && object->ActiveInHierarchy())
            active.push_back(object.get());
    return active;
}

void World::VisitOfType(std::type_index type, CastFn cast, const std::function<bool(Component*)>& visit,
                        bool includeInactive)
{
    // The components of one concrete type sit in one bucket; a bucket is asked once whether its type fits.
    std::vector<Component*> matches;
    CollectOfType(type, cast, [&matches](Component* component) { matches.push_back(component); }, includeInactive);
    // Buckets are unordered; the order of addition is what callers can rely on.
    std::sort(matches.begin(), matches.end(), [](Component* a, Component* b) { return a->_order < b->_order; });
    for (Component* component : matches)
        if (!visit(component))
            return;
}

void World::CollectOfType(std::type_index type, CastFn cast, const std::function<void(Component*)>& add,
                          bool includeInactive)
{
    for (auto& [bucketType, components] : _byType) {
        if (components.empty())
            continue;
        auto [cached, inserted] = _derivesCache.try_emplace({type, bucketType}, false);
        if (inserted)
            cached->second = cast(components.front()) != nullptr;
        if (!cached->second)
            continue;
        for (Component* component : components)
            if (!component->_pendingDestroy && (includeInactive || component->_object->ActiveInHierarchy()))
                add(component);
    }
}

void World::Index(Component& component, std::type_index type)
{
    component._order = ++_nextOrder;
    _byType[type].push_back(&component);
}

void World::Unindex(Component& component)
{
    auto bucket = _byType.find(std::type_index(*component._type));
    if (bucket != _byType.end())
        std::erase(bucket->second, &component);
}

void World::Invoke(Component& component, void (Component::*hook)(), const char* hookName)
{
    try {
        (component.*hook)();
    } catch (...) {
        Log::Exception(std::current_exception(), fmt::format("  at {}.{} (object '{}')", component.TypeName(), hookName,
                                                             component._object->Name));
    }
}

void World::Create(Component& component)
{
    if (component._created || component._destroyed)
        return;
    component._created = true;
    _live.push_back(&component);
    Invoke(component, &Component::OnCreated, "OnCreated");
}

void World::Enable(Component& component)
{
    if (component._enabledCalled || !component._enabled || component._destroyed || component._pendingDestroy)
        return;
    component._enabledCalled = true;
    Invoke(component, &Component::OnEnabled, "OnEnabled");
    if (!component._started)
        _startQueue.emplace_back(&component);
}

void World::Disable(Component& component)
{
    if (!component._enabledCalled)
        return;
    component._enabledCalled = false;
    Invoke(component, &Component::OnDisabled, "OnDisabled");
}

void World::OnActiveChanged(Object& object, bool active)
{
    std::vector<Object*> subtree{&object};
    for (std::size_t i = 0; i < subtree.size(); ++i)
        for (engine::Transform* child : subtree[i]->Transform.Children())
            if (child->Owner()._activeSelf)
                subtree.push_back(&child->Owner());

    for (Object* member : subtree) {
        if (!member->_scene->Awake())
            continue;
        // Copied: a hook may add components to the object it runs on.
        std::vector<Component*> components;
        for (const auto& component : member->_components)
            components.push_back(component.get());
        for (Component* component : components) {
            if (active) {
                Create(*component);
                Enable(*component);
            } else {
                Disable(*component);
                Context::Current().Tasks().CancelOwnedBy(component, true);
            }
        }
    }
}

void World::RunStarts()
{
    auto queue = std::move(_startQueue);
    _startQueue.clear();
    for (auto& ref : queue) {
        Component* component = ref.Get();
        if (!component || component->_started || component->_pendingDestroy || !component->IsActiveAndEnabled())
            continue;
        component->_started = true;
        Invoke(*component, &Component::OnStart, "OnStart");
    }
}

void World::RunUpdates()
{
    RunEachStarted(&Component::OnUpdate, "OnUpdate");
}

void World::RunLateUpdates()
{
    RunEachStarted(&Component::OnLateUpdate, "OnLateUpdate");
}

void World::RunEachStarted(void (Component::*hook)(), const char* hookName)
{
    // Components created during the pass wait for the next frame; destroyed ones stay until its end.
    const std::size_t count = _live.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = _live[i];
        if (component && component->_started && !component->_pendingDestroy && component->IsActiveAndEnabled())
            Invoke(*component, hook, hookName);
    }
}

void World::RunEndOfFrame()
{
    DestroyPending();
    if (!_pendingScene.empty())
        LoadPendingScene();
}

void World::DestroyPending()
{
    // Destroying may destroy more (a hook that destroys another object); go until nothing is left.
    while (!_destroyObjects.empty() || !_destroyComponents.empty()) {
        std::vector<Object*> objects;
        for (Object* root : std::exchange(_destroyObjects, {})) {
            std::vector<Object*> subtree{root};
            for (std::size_t i = 0; i < subtree.size(); ++i)
                for (engine::Transform* child : subtree[i]->Transform.Children())
                    subtree.push_back(&child->Owner());
            for (Object* member : subtree) {
                member->_pendingDestroy = true;
                if (std::find(objects.begin(), objects.end(), member) == objects.end())
                    objects.push_back(member);
            }
        }
        std::vector<Component*> components = std::exchange(_destroyComponents, {});
        for (Object* object : objects)
            for (const auto& component : object->_components)
                if (std::find(components.begin(), components.end(), component.get()) == components.end())
                    components.push_back(component.get());

        for (Component* component : components) {
            component->_pendingDestroy = true;
            Disable(*component);
        }
        for (Component* component : components) {
            if (component->_created && !component->_destroyed)
                Invoke(*component, &Component::OnDestroyed, "OnDestroyed");
            component->_destroyed = true;
            Context::Current().Tasks().CancelOwnedBy(component, false);
            Unindex(*component);
            std::replace(_live.begin(), _live.end(), component, static_cast<Component*>(nullptr));
            _livesDirty = true;
        }
        // Components destroyed on their own leave their object; those of destroyed objects go with it.
        for (Component* component : components) {
            Object& owner = *component->_object;
            if (!owner._pendingDestroy)
                std::erase_if(owner._components, [component](const auto& held) { return held.get() == component; });
        }
        // Only this round's objects go now: one that a hook of this round destroyed is still to be taken apart in
        // the next, and a parent that goes later must not keep a child that is gone.
        const std::unordered_set<Object*> going(objects.begin(), objects.end());
        for (Object* object : objects) {
            if (engine::Transform* parent = object->Transform.Parent(); parent && !going.contains(&parent->Owner()))
                std::erase(parent->_children, &object->Transform);
        }
        std::erase_if(_objects,
                      [&going](const std::unique_ptr<Object>& object) { return going.contains(object.get()); });
    }
    if (_livesDirty) {
        std::erase(_live, nullptr);
        _livesDirty = false;
    }
}

void World::LoadPendingScene()
{
    const std::string name = std::exchange(_pendingScene, {});
    for (const auto& object : _objects)
        if (object->_scene == _active.get() && !object->Transform.Parent())
            Destroy(object.get());
    DestroyPending();

    _active = std::make_unique<engine::Scene>(name);
    const std::size_t firstNew = _objects.size();
    try {
        _builders.at(name)(*this);
    } catch (...) {
        Log::Exception(std::current_exception(), fmt::format("  at the builder of scene '{}'", name));
    }

    // The whole scene was built asleep, with its references set; now all of it wakes, in the order it was made.
    _active->_awake = true;
    std::vector<Object*> built;
    for (std::size_t i = firstNew; i < _objects.size(); ++i)
        if (_objects[i]->_scene == _active.get())
            built.push_back(_objects[i].get());
    for (Object* object : built) {
        if (object->_pendingDestroy || !object->ActiveInHierarchy())
            continue;
        std::vector<Component*> components;
        for (const auto& component : object->_components)
            components.push_back(component.get());
        for (Component* component : components) {
            Create(*component);
            Enable(*component);
        }
    }
    Log::Info("[Scene] loaded {}", name);
    OnSceneLoaded.Raise(name);
}

void World::DestroyAll()
{
    for (const auto& object : _objects)
        if (!object->Transform.Parent())
            Destroy(object.get());
    DestroyPending();
}

} // namespace engine
