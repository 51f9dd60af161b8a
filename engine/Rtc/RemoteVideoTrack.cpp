/*
 * Hands decoded pictures from a decoding thread to a texture on the main thread. `Deliver` stores
 * the newest picture in the feed under its lock and posts at most one upload; the posted work
 * finds the track again and calls `Show`, which takes the picture out and fills the texture. The
 * queued work holds only weak pointers, so it keeps neither feed nor track alive.
 */
#include "Rtc/RemoteVideoTrack.h"

#include "Core/PostQueue.h"
#include "Render/Texture.h"
#include "Rtc/TrackFeeds.h"

#include <cstring>

namespace engine {

void RemoteVideoTrack::Feed::Deliver(const std::uint8_t* rows, int width, int height, int stride)
{
    constexpr int BytesPerPixel = 4;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * BytesPerPixel;
    {
        std::lock_guard lock(Lock);
        // `stride` may exceed `rowBytes`; the padding is dropped here. With a height of 3, source
        // row 0 lands at offset 2 * `rowBytes`.
        Pixels.resize(rowBytes * static_cast<std::size_t>(height));
        // Decoders give the top row first; textures keep the bottom row first.
        for (int y = 0; y < height; ++y)
            std::memcpy(Pixels.data() + rowBytes * static_cast<std::size_t>(height - 1 - y),
                        rows + static_cast<std::ptrdiff_t>(stride) * y, rowBytes);
        Width = width;
        Height = height;
        Fresh = true;
    }
    // An upload already waiting will show this newer picture too.
    if (UploadQueued.exchange(true))
        return;
    if (auto queue = Queue.lock())
        queue->Post([weak = std::weak_ptr<Feed>(shared_from_this())] {
            auto feed = weak.lock();
            if (!feed)
                return;
            // Cleared before the picture is taken: a frame that arrives from here on queues its
            // own upload. Cleared after `Show`, that frame could stay unshown until another came.
            feed->UploadQueued = false;
            std::shared_ptr<RemoteVideoTrack> track;
            {
                std::lock_guard lock(feed->Lock);
                track = feed->Track.lock();
            }
            if (track)
                track->Show();
        });
}

RemoteVideoTrack::RemoteVideoTrack(std::string id, std::string codec, std::shared_ptr<Feed> feed)
    : MediaTrack(TrackKind::Video, std::move(id))
    , _codec(std::move(codec))
    , _feed(std::move(feed))
{
}

RemoteVideoTrack::~RemoteVideoTrack() = default;

void RemoteVideoTrack::Show()
{
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    {
        std::lock_guard lock(_feed->Lock);
        // An earlier upload may already have taken the picture that this one was queued for.
        if (!_feed->Fresh)
            return;
        pixels.swap(_feed->Pixels);
        width = _feed->Width;
        height = _feed->Height;
        _feed->Fresh = false;
    }
    const bool resized = !_texture || _texture->Width() != width || _texture->Height() != height;
    if (resized) {
        _texture = std::make_shared<engine::Texture>(width, height, true, false);
        _texture->Name = "remote video";
        _texture->Wrap = WrapMode::Clamp;
    }
    _texture->SetPixels(width, height, std::move(pixels));
    _texture->Apply();
    ++_framesShown;
    if (resized)
        OnTextureReceived.Raise(_texture);
}

} // namespace engine
