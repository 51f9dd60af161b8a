#pragma once

#include "Rtc/RtcTypes.h"

#include <string>

namespace engine {

/// A media track of a peer connection, remote or local. Main thread only.
class MediaTrack {
public:
    virtual ~MediaTrack() = default;
    MediaTrack(const MediaTrack&) = delete;
    MediaTrack& operator=(const MediaTrack&) = delete;

    TrackKind Kind() const { return _kind; }
    const std::string& Id() const { return _id; }

protected:
    MediaTrack(TrackKind kind, std::string id)
        : _kind(kind)
        , _id(std::move(id))
    {
    }

private:
    TrackKind _kind;
    std::string _id;
};

} // namespace engine
