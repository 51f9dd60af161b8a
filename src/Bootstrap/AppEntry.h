#pragma once

#include "Core/Task.h"
#include "Scene/Component.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <string>

namespace quamel {

/// The boot component. Created with the first scene, it survives every scene change and is the only one of
/// its kind: it fixes the backend base URL, loads the identity, starts the process-wide services and the
/// diagnostics, and then leaves for "InRoom" or "Home".
class AppEntry : public engine::Component {
public:
    /// The surviving boot component, none before the first one woke.
    static AppEntry* Instance();

    /// The default backend origin: HTTPS without a path, a setting of the build.
    std::string DefaultApiBaseUrl;
    /// The development backend used with --dev.
    std::string EditorApiBaseUrl;

    const std::string& ApiBaseUrl() const { return _apiBaseUrl; }

    /// The build's default backend origin, for those who have no boot object to ask.
    static std::string BuiltInDefaultApiBase();
    static std::string BuiltInDevApiBase();

    AppEntry();

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    static bool IsTestSpawn();
    static bool IsHostedJoin();
    static bool IsSimJoin();
    void SeedHostedJoinPrefs();
    void SeedSimJoinPrefs();
    engine::Task<> DecideNextSceneAsync();
    engine::Task<> SyncProfileName(std::string uid);
    void InstallExceptionHandlers();
    void EnsureDiagnostics();

    template <class T>
    T& EnsureChild(const std::string& name)
    {
        if (T* found = Object().GetComponentInChildren<T>())
            return *found;
        engine::Object& child = Object().World().Create(name, &Transform());
        return child.AddComponent<T>();
    }

    std::string _apiBaseUrl;
    int _threadedHook = 0;
};

} // namespace quamel
