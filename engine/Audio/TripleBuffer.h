#pragma once

#include <array>
#include <atomic>

namespace engine::audio {

/// The newest of a stream of values, handed from one writer thread to one reader thread without locks: the writer
/// fills its buffer and publishes it, the reader takes the newest published one. Values in between may be skipped.
template <class T>
class TripleBuffer {
public:
    /// The writer's buffer; it holds whatever was written to it two publishes ago.
    T& Back() { return _buffers[_back]; }
    void Publish() { _back = _middle.exchange(_back | FreshBit, std::memory_order_acq_rel) & IndexMask; }

    /// Takes the newest published value, if one came since the last call; true when it did.
    bool Update()
    {
        if ((_middle.load(std::memory_order_relaxed) & FreshBit) == 0)
            return false;
        _front = _middle.exchange(_front, std::memory_order_acq_rel) & IndexMask;
        return true;
    }
    const T& Front() const { return _buffers[_front]; }

private:
    static constexpr int FreshBit = 4;
    static constexpr int IndexMask = 3;
    std::array<T, 3> _buffers{};
    int _back = 0;
    int _front = 1;
    std::atomic<int> _middle = 2;
};

} // namespace engine::audio
