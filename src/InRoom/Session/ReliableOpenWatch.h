#pragma once

#include "Core/Event.h"
#include "Core/Lifetime.h"

#include <functional>

namespace quamel {

class QuamelChannel;

/// Calls back each time the reliable channel behind a send handle opens, for a sender whose packet would be dropped
/// while the channel is still opening and that nobody would ask for again. Following a new handle leaves the old
/// one; following the same one again changes nothing, so a sender may call `Follow` before every wait.
class ReliableOpenWatch {
public:
    /// The callback belongs to `owner` and ends with it.
    void Follow(QuamelChannel* channel, const engine::Lifetime* owner, std::function<void()> onOpen);

private:
    engine::Ref<QuamelChannel> _watched;
    engine::SubscriptionId _subscription = 0;
};

} // namespace quamel
