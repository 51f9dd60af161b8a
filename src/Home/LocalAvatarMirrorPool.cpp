#include "Home/LocalAvatarMirror.h"

#include "InRoom/AvatarPool/AvatarPoolSync.h"
#include "Scene/Object.h"
#include "Scene/World.h"

namespace quamel {

void LocalAvatarMirror::OfferToHostPool(const std::string& hash)
{
    AvatarPoolSync* pool = Object().World().FindFirst<AvatarPoolSync>();
    if (!pool || pool->PoolHas(AvatarPoolSync::PoolKeyFor(hash)))
        return;
    // The pool remembers what it has uploaded this visit and waits for the channel, so offering again is harmless.
    pool->PushLibraryAvatarToHost(hash);
}

} // namespace quamel
