#include "SelfAudit/DebugControlChannel.h"

#include "Bootstrap/AppEntry.h"
#include "Networking/JoinHandoff.h"
#include "Scene/World.h"

namespace quamel {

namespace {
constexpr const char* HomeScene = "Home";
constexpr const char* RoomScene = "InRoom";
} // namespace

void DebugControlChannel::DoHome()
{
    Result("home \u2192 LoadScene");
    engine::World::Current().LoadScene(HomeScene);
}

void DebugControlChannel::DoJoin(const std::string& code)
{
    if (code.empty()) {
        Result("join: missing code");
        return;
    }
    const AppEntry* boot = AppEntry::Instance();
    const std::string signaling = boot ? boot->ApiBaseUrl() : AppEntry::BuiltInDefaultApiBase();
    // The stale keys go first, so that the one save that writing the hand-off makes covers both.
    JoinHandoff::DeleteStaleTurnKeys();
    JoinHandoff::Write(code, signaling, "");
    Result("join code=" + code + " signaling=" + signaling + " \u2192 LoadScene(InRoom)");
    engine::World::Current().LoadScene(RoomScene);
}

} // namespace quamel
