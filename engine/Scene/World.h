#pragma once

#include "Core/Event.h"
#include "Scene/Object.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

/// A scene: a name and whether it has woken. Objects live in one, or in the scene kept across loads.
class Scene {
public:
    explicit Scene(std::string name)
        : Name(std::move(name))
    {
    }
    const std::string Name;
    bool Awake() const { return _awake; }

private:
    friend class World;
    bool _awake = false;
};

using SceneBuilder = std::function<void(World&)>;

/// The objects of the running engine and the scene they are in. Scenes are built by name, from builders
/// registered in code; a load replaces the current scene at the end of the frame, keeping only the objects
/// kept across scenes. Main thread only.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World& Current();

    /// A new object in the scene being built or the active one, under `parent` when given.
    Object& Create(std::string name, engine::Transform* parent = nullptr);

    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(const std::string& name) const { return _builders.contains(name); }
    /// Replaces the current scene at the end of this frame; the last request of a frame wins.
    void LoadScene(const std::string& name);
    const std::string& ActiveSceneName() const;
    engine::Scene& PersistentScene() { return _persistent; }
    /// Raised once a scene has been built and has woken.
    Event<const std::string&> OnSceneLoaded;

    /// The first component of type T (or derived from it) on an active object, in the order added.
    template <class T>
    T* FindFirst(bool includeInactive = false)
    {
        T* found = nullptr;
        VisitOfType(
            typeid(T), Caster<T>(),
            [&](Component* component) {
                found = static_cast<T*>(Cast<T>(component));
                return false;
            },
            includeInactive);
        return found;
    }

    template <class T>
    std::vector<T*> FindAll(bool includeInactive = false)
    {
        std::vector<T*> all;
        VisitOfType(
            typeid(T), Caster<T>(),
            [&](Component* component) {
                all.push_back(static_cast<T*>(Cast<T>(component)));
                return true;
            },
            includeInactive);
        return all;
    }

    /// The same into a list kept by the caller, emptied first: a pass made often allocates nothing once the list
    /// has grown.
    template <class T>
    void FindAll(std::vector<T*>& out, bool includeInactive = false)
    {
        out.clear();
        CollectOfType(
            typeid(T), Caster<T>(),
            [&out](Component* component) { out.push_back(static_cast<T*>(Cast<T>(component))); }, includeInactive);
        std::sort(out.begin(), out.end(), [](const T* a, const T* b) {
            return static_cast<const Component*>(a)->_order < static_cast<const Component*>(b)->_order;
        });
    }

    /// The first active object with this name.
    Object* FindObject(std::string_view name) const;
    /// The first active object with this tag.
    Object* FindObjectWithTag(std::string_view tag) const;
    /// Every object that is active in the hierarchy, in creation order.
    std::vector<Object*> ActiveObjects() const;

    void RunStarts();
    void RunUpdates();
    void RunLateUpdates();
    /// Destroys what was destroyed during the frame, then loads a requested scene.
    void RunEndOfFrame();
    /// Destroys every object, kept ones too.
    void DestroyAll();

private:
    friend class Object;
    friend class Component;
    friend void Destroy(Object*);
    friend void Destroy(Component*);

    using CastFn = void* (*)(Component*);
    template <class T>
    static CastFn Caster()
    {
        return [](Component* component) -> void* { return dynamic_cast<T*>(component); };
    }
    template <class T>
    static void* Cast(Component* component)
    {
        return dynamic_cast<T*>(component);
    }

    void VisitOfType(std::type_index type, CastFn cast, const std::function<bool(Component*)>& visit,
                     bool includeInactive);
    /// Every fitting component, unordered.
    void CollectOfType(std::type_index type, CastFn cast, const std::function<void(Component*)>& add,
                       bool includeInactive);
    void Index(Component& component, std::type_index type);
    void Unindex(Component& component);
    void Create(Component& component);
    void Enable(Component& component);
    void Disable(Component& component);
    void Invoke(Component& component, void (Component::*hook)(), const char* hookName);
    void RunEachStarted(void (Component::*hook)(), const char* hookName);
    void OnActiveChanged(Object& object, bool active);
    void DestroyPending();
    void LoadPendingScene();

    std::vector<std::unique_ptr<Object>> _objects;
    std::unordered_map<std::type_index, std::vector<Component*>> _byType;
    std::map<std::pair<std::type_index, std::type_index>, bool> _derivesCache;
    std::vector<Component*> _live;
    std::vector<Ref<Component>> _startQueue;
    std::vector<Object*> _destroyObjects;
    std::vector<Component*> _destroyComponents;
    std::map<std::string, SceneBuilder> _builders;
    engine::Scene _persistent{"DontDestroyOnLoad"};
    std::unique_ptr<engine::Scene> _active;
    std::string _pendingScene;
    bool _livesDirty = false;
    std::uint64_t _nextOrder = 0;
    World* _previous = nullptr;
};

} // namespace engine
