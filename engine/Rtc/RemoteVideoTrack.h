#pragma once

#include "Core/Event.h"
#include "Rtc/MediaTrack.h"

#include <cstdint>
#include <memory>

namespace engine {

class Texture;

/// A video track that the peer sends. Frames are decoded and turned into RGBA on the stack's threads; each frame
/// the newest picture is uploaded on the main thread and the ones in between are skipped. The texture is kept
/// and refilled while the picture keeps its size, and replaced by a new one when the size changes.
class RemoteVideoTrack : public MediaTrack {
public:
    ~RemoteVideoTrack() override;

    /// The texture of the newest frame, rows bottom first as textures are; none before the first frame.
    const std::shared_ptr<engine::Texture>& Texture() const { return _texture; }
    /// Raised on the main thread for the first frame and whenever the picture changes size, with the new texture.
    /// Frames of the same size only refill the texture already handed out.
    Event<const std::shared_ptr<engine::Texture>&> OnTextureReceived;

    /// Frames shown so far; skipped ones are not counted.
    std::uint64_t FramesShown() const { return _framesShown; }
    /// "VP8" or "H264".
    const std::string& Codec() const { return _codec; }

    struct Feed;

private:
    friend class PeerConnection;
    RemoteVideoTrack(std::string id, std::string codec, std::shared_ptr<Feed> feed);
    void Show();

    std::string _codec;
    std::shared_ptr<Feed> _feed;
    std::shared_ptr<engine::Texture> _texture;
    std::uint64_t _framesShown = 0;
};

} // namespace engine
