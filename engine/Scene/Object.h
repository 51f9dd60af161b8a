#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "Scene/Transform.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class Scene;
class World;

/// A thing in a scene: a name, a layer, a place and its components. The scene owns objects; an object owns
/// its components and its children. Everything else holds a `Ref`.
class Object : public Lifetime {
public:
    Object(World& world, Scene* scene, std::string name);
    ~Object() override;

    std::string Name;
    /// A label that lookups use, such as "MainCamera"; empty for none.
    std::string Tag;
    engine::Transform Transform{*this};

    int Layer() const { return _layer; }
    void SetLayer(int layer);
    /// Sets the layer of this object and everything under it.
    void SetLayerRecursively(int layer);

    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    /// Keeps the object (and so its children) across scene loads. Only a topmost object can be kept.
    void KeepAcrossScenes();
    bool KeptAcrossScenes() const;
    engine::Scene* Scene() const { return _scene; }

    /// Adds a component. On an active object in a scene that is awake it is created and enabled inside the
    /// call, and starts before its first update.
    template <class T, class... A>
    T& AddComponent(A&&... args)
    {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<A>(args)...);
        T& added = *component;
        Attach(std::move(component), typeid(T));
        return added;
    }

    template <class T>
    T* GetComponent() const
    {
        for (const auto& component : _components)
            if (auto* found = dynamic_cast<T*>(component.get()); found && !component->_pendingDestroy)
                return found;
        return nullptr;
    }

    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const
    {
        if (!includeInactive && !ActiveInHierarchy())
            return nullptr;
        if (T* found = GetComponent<T>())
            return found;
        for (const engine::Transform* child : Transform.Children())
            if (T* found = child->Owner().GetComponentInChildren<T>(includeInactive))
                return found;
        return nullptr;
    }

    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const
    {
        if (!includeInactive && !ActiveInHierarchy())
            return;
        for (const auto& component : _components)
            if (auto* found = dynamic_cast<T*>(component.get()); found && !component->_pendingDestroy)
                out.push_back(found);
        for (const engine::Transform* child : Transform.Children())
            child->Owner().GetComponentsInChildren<T>(out, includeInactive);
    }

    template <class T>
    T* GetComponentInParent() const
    {
        for (const engine::Transform* walk = &Transform; walk; walk = walk->Parent())
            if (T* found = walk->Owner().GetComponent<T>())
                return found;
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

    /// The path from the topmost ancestor down: "/Rig/Camera".
    std::string Path() const;

    engine::World& World() const { return _world; }

private:
    friend class World;
    friend class engine::Transform;
    friend class Component;
    friend void Destroy(engine::Object*);
    friend void Destroy(Component*);

    void Attach(std::unique_ptr<Component> component, const std::type_info& type);
    void OnParentChanged();
    void PropagateActive(bool wasActive);

    engine::World& _world;
    engine::Scene* _scene;
    std::vector<std::unique_ptr<Component>> _components;
    int _layer = 0;
    bool _activeSelf = true;
    bool _pendingDestroy = false;
};

/// Destroys an object with its children and components, or one component, at the end of the frame.
void Destroy(Object* object);
void Destroy(Component* component);

} // namespace engine
