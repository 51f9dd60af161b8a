#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace engine::audio {

/// A bounded queue from one producer thread to one consumer thread, without locks or allocation: the mixer's
/// command line. The consumer may look at the front before it takes it.
template <class T, std::size_t Capacity>
class SpscQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "the capacity must be a power of two");

public:
    /// False when full.
    bool TryPush(const T& item)
    {
        const std::size_t tail = _tail.load(std::memory_order_relaxed);
        if (tail - _head.load(std::memory_order_acquire) == Capacity)
            return false;
        _items[tail & (Capacity - 1)] = item;
        _tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    /// The oldest item, or null when empty; it stays until `Pop`.
    const T* Front() const
    {
        const std::size_t head = _head.load(std::memory_order_relaxed);
        if (head == _tail.load(std::memory_order_acquire))
            return nullptr;
        return &_items[head & (Capacity - 1)];
    }

    void Pop() { _head.store(_head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    std::array<T, Capacity> _items{};
    alignas(64) std::atomic<std::size_t> _head = 0;
    alignas(64) std::atomic<std::size_t> _tail = 0;
};

} // namespace engine::audio
