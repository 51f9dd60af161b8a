#include "Bootstrap/AppEntry.h"

#include "Auth/IdentityProvider.h"
#include "Bootstrap/UpdateChecker.h"
#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Prefs.h"
#include "Core/Process.h"
#include "Core/Text.h"
#include "Crash/CrashReporter.h"
#include "Device/SystemInfo.h"
#include "Networking/JoinHandoff.h"
#include "Scene/Engine.h"
#include "SelfAudit/DebugControlChannel.h"
#include "SelfAudit/HealthProbe.h"
#include "SelfAudit/LogForwarder.h"
#include "SelfAudit/PeriodicScreenshot.h"
#include "SelfAudit/ScreenshotRequestHandler.h"
#include "Social/SocialClient.h"

#include <cstdio>
#include <mutex>

namespace quamel {

namespace {

struct BootState {
    engine::Ref<AppEntry> Instance;
};

constexpr std::size_t LoggedIdChars = 8;

void WriteThreadedError(const engine::LogEntry& entry)
{
    if (entry.Level != engine::LogLevel::Error && entry.Level != engine::LogLevel::Exception)
        return;
    const std::string_view level = engine::LevelName(entry.Level);
    std::fprintf(stderr, "[QUAMEL-threaded] %.*s: %.*s\n%.*s\n", static_cast<int>(level.size()), level.data(),
                 static_cast<int>(entry.Message.size()), entry.Message.data(), static_cast<int>(entry.Stack.size()),
                 entry.Stack.data());
    std::fflush(stderr);
}

} // namespace

AppEntry::AppEntry()
    : DefaultApiBaseUrl(BuiltInDefaultApiBase())
    , EditorApiBaseUrl(BuiltInDevApiBase())
{
}

AppEntry* AppEntry::Instance()
{
    return engine::Context::Current().Slot<BootState>().Instance.Get();
}

std::string AppEntry::BuiltInDefaultApiBase()
{
    return QUAMEL_DEFAULT_API_BASE;
}

std::string AppEntry::BuiltInDevApiBase()
{
    return QUAMEL_DEV_API_BASE;
}

void AppEntry::OnCreated()
{
    auto& state = engine::Context::Current().Slot<BootState>();
    if (state.Instance && state.Instance.Get() != this) {
        engine::Destroy(&Object());
        return;
    }
    state.Instance = this;
    Object().KeepAcrossScenes();

    if (const std::string fromEnvironment = engine::Env::Value("QUAMEL_API_BASE"); !fromEnvironment.empty())
        _apiBaseUrl = fromEnvironment;
    else if (engine::Application::IsDev() && !EditorApiBaseUrl.empty())
        _apiBaseUrl = EditorApiBaseUrl;
    else
        _apiBaseUrl = DefaultApiBaseUrl;

    const std::string& userId = IdentityProvider::UserID();
    const std::string& displayName = IdentityProvider::DisplayName();
    engine::Log::Info("[QUAMEL] AppEntry: api={} platform={} identity={} ({}…)", _apiBaseUrl,
                      engine::SystemInfo::PlatformName(), displayName,
                      userId.substr(0, std::min(LoggedIdChars, userId.size())));

    LogForwarder::Boot(_apiBaseUrl, userId);
    StartTask(SyncProfileName(userId));
    InstallExceptionHandlers();

    JoinHandoff::DeleteAllStaleKeys();
    engine::Prefs::Save();

    EnsureDiagnostics();
    EnsureChild<UpdateChecker>("UpdateChecker");
    StartTask(DecideNextSceneAsync());
}

void AppEntry::InstallExceptionHandlers()
{
    // The process outlives any one engine, so its handler is installed once.
    static std::once_flag processHandler;
    std::call_once(processHandler, [] {
        engine::Process::OnUnhandledException([](const std::exception_ptr& error, bool terminating) {
            const std::string description = error ? engine::DescribeException(error) : "<null>";
            engine::Log::Error("[QUAMEL] UNHANDLED EXCEPTION (terminating={}): {}\nstack: {}",
                               engine::TrueFalse(terminating), description, "");
        });
    });
    engine::Context::Current().Tasks().OnUnobservedException.Subscribe(this, [](const std::exception_ptr& error) {
        engine::Log::Error("[QUAMEL] UNOBSERVED TASK EXCEPTION: {}: {}\nstack: {}\ninner: {}",
                           engine::ExceptionTypeName(error), engine::ExceptionMessage(error), "", "");
    });
    _threadedHook = engine::Log::AddThreaded(WriteThreadedError);
}

void AppEntry::OnDestroyed()
{
    if (_threadedHook != 0)
        engine::Log::RemoveThreaded(_threadedHook);
}

void AppEntry::EnsureDiagnostics()
{
    EnsureChild<CrashReporter>("CrashReporter");
    EnsureChild<HealthProbe>("HealthProbe");
    EnsureChild<PeriodicScreenshot>("PeriodicScreenshot");
    EnsureChild<ScreenshotRequestHandler>("ScreenshotRequestHandler");
    EnsureChild<DebugControlChannel>("DebugControlChannel");
}

bool AppEntry::IsTestSpawn()
{
    return engine::Env::Value("QUAMEL_PREVIEW_MODE") == "test_spawn";
}

bool AppEntry::IsHostedJoin()
{
    return engine::Env::IsSet("QUAMEL_HOSTED_JOIN_CODE");
}

bool AppEntry::IsSimJoin()
{
    return engine::Env::IsSet("QUAMEL_SIM_JOIN_CODE");
}

void AppEntry::SeedHostedJoinPrefs()
{
    JoinHandoff::Write(engine::Env::Value("QUAMEL_HOSTED_JOIN_CODE"), _apiBaseUrl, "");
}

void AppEntry::SeedSimJoinPrefs()
{
    JoinHandoff::Write(engine::Env::Value("QUAMEL_SIM_JOIN_CODE"), "", engine::Env::Value("QUAMEL_SIM_WORLD_ID"));
}

engine::Task<> AppEntry::DecideNextSceneAsync()
{
    auto& world = Object().World();
    if (IsTestSpawn()) {
        engine::Log::Info("[QUAMEL] QUAMEL_PREVIEW_MODE=test_spawn → loading InRoom.");
        world.LoadScene("InRoom");
        co_return;
    }
    if (IsHostedJoin()) {
        SeedHostedJoinPrefs();
        engine::Log::Info("[QUAMEL] QUAMEL_HOSTED_JOIN_CODE set → loading InRoom (real signal + WebRTC).");
        world.LoadScene("InRoom");
        co_return;
    }
    if (IsSimJoin()) {
        SeedSimJoinPrefs();
        engine::Log::Info("[QUAMEL] QUAMEL_SIM_JOIN_CODE set → loading InRoom (joins through the boot backend).");
        world.LoadScene("InRoom");
        co_return;
    }
    co_await engine::Wait::NextFrame();
    world.LoadScene("Home");
}

engine::Task<> AppEntry::SyncProfileName(std::string uid)
{
    try {
        const auto profile = co_await SocialClient::Default().GetProfile();
        if (!profile)
            co_return;
        const std::string local = IdentityProvider::DisplayName();
        const std::string placeholder = IdentityProvider::PlaceholderName(uid);
        if (!local.empty() && local != placeholder) {
            if (profile->display_name != local) {
                co_await SocialClient::Default().SetProfileName(local);
                engine::Log::Info("[QUAMEL] AppEntry: pushed local display name to profile: '{}'", local);
            }
        } else if (!profile->display_name.empty() && profile->display_name != local) {
            IdentityProvider::SetDisplayName(profile->display_name);
            engine::Log::Info("[QUAMEL] AppEntry: restored display name from profile: '{}'", profile->display_name);
        }
    } catch (const std::exception& error) {
        engine::Log::Warning("[QUAMEL] AppEntry: profile name sync skipped: {}", error.what());
    }
}

} // namespace quamel
