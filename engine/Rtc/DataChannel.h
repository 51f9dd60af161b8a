#pragma once

#include "Core/Event.h"
#include "Rtc/RtcTypes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

enum class DataChannelState { Connecting, Open, Closing, Closed };

/// One data channel of a peer connection. Its events come on the main thread, in the order the stack raised them.
/// Main thread only.
class DataChannel {
public:
    ~DataChannel();
    DataChannel(const DataChannel&) = delete;
    DataChannel& operator=(const DataChannel&) = delete;

    const std::string& Label() const { return _label; }
    int Id() const { return _init.Id; }
    bool Ordered() const { return _init.Ordered; }
    bool Reliable() const { return !_init.MaxRetransmits.has_value(); }

    DataChannelState State() const { return _state; }
    bool IsOpen() const { return _state == DataChannelState::Open; }

    /// Bytes accepted by `Send` that have not yet left: those still queued here and those the stack holds.
    std::size_t BufferedAmount() const;

    /// Queues a binary message and returns at once. Messages are handed to the stack as its buffer drains, so a
    /// large burst neither blocks the caller nor overflows the transport; messages sent while the channel is still
    /// opening go out when it opens. False, and nothing queued, once the channel is closing or closed. Messages
    /// larger than the peer allows are refused too.
    bool Send(std::span<const std::uint8_t> message);

    /// Closes the channel; what is still queued is dropped. `OnClose` follows.
    void Close();

    Event<> OnOpen;
    /// The bytes are valid only during the call.
    Event<std::span<const std::uint8_t>> OnMessage;
    /// Raised once, whether this side or the peer closed, or the connection ended.
    Event<> OnClose;

    struct Link;

private:
    DataChannel(std::string label, DataChannelInit init);

    void Opened();
    void Closed();
    void Pump();
    void SendNow(const std::vector<std::uint8_t>& message);
    void DropQueue();
    void Unlink();

    std::string _label;
    DataChannelInit _init;
    DataChannelState _state = DataChannelState::Connecting;
    std::shared_ptr<Link> _link;
    /// Accepted and not yet handed to the stack.
    std::deque<std::vector<std::uint8_t>> _pending;
    std::size_t _pendingBytes = 0;
};

} // namespace engine
