#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace quamel {

/// A fixed-size first-in first-out queue of text lines that any number of threads push to and take from at once,
/// without a lock and without waiting: a push into a full queue and a take from an empty one fail at once. Each
/// cell carries a sequence number that says whose turn it is, so a thread claims a cell with one compare-and-swap
/// and hands it on with one store. A line that is being pushed while another thread takes may read as not yet
/// there; it is taken by the next take.
class LineQueue {
public:
    /// Rounded up to a power of two.
    explicit LineQueue(std::size_t capacity);
    LineQueue(const LineQueue&) = delete;
    LineQueue& operator=(const LineQueue&) = delete;

    /// Moves the line in; false, with the line left as it was, when the queue is full.
    bool TryPush(std::string& line);
    /// The oldest line, or none.
    std::optional<std::string> TryTake();

    std::size_t Capacity() const { return _mask + 1; }

private:
    struct Cell {
        std::atomic<std::size_t> Sequence;
        std::string Line;
    };

    // Pushers and takers each bump their own index; keeping them on separate cache lines stops them slowing
    // each other down.
    static constexpr std::size_t CacheLine = 64;

    std::unique_ptr<Cell[]> _cells;
    std::size_t _mask;
    alignas(CacheLine) std::atomic<std::size_t> _pushAt{0};
    alignas(CacheLine) std::atomic<std::size_t> _takeAt{0};
};

} // namespace quamel
