#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// A STUN or TURN server's address in the form the ICE agent reads: "stun://host:port" or
/// "turn://user:password@host:port?transport=udp". The login is percent-encoded, so that no character of it can
/// move the host or the port. None for an address that is not plainly a host and a port, or names another
/// transport than UDP or TCP.
std::optional<std::string> IceServerUri(std::string_view url, std::string_view username, std::string_view credential);

/// Whether the address is a TURN server's (a relay, which needs the login).
bool IsTurnUri(std::string_view uri);

} // namespace engine
