#include "SelfAudit/InstancePaths.h"

#include "Core/Context.h"
#include "Scene/Engine.h"

#include <filesystem>

namespace quamel {

namespace {

struct InstanceState {
    std::optional<std::string> Dir;
};

} // namespace

std::optional<std::string> InstancePaths::Id()
{
    return engine::Env::Get("QUAMEL_INSTANCE");
}

bool InstancePaths::IsInstanced()
{
    return !Id().value_or("").empty();
}

const std::string& InstancePaths::Dir()
{
    auto& state = engine::Context::Current().Slot<InstanceState>();
    if (state.Dir)
        return *state.Dir;
    std::filesystem::path dir = engine::Application::PersistentDataPath();
    const std::string id = Id().value_or("");
    if (!id.empty()) {
        dir /= "inst-" + id;
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
    }
    state.Dir = dir.string();
    return *state.Dir;
}

std::string InstancePaths::File(const std::string& name)
{
    return (std::filesystem::path(Dir()) / name).string();
}

} // namespace quamel
