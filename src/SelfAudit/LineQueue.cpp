#include "SelfAudit/LineQueue.h"

#include <bit>

namespace quamel {

LineQueue::LineQueue(std::size_t capacity)
    : _mask(std::bit_ceil(capacity < 2 ? std::size_t{2} : capacity) - 1)
{
    _cells = std::make_unique<Cell[]>(_mask + 1);
    for (std::size_t i = 0; i <= _mask; ++i)
        _cells[i].Sequence.store(i, std::memory_order_relaxed);
}

bool LineQueue::TryPush(std::string& line)
{
    std::size_t position = _pushAt.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = _cells[position & _mask];
        const std::size_t sequence = cell.Sequence.load(std::memory_order_acquire);
        const auto lead = static_cast<std::ptrdiff_t>(sequence - position);
        if (lead == 0) {
            if (_pushAt.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.Line = std::move(line);
                cell.Sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (lead < 0) {
            return false; // the cell still holds a line from one lap ago: full
        } else {
            position = _pushAt.load(std::memory_order_relaxed);
        }
    }
}

std::optional<std::string> LineQueue::TryTake()
{
    std::size_t position = _takeAt.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = _cells[position & _mask];
        const std::size_t sequence = cell.Sequence.load(std::memory_order_acquire);
        const auto lead = static_cast<std::ptrdiff_t>(sequence - (position + 1));
        if (lead == 0) {
            if (_takeAt.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                std::string line = std::move(cell.Line);
                cell.Line = std::string();
                cell.Sequence.store(position + _mask + 1, std::memory_order_release);
                return line;
            }
        } else if (lead < 0) {
            return std::nullopt; // nothing pushed here yet: empty
        } else {
            position = _takeAt.load(std::memory_order_relaxed);
        }
    }
}

} // namespace quamel
