#include "Auth/IdentityProvider.h"

#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Hash.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Device/SystemInfo.h"
#include "SelfAudit/InstancePaths.h"

#include <algorithm>
#include <random>

namespace quamel {

namespace {

// Part of the derivation that every installation shares; changing it changes every user's id.
constexpr std::string_view DeviceIdPrefix = "zuzedo-tk:";
constexpr std::size_t DerivedIdBytes = 16;
constexpr std::size_t HostKeyBytes = 32;
constexpr std::size_t PlaceholderIdChars = 4;

struct IdentityState {
    std::optional<IdentityProvider::Persisted> Cache;
};

std::optional<std::string> ReadDeviceId()
{
    try {
        auto id = engine::DeviceBridge::Current().SecureDeviceId();
        if (id && id->empty())
            return std::nullopt;
        return id;
    } catch (const std::exception& error) {
        engine::Log::Warning("[IdentityProvider] ANDROID_ID read failed: {}", error.what());
        return std::nullopt;
    }
}

std::string NewHostKey()
{
    std::vector<std::uint8_t> bytes = engine::RandomBytes(HostKeyBytes);
    if (bytes.size() != HostKeyBytes) {
        // Nothing reads the key; an ordinary generator is enough when the system's fails.
        std::mt19937_64 fallback(std::random_device{}());
        bytes.resize(HostKeyBytes);
        std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<std::uint8_t>(fallback()); });
    }
    return engine::ToHex(bytes);
}

IdentityProvider::Persisted ReadFile(const std::string& path)
{
    const auto text = engine::Files::ReadText(path);
    if (!text)
        return {};
    try {
        return engine::json::Read<IdentityProvider::Persisted>(*text).value_or(IdentityProvider::Persisted{});
    } catch (const std::exception& error) {
        engine::Log::Warning("[IdentityProvider] read failed: {}", error.what());
        return {};
    }
}

} // namespace

std::string IdentityProvider::PlaceholderName(const std::string& userId)
{
    return "Player-" + engine::ToUpperInvariant(userId.substr(0, std::min(PlaceholderIdChars, userId.size())));
}

std::string IdentityProvider::DeriveDeviceAnchoredId(const std::string& deviceId)
{
    const engine::Sha256Digest digest = engine::Sha256(std::string(DeviceIdPrefix) + deviceId);
    return engine::ToHex(std::span(digest.data(), DerivedIdBytes));
}

IdentityProvider::Persisted& IdentityProvider::EnsureLoaded()
{
    auto& state = engine::Context::Current().Slot<IdentityState>();
    if (state.Cache && !state.Cache->user_id.empty())
        return *state.Cache;

    Persisted record = ReadFile(InstancePaths::File(FileName));
    const std::string forcedId = engine::Env::Value("QUAMEL_USER_ID");
    if (!forcedId.empty())
        record.user_id = forcedId;
    if (const std::string forcedName = engine::Env::Value("QUAMEL_DISPLAY_NAME"); !forcedName.empty())
        record.display_name = forcedName;
    if (forcedId.empty()) {
        if (const auto deviceId = ReadDeviceId()) {
            const std::string derived = DeriveDeviceAnchoredId(*deviceId);
            if (derived != record.user_id) {
                if (!record.user_id.empty())
                    engine::Log::Info("[IdentityProvider] migrating user_id to device-anchored ANDROID_ID derivation");
                record.user_id = derived;
            }
        }
    }
    if (record.user_id.empty())
        record.user_id = engine::NewGuidHex();
    if (record.display_name.empty())
        record.display_name = PlaceholderName(record.user_id);
    if (record.host_key.empty())
        record.host_key = NewHostKey();

    state.Cache = std::move(record);
    Save(*state.Cache);
    engine::Log::Info("[IdentityProvider] identity ready: user_id={} name='{}'", state.Cache->user_id,
                      state.Cache->display_name);
    return *state.Cache;
}

void IdentityProvider::Save(const Persisted& record)
{
    if (const auto error = engine::Files::WriteAtomic(InstancePaths::File(FileName), engine::json::Write(record)))
        engine::Log::Warning("[IdentityProvider] write failed: {}", *error);
}

const std::string& IdentityProvider::UserID()
{
    return EnsureLoaded().user_id;
}

const std::string& IdentityProvider::DisplayName()
{
    return EnsureLoaded().display_name;
}

void IdentityProvider::SetDisplayName(const std::string& name)
{
    Persisted& record = EnsureLoaded();
    if (!engine::IsBlank(name))
        record.display_name = engine::Trim(name);
    Save(record);
}

} // namespace quamel
