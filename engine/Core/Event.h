#pragma once

#include "Core/Lifetime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

using SubscriptionId = std::uint64_t;

/// A list of callbacks, main thread only. Each subscription names an owner and ends with it; one made without
/// an owner lasts until it is unsubscribed. Subscribing, unsubscribing and destroying an owner during a raise
/// are safe: a listener added during a raise is first called by the next one, a removed one is not called
/// again. An exception thrown by a listener reaches the raiser and skips the listeners after it.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    SubscriptionId Subscribe(const Lifetime* owner, Handler handler)
    {
        auto slot = std::make_unique<Slot>();
        slot->Id = _nextId++;
        slot->Owner = owner ? owner->Token() : nullptr;
        slot->Owned = owner != nullptr;
        slot->Fn = std::move(handler);
        _slots.push_back(std::move(slot));
        return _slots.back()->Id;
    }

    SubscriptionId Subscribe(Handler handler) { return Subscribe(nullptr, std::move(handler)); }

    void Unsubscribe(SubscriptionId id)
    {
        for (auto& slot : _slots)
            if (slot->Id == id)
                Remove(*slot);
        Compact();
    }

    void UnsubscribeAll(const Lifetime* owner)
    {
        if (!owner)
            return;
        for (auto& slot : _slots)
            if (slot->Owner == owner->Token())
                Remove(*slot);
        Compact();
    }

    void Raise(Args... args)
    {
        RaiseGuard guard(*this);
        const std::size_t count = _slots.size();
        for (std::size_t i = 0; i < count; ++i) {
            Slot* slot = _slots[i].get();
            if (slot->Removed)
                continue;
            if (slot->Owned && !slot->Owner->Alive) {
                Remove(*slot);
                continue;
            }
            slot->Fn(args...);
        }
    }

    /// Live subscriptions, owners that have died not counted.
    std::size_t Count() const
    {
        std::size_t live = 0;
        for (const auto& slot : _slots)
            live += !slot->Removed && (!slot->Owned || slot->Owner->Alive);
        return live;
    }

    void Clear()
    {
        for (auto& slot : _slots)
            Remove(*slot);
        Compact();
    }

private:
    struct Slot {
        SubscriptionId Id = 0;
        std::shared_ptr<LifeToken> Owner;
        bool Owned = false;
        bool Removed = false;
        Handler Fn;
    };

    struct RaiseGuard {
        explicit RaiseGuard(Event& event)
            : Owner(event)
        {
            ++Owner._raising;
        }
        ~RaiseGuard()
        {
            --Owner._raising;
            Owner.Compact();
        }
        Event& Owner;
    };

    void Remove(Slot& slot)
    {
        slot.Removed = true;
        _dirty = true;
    }

    // Slots are only erased between raises, so a listener that is running is never moved or freed.
    void Compact()
    {
        if (_raising > 0 || !_dirty)
            return;
        std::erase_if(_slots, [](const std::unique_ptr<Slot>& slot) { return slot->Removed; });
        _dirty = false;
    }

    std::vector<std::unique_ptr<Slot>> _slots;
    SubscriptionId _nextId = 1;
    int _raising = 0;
    bool _dirty = false;
};

} // namespace engine
