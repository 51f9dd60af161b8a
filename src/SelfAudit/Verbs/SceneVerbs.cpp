#include "SelfAudit/DebugControlChannel.h"

#include "Bootstrap/AppEntry.h"
#include "Core/Files.h"
#include "Networking/JoinHandoff.h"
#include "Scene/World.h"
#include "SelfAudit/InstancePaths.h"
#include "SelfAudit/ScreenshotRequestHandler.h"

namespace quamel {

namespace {
constexpr const char* DefaultShotName = "dbg.png";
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

void DebugControlChannel::DoScreenshot(const std::string& requested)
{
    const std::string name = requested.empty() ? DefaultShotName : requested;
    if (const auto error =
            engine::Files::WriteAtomic(InstancePaths::File(ScreenshotRequestHandler::DefaultRequestFileName), name)) {
        Result("screenshot req failed: " + *error);
        return;
    }
    Result("screenshot requested '" + name + "'");
}

} // namespace quamel
