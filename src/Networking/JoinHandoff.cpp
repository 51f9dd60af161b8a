#include "Networking/JoinHandoff.h"

#include "Core/Prefs.h"

namespace quamel {

namespace {
constexpr const char* StaleTurnKeys[] = {"quamel.join.turn_urls", "quamel.join.turn_username",
                                         "quamel.join.turn_credential"};
constexpr const char* StaleWorldKeys[] = {"quamel.join.world_url", "quamel.join.world_hash"};
} // namespace

void JoinHandoff::Write(const std::string& code, const std::string& signalingBase, const std::string& worldId)
{
    engine::Prefs::SetString(CodeKey, code);
    engine::Prefs::SetString(SignalingKey, signalingBase);
    engine::Prefs::SetString(WorldIdKey, worldId);
    engine::Prefs::Save();
}

void JoinHandoff::DeleteStaleTurnKeys()
{
    for (const char* key : StaleTurnKeys)
        engine::Prefs::DeleteKey(key);
}

void JoinHandoff::DeleteAllStaleKeys()
{
    DeleteStaleTurnKeys();
    for (const char* key : StaleWorldKeys)
        engine::Prefs::DeleteKey(key);
}

std::string JoinHandoff::Code()
{
    return engine::Prefs::GetString(CodeKey, "");
}
std::string JoinHandoff::SignalingBase()
{
    return engine::Prefs::GetString(SignalingKey, "");
}
std::string JoinHandoff::WorldId()
{
    return engine::Prefs::GetString(WorldIdKey, "");
}

} // namespace quamel
