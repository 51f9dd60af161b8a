#include "Social/ProfileNameFlow.h"

#include "Auth/IdentityProvider.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Social/SocialClient.h"

namespace quamel {

std::optional<std::string> ProfileNameFlow::Sanitize(const std::string& raw)
{
    if (engine::IsBlank(raw))
        return std::nullopt;
    std::string name = engine::RemoveControlCharacters(engine::Trim(raw));
    if (name.empty())
        return std::nullopt;
    return engine::TruncateUtf16(name, MaxLength);
}

engine::Task<std::optional<std::string>> ProfileNameFlow::Apply(std::string raw)
{
    const std::optional<std::string> name = Sanitize(raw);
    if (!name)
        co_return std::nullopt;

    // Stored before the backend is asked: should it fail, the next start pushes the local name.
    IdentityProvider::SetDisplayName(*name);
    try {
        co_await SocialClient::Default().SetProfileName(*name);
    } catch (const std::exception& error) {
        engine::Log::Warning("[ProfileNameFlow] server rename failed (kept locally): {}", error.what());
    }
    co_return name;
}

} // namespace quamel
