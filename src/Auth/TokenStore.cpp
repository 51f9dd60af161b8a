#include "Auth/TokenStore.h"

#include "Auth/IdentityProvider.h"

namespace quamel {

std::string TokenStore::UserID() const
{
    return IdentityProvider::UserID();
}

} // namespace quamel
