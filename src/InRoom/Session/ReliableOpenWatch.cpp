/*
 * Moves one reliable-open subscription from handle to handle.
 */
#include "InRoom/Session/ReliableOpenWatch.h"

#include "InRoom/Session/QuamelChannel.h"

namespace quamel {

void ReliableOpenWatch::Follow(QuamelChannel* channel, const engine::Lifetime* owner, std::function<void()> onOpen)
{
    if (_watched == channel)
        return;
    // The old handle may already be gone, and its event with it; otherwise the subscription must
    // be dropped before its id is overwritten.
    if (QuamelChannel* previous = _watched.Get())
        previous->OnReliableOpen.Unsubscribe(_subscription);
    _watched = channel;
    if (channel)
        _subscription = channel->OnReliableOpen.Subscribe(owner, std::move(onOpen));
}

} // namespace quamel
