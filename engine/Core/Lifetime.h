#pragma once

#include <memory>
#include <type_traits>

namespace engine {

/// The liveness flag that every object, component and event owner shares with the handles that point at it.
/// It outlives its owner for as long as a handle holds it, and reads as dead once the owner is gone.
struct LifeToken {
    bool Alive = true;
};

/// Base of everything that others may hold by `Ref`, and of every event subscriber.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    virtual ~Lifetime() { _token->Alive = false; }

    const std::shared_ptr<LifeToken>& Token() const { return _token; }
    bool IsAlive() const { return _token->Alive; }

protected:
    /// Marks the owner dead before its destructor runs, so that handles stop reaching it at once.
    void EndLife() { _token->Alive = false; }

private:
    std::shared_ptr<LifeToken> _token = std::make_shared<LifeToken>();
};

/// A weak handle to an object or component: it reads as empty once its target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target)
        : _target(target)
        , _token(target ? target->Token() : nullptr)
    {
    }
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other)
        : _target(other.Get())
        , _token(_target ? _target->Token() : nullptr)
    {
    }

    T* Get() const { return _token && _token->Alive ? _target : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }

    void Reset()
    {
        _target = nullptr;
        _token.reset();
    }

private:
    T* _target = nullptr;
    std::shared_ptr<LifeToken> _token;
};

} // namespace engine
