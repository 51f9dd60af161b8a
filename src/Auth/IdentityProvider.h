#pragma once

#include "Core/Json.h"

#include <string>

namespace quamel {

/// Who the local user is: an anonymous id anchored to the device and a display name, kept with a random host
/// key in "identity.json" in the instance directory. There is no login. Loaded on first use; main thread.
class IdentityProvider {
public:
    struct Persisted {
        std::string user_id;
        std::string display_name;
        std::string host_key;
        ENGINE_RECORD(Persisted, user_id, display_name, host_key)
    };

    static constexpr const char* FileName = "identity.json";

    static const std::string& UserID();
    static const std::string& DisplayName();
    /// Trims the name and keeps it; a blank name leaves the old one. Saves the file either way.
    static void SetDisplayName(const std::string& name);

    /// The name a user who never chose one is given: "Player-" and the first four characters of the id.
    static std::string PlaceholderName(const std::string& userId);
    /// The device-anchored id: the first 16 bytes of SHA-256 over the prefix and the device id, in hex.
    static std::string DeriveDeviceAnchoredId(const std::string& deviceId);

private:
    static Persisted& EnsureLoaded();
    static void Save(const Persisted& record);
};

} // namespace quamel
