/*
 * Keeps the headset's copy of the host's avatar pool and brings requested avatars into the local
 * library. `OnIncoming` hands each packet to a handler by its first byte: lists replace `_pool`
 * and start a decoding routine, while chunks pass through `_assembly` to `Finish` and then
 * `Store`. Results leave through the three events. Requests go out at once or wait in a queue that
 * `SendWaiting` empties when the reliable channel opens.
 */
#include "InRoom/AvatarPool/AvatarPoolSync.h"

#include "Avatar/AvatarLibrary.h"
#include "Core/Base64.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "InRoom/Session/ChunkPacket.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/PacketRecord.h"
#include "InRoom/Session/QuamelChannel.h"
#include "InRoom/Session/RoomSession.h"
#include "Render/Image.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vendors/AvatarCatalogueClient.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace quamel {

namespace {

constexpr const char* UnknownReason = "unknown";
constexpr const char* ThumbnailNamePrefix = "AvatarThumb_";
/// A tile shows a thumbnail a few hundred pixels wide. A few kilobytes of PNG can claim far more, and it is decoded
/// on the main thread, so a larger one is refused before it is decoded.
constexpr int MaxThumbnailSide = 2048;

// Reads only the dimensions, not the pixels. An image whose size cannot be read is refused too;
// 2048 by 2048 still passes.
bool FitsATile(engine::ByteView image)
{
    const auto size = engine::Image::ReadSize(image);
    return size && size->x <= MaxThumbnailSide && size->y <= MaxThumbnailSide;
}

} // namespace

void AvatarPoolSync::OnCreated()
{
    AvatarLibrary::EnsureLoaded();
}

// An exact, case-sensitive comparison with each key of the last list.
bool AvatarPoolSync::PoolHas(std::string_view fileName) const
{
    return std::ranges::any_of(_pool, [&](const PoolEntry& entry) { return entry.file_name == fileName; });
}

std::string AvatarPoolSync::PoolKeyFor(std::string_view hash)
{
    return std::string(hash) + ".vrm";
}

// Packets shorter than a frame's head are dropped before the kind is read. Kinds that only travel
// to the host, such as `KindAvatarFetch`, end in the warning.
void AvatarPoolSync::OnIncoming(engine::ByteView packet)
{
    if (packet.size() < PacketFrame::HeadSize)
        return;
    switch (packet[0]) {
    case KindAvatarList:
        HandleList(packet);
        return;
    case KindAvatarChunk:
        HandleChunk(packet);
        return;
    case KindAvatarError:
        HandleError(packet);
        return;
    case KindAvatarThumbnail:
        HandleThumbnail(packet);
        return;
    case KindAvatarUploadAck:
        HandleUploadAck(packet);
        return;
    default:
        engine::Log::Warning("[AvatarPoolSync] unexpected kind 0x{:02X}", packet[0]);
    }
}

// A list that fails to parse leaves the old pool in place, whereas one that parses to nothing
// empties it.
void AvatarPoolSync::HandleList(engine::ByteView packet)
{
    const auto payload = PacketFrame::ReadPayload(packet, KindAvatarList);
    if (!payload)
        return;
    std::optional<PoolListWrapper> list;
    try {
        list = engine::json::ReadWrappedArray<PoolListWrapper>(engine::AsText(*payload));
    } catch (const std::exception& error) {
        engine::Log::Warning("[AvatarPoolSync] list parse failed: {}", error.what());
        return;
    }
    // Replaces every entry, including textures already decoded, since `Thumbnail` is not part of
    // the record. Pointers and references into the old pool are invalid from here on.
    _pool = list ? std::move(list->items) : std::vector<PoolEntry>{};
    // A newer list makes the older one's decoding pointless; its pass sees the new number and ends.
    const std::uint64_t generation = ++_decodeGeneration;
    // Raised before any decoding, so listeners can show the names at once and the pictures as they
    // come.
    OnPoolChanged.Raise();
    engine::Log::Info("[AvatarPoolSync] pool updated: {} avatar(s) available", _pool.size());
    StartRoutine(DecodeThumbnails(generation));
}

// Spends one frame on each entry, even one without a thumbnail, so a list of 30 takes about 30
// frames.
engine::Task<> AvatarPoolSync::DecodeThumbnails(std::uint64_t generation)
{
    const std::size_t count = _pool.size();
    std::size_t decoded = 0;
    // The pool may have been replaced while the routine was suspended, so size and generation are
    // tested again before each access, and the entry is looked up by index instead of being held
    // across the wait.
    for (std::size_t i = 0; i < count && i < _pool.size() && generation == _decodeGeneration; ++i) {
        PoolEntry& entry = _pool[i];
        if (!entry.Thumbnail && !entry.thumb_b64.empty()) {
            DecodeThumbnailIfAny(entry);
            // Counts entries that were tried, whether or not their picture decoded.
            ++decoded;
            OnPoolChanged.Raise();
        }
        co_await engine::Wait::NextFrame();
    }
    if (decoded > 0 && generation == _decodeGeneration)
        engine::Log::Info("[AvatarPoolSync] background thumbnail decode complete: {}/{} entries had inline thumbnails",
                          decoded, count);
}

// Returns true only when this call produced a texture. On failure `Thumbnail` stays empty and the
// entry remains usable without a picture.
bool AvatarPoolSync::DecodeThumbnailIfAny(PoolEntry& entry)
{
    if (entry.thumb_b64.empty() || entry.Thumbnail)
        return false;
    const auto bytes = engine::DecodeBase64(entry.thumb_b64);
    if (!bytes) {
        engine::Log::Warning("[AvatarPoolSync] thumbnail decode {}: not valid base64", entry.file_name);
        return false;
    }
    try {
        // Thrown so that an oversized image and a decoder error end in the same warning below.
        if (!FitsATile(*bytes))
            throw std::runtime_error("not a thumbnail");
        auto texture = AvatarCatalogueClient::DecodeImageBytes(*bytes, entry.file_name);
        texture->Name = ThumbnailNamePrefix + entry.file_name;
        entry.Thumbnail = std::move(texture);
        return true;
    } catch (const std::exception&) {
        engine::Log::Warning("[AvatarPoolSync] LoadImage failed for {}", entry.file_name);
        return false;
    }
}

void AvatarPoolSync::HandleThumbnail(engine::ByteView packet)
{
    const auto payload = PacketFrame::ReadPayload(packet, KindAvatarThumbnail);
    if (!payload)
        return;
    std::optional<ThumbMsg> message;
    try {
        message = engine::json::Read<ThumbMsg>(engine::AsText(*payload));
    } catch (const std::exception& error) {
        engine::Log::Warning("[AvatarPoolSync] thumbnail parse failed: {}", error.what());
        return;
    }
    if (!message || message->file_name.empty())
        return;
    PoolEntry* entry = FindEntry(message->file_name);
    // Only a list adds entries; a thumbnail that comes for a key not in the pool is dropped.
    if (!entry) {
        engine::Log::Warning("[AvatarPoolSync] thumbnail for unknown file '{}'", message->file_name);
        return;
    }
    entry->thumb_b64 = std::move(message->b64);
    entry->thumb_mime = std::move(message->mime);
    DecodeThumbnailIfAny(*entry);
    OnPoolChanged.Raise();
}

// The pointer goes into `_pool` and must not be kept past the next list. With duplicate keys the
// first entry wins.
AvatarPoolSync::PoolEntry* AvatarPoolSync::FindEntry(std::string_view fileName)
{
    const auto found = std::ranges::find(_pool, fileName, &PoolEntry::file_name);
    return found == _pool.end() ? nullptr : &*found;
}

void AvatarPoolSync::RequestAvatar(const std::string& fileName)
{
    if (!Channel || fileName.empty())
        return;
    const double now = engine::Time::Unscaled();
    // Sent at 10.0 s, a repeat at 11.5 s is suppressed and one at 12.0 s goes through. Only the
    // last key is remembered, so asking for A, B and then A again sends all three.
    if (fileName == _lastRequestedFile && now - _lastRequestedAt < DupRequestSuppressionSeconds) {
        engine::Log::Info("[AvatarPoolSync] suppressed duplicate request for {} ({:.3f}s after first)", fileName,
                          now - _lastRequestedAt);
        return;
    }
    // Comes after the duplicate check, so that a suppressed repeat does not throw away the chunks
    // already arriving for the first request.
    _assembly.Restart(fileName);
    if (!Channel->IsReliableOpen()) {
        // Sent now it would be dropped, and the room asks for an avatar only once.
        if (std::ranges::find(_waitingRequests, fileName) == _waitingRequests.end())
            _waitingRequests.push_back(fileName);
        WaitForReliableOpen();
        engine::Log::Info("[AvatarPoolSync] request for {} waits for the channel to open", fileName);
        return;
    }
    SendRequest(fileName);
}

// The time is taken here and not in `RequestAvatar`, so that a request that had to wait starts its
// suppression period when it is handed on for sending.
void AvatarPoolSync::SendRequest(const std::string& fileName)
{
    _lastRequestedFile = fileName;
    _lastRequestedAt = engine::Time::Unscaled();
    const engine::Bytes packet = PacketFrame::Write(KindAvatarFetch, engine::json::Write(FetchReq{fileName}));
    if (packet.empty() || !Channel)
        return;
    Channel->Send(packet, true);
    engine::Log::Info("[AvatarPoolSync] requested avatar {}", fileName);
}

void AvatarPoolSync::WaitForReliableOpen()
{
    _openWatch.Follow(Channel.Get(), this, [this] { SendWaiting(); });
}

// Each queue is emptied before it is walked, so anything queued again meanwhile lands in a fresh
// list and cannot upset the loop. Requests skip `RequestAvatar`, which had already restarted their
// assembly when it queued them.
void AvatarPoolSync::SendWaiting()
{
    const std::vector<std::string> requests = std::exchange(_waitingRequests, {});
    for (const std::string& fileName : requests)
        SendRequest(fileName);
    const std::vector<std::string> uploads = std::exchange(_waitingUploads, {});
    for (const std::string& hash : uploads)
        PushLibraryAvatarToHost(hash);
}

// Yields a key and an outcome only when the packet could be used; anything else ends here.
void AvatarPoolSync::HandleChunk(engine::ByteView packet)
{
    if (auto chunk = AddChunkPacket(_assembly, packet, &ChunkHeader::file_name, "AvatarPoolSync"))
        Finish(chunk->Key, std::move(chunk->Outcome));
}

void AvatarPoolSync::Finish(const std::string& fileName, ChunkAssembly::Outcome outcome)
{
    // The evicted transfer belongs to a different avatar from `fileName`, so it is reported
    // separately and this chunk's own result is still handled afterwards.
    if (outcome.Evicted) {
        engine::Log::Warning("[AvatarPoolSync] too many avatars arriving at once; dropping the oldest transfer, {}",
                             *outcome.Evicted);
        Fail(*outcome.Evicted, Truncated);
    }
    const auto& counts = outcome.Counts;
    switch (outcome.Result) {
    case ChunkAssembly::Step::Incomplete:
        engine::Log::Warning("[AvatarPoolSync] {} reassembly incomplete (chunks={}, bytes={}, declared={}); rejecting.",
                             fileName, counts.Slots, counts.BytesBeforeGap, counts.Expected);
        Fail(fileName, Truncated);
        return;
    // Listeners get the same "truncated" as for an incomplete file; only the log tells the two
    // apart.
    case ChunkAssembly::Step::TooLarge:
        engine::Log::Warning("[AvatarPoolSync] {} is larger than an avatar may be (bytes={}, declared={}, at most {}); "
                             "rejecting.",
                             fileName, counts.Bytes, counts.Expected, MaxAvatarBytes);
        Fail(fileName, Truncated);
        return;
    case ChunkAssembly::Step::Complete:
        Store(fileName, outcome.File);
        return;
    // Any other step, such as a transfer still waiting for chunks, is reported to nobody.
    default:
        return;
    }
}

// The thumbnail comes from the pool entry, so an avatar that is not in the list, or whose base64
// is broken, is stored without one.
void AvatarPoolSync::Store(const std::string& fileName, const engine::Bytes& file)
{
    std::optional<engine::Bytes> thumbnail;
    std::string thumbMime;
    if (const PoolEntry* entry = FindEntry(fileName); entry && !entry->thumb_b64.empty()) {
        thumbnail = engine::DecodeBase64(entry->thumb_b64);
        if (thumbnail)
            thumbMime = entry->thumb_mime;
    }
    AvatarLibrary::Entry stored;
    try {
        stored = AvatarLibrary::Add(file, fileName, HostSource(), "", "",
                                    thumbnail ? std::optional<engine::ByteView>(*thumbnail) : std::nullopt, thumbMime);
    } catch (const std::exception& error) {
        engine::Log::Warning("[AvatarPoolSync] library add failed for {}: {}", fileName, error.what());
        Fail(fileName, LibraryAddFailed);
        return;
    }
    engine::Log::Info("[AvatarPoolSync] received {} ({} bytes) → library hash={}", fileName, file.size(), stored.hash);
    // Without a path for the hash, listeners get an empty string but still the bytes.
    const auto path = AvatarLibrary::PathFor(stored.hash);
    OnAvatarReceived.Raise(fileName, path ? path->string() : std::string(), file);
}

void AvatarPoolSync::Fail(const std::string& fileName, const char* error)
{
    OnAvatarError.Raise(fileName, error);
}

// Gives "host:" and the user's ID, for example "host:42", or plain "host" while there is no
// session or its host is not known.
std::string AvatarPoolSync::HostSource() const
{
    constexpr const char* source = "host";
    const auto* session = Object().World().FindFirst<RoomSession>();
    if (!session || session->HostUserID().empty())
        return source;
    return std::string(source) + ":" + session->HostUserID();
}

void AvatarPoolSync::HandleError(engine::ByteView packet)
{
    const auto message = ReadRecordQuietly<ErrorMsg>(packet, KindAvatarError);
    if (!message)
        return;
    engine::Log::Warning("[AvatarPoolSync] host error for {}: {}", message->file_name, message->error.value_or(""));
    // Dropped before the event, because a listener may ask for the same avatar again and a later
    // `Abandon` would discard that new transfer.
    _assembly.Abandon(message->file_name);
    // "unknown" stands in only for an absent reason; an empty one is passed on as it is.
    OnAvatarError.Raise(message->file_name, message->error.value_or(UnknownReason));
}

// The acknowledgement is only logged and changes no state here.
void AvatarPoolSync::HandleUploadAck(engine::ByteView packet)
{
    if (const auto ack = ReadRecordQuietly<UploadAck>(packet, KindAvatarUploadAck))
        engine::Log::Info("[AvatarPoolSync] host ack'd upload {} hash={}", ack->file_name, ack->hash);
}

} // namespace quamel
