#pragma once

#include <optional>
#include <string>

namespace engine::sdp {

/// A track's stream and track id as a media line names them.
struct Msid {
    std::string Stream;
    std::string Track;
};

/// The media id of the m-line at `index`, or "" when there is none.
std::string MidAt(const std::string& sdp, int index);
/// The index of the m-line with this media id, or -1.
int IndexOf(const std::string& sdp, const std::string& mid);
/// What the m-line with this media id says of its track, from its `msid` line or, lacking one, its `ssrc` lines.
std::optional<Msid> MsidOf(const std::string& sdp, const std::string& mid);
/// The description with every data m-line allowing messages of up to `bytes`; unchanged when it does not parse.
std::string WithMaxMessageSize(const std::string& sdp, int bytes);

} // namespace engine::sdp
