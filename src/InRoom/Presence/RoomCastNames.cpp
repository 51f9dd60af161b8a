/*
 * Reads meaning out of avatar references and peer ids, and keeps the names shown for peers. The
 * reference helpers tell URLs, bare 64-digit hashes and hashes ending in `.vrm` apart; the peer
 * helpers reduce an id to its user part. A name arrives through `OnPeerIdentityFrame`, is stored
 * by `ApplyPeerName` and is read by `NameFor`, which makes a short name from the id when none is
 * stored.
 */
#include "InRoom/Presence/RoomCast.h"

#include "InRoom/Voice/SpeakingIndicator.h"
#include "Scene/Object.h"

#include "Auth/IdentityProvider.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/Frames.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace quamel {

namespace {

constexpr std::string_view AnonPrefix = "anon-";
constexpr std::string_view StreamerSuffix = ":pc";
constexpr std::string_view PlaceholderId = "placeholder";
constexpr std::string_view PoolKeySuffix = ".vrm";
constexpr std::size_t HashDigits = 64;
constexpr std::size_t ShortNameCharacters = 4;

std::string_view WithoutAnon(std::string_view id)
{
    return engine::StartsWith(id, AnonPrefix) ? id.substr(AnonPrefix.size()) : id;
}

bool IsHexDigit(char c)
{
    // The cast matters where `char` is signed: `std::isxdigit` is undefined for a negative value
    // other than EOF.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

bool RoomCast::LooksLikeUrl(std::string_view reference)
{
    return engine::StartsWith(reference, "http://") || engine::StartsWith(reference, "https://")
           || engine::StartsWith(reference, "file://");
}

bool RoomCast::IsHex64(std::string_view text)
{
    return text.size() == HashDigits && std::ranges::all_of(text, IsHexDigit);
}

// The length, 64 + 4 = 68, is checked first, so neither `substr` can start past the end and throw.
// The suffix may be in any case, so `.VRM` passes.
bool RoomCast::LooksLikeHashVrm(std::string_view reference)
{
    return reference.size() == HashDigits + PoolKeySuffix.size()
           && engine::ToLowerAscii(reference.substr(HashDigits)) == PoolKeySuffix
           && IsHex64(reference.substr(0, HashDigits));
}

// The digits come back in the case they were written in, so two spellings of one hash stay
// different strings.
std::optional<std::string> RoomCast::HashFromKey(std::string_view reference)
{
    if (LooksLikeHashVrm(reference))
        return std::string(reference.substr(0, HashDigits));
    if (IsHex64(reference))
        return std::string(reference);
    return std::nullopt;
}

// Only a bare hash gains the suffix; a URL or a key that already ends in `.vrm` is returned
// unchanged.
std::string RoomCast::FetchKeyFor(std::string_view reference)
{
    return IsHex64(reference) ? std::string(reference) + std::string(PoolKeySuffix) : std::string(reference);
}

// `anon-42:pc` and `42` both give `42`. Without a colon, `find` returns `npos` and the whole id is
// taken.
std::string RoomCast::NormalizePeerToUserId(std::string_view peerId)
{
    const std::string_view id = WithoutAnon(peerId);
    return std::string(id.substr(0, id.find(':')));
}

// Both ids are normalised, so the user's own `42:pc` counts as local to `42`. While the local user
// id is empty, no peer is local.
bool RoomCast::IsLocalPeer(std::string_view peerId)
{
    const std::string& localUserId = IdentityProvider::UserID();
    if (peerId.empty() || localUserId.empty())
        return false;
    return NormalizePeerToUserId(peerId) == NormalizePeerToUserId(localUserId);
}

bool RoomCast::ShouldSkipAvatarFor(std::string_view peerId)
{
    return peerId.empty() || IsLocalPeer(peerId) || engine::EndsWith(peerId, StreamerSuffix) || peerId == PlaceholderId;
}

// `anon-abcdef:pc` becomes `Player-abcd`. A colon in first place is not cut at, so `:pc` gives
// `Player-:pc`.
std::string RoomCast::ShortName(std::string_view peerId)
{
    if (peerId.empty())
        return "Player";
    std::string_view id = WithoutAnon(peerId);
    if (const std::size_t colon = id.find(':'); colon != std::string_view::npos && colon > 0)
        id = id.substr(0, colon);
    // Characters, not bytes, so that a name is never cut inside one.
    std::size_t end = 0;
    // `DecodeUtf8` moves `end` past one character, so `end` is a byte offset while `taken` counts
    // characters.
    for (std::size_t taken = 0; taken < ShortNameCharacters && end < id.size(); ++taken)
        engine::DecodeUtf8(id, end);
    return "Player-" + std::string(id.substr(0, end));
}

std::string RoomCast::NameFor(const std::string& peerId) const
{
    if (const auto stored = _peerNames.find(peerId); stored != _peerNames.end() && !stored->second.empty())
        return stored->second;
    return ShortName(peerId);
}

// The name is stored even when the peer has no avatar yet, for `NameFor` to find later. A repeated
// name returns early, without a log line or a badge update.
void RoomCast::ApplyPeerName(const std::string& peerId, const std::string& name)
{
    if (peerId.empty() || name.empty())
        return;
    // A new entry starts empty and `name` is not, so the first name always passes the comparison
    // below.
    std::string& stored = _peerNames[peerId];
    if (stored == name)
        return;
    stored = name;
    engine::Log::Info("[RoomCast:name] peer={} \u2192 '{}'", peerId, name);
    if (engine::Object* avatar = GetRemoteAvatar(peerId))
        if (auto* badge = avatar->GetComponent<SpeakingIndicator>())
            badge->SetName(name);
}

void RoomCast::OnPeerIdentityFrame(engine::ByteView packet)
{
    const auto payload = PacketFrame::ReadPayload(packet, DataChannelDispatcher::KindPeerIdentity);
    if (!payload)
        return;
    // A malformed message is logged and dropped here instead of throwing into the caller; one with
    // an empty id or name is ignored silently.
    try {
        const auto identity = engine::json::Read<PeerIdentityMsg>(engine::AsText(*payload));
        if (identity && !identity->peer_id.empty() && !identity->display_name.empty())
            ApplyPeerName(identity->peer_id, identity->display_name);
    } catch (const std::exception& error) {
        engine::Log::Warning("[RoomCast] peer-identity parse: {}", error.what());
    }
}

} // namespace quamel
