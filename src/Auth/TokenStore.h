#pragma once

#include <string>

namespace quamel {

/// The credential holder that in-room components receive. There is no login: it carries the local user id and
/// nothing else.
class TokenStore {
public:
    std::string UserID() const;
    bool HasBearer() const { return true; }
    std::string Bearer() const { return {}; }
    std::string SessionToken() const { return {}; }
    void Save(const std::string& /*sessionToken*/, const std::string& /*userID*/) {}
    void Clear() {}
};

} // namespace quamel
