/*
 * Takes a world from a request to an archive on disk. A request goes out at once or waits in
 * `_waiting` until the reliable channel opens; the chunks that come back feed `_assembly`, and its
 * outcome goes through `Finish` to `Stage`. There a worker thread writes and hashes, then posts
 * the result back, so that `OnStaged` raises the event on the main thread. The worker works on
 * captured values only and touches no member of the component.
 */
#include "InRoom/Session/WorldFetchSync.h"

#include "Core/Files.h"
#include "Core/Hash.h"
#include "Core/Log.h"
#include "Core/PostQueue.h"
#include "Core/Text.h"
#include "InRoom/Session/ChunkPacket.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/PacketRecord.h"
#include "InRoom/Session/QuamelChannel.h"
#include "Scene/Engine.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace quamel {

namespace {

// Also the reason given for a transfer that was evicted or is too large, so a listener cannot tell
// these apart; the log can.
constexpr const char* IncompleteTransfer = "incomplete_transfer";
constexpr const char* WriteFailed = "write_failed";
constexpr const char* UnknownReason = "unknown";
constexpr std::size_t LoggedHashDigits = 12;
/// Leaves room under the usual 255-byte limit for the temporary sibling that a write goes through.
constexpr std::size_t MaxFileNameBytes = 240;

bool IsControlByte(char c)
{
    constexpr unsigned char firstPrintable = 0x20;
    constexpr unsigned char del = 0x7F;
    // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and pass for a control byte; as
    // unsigned it is 195 and is let through.
    const auto byte = static_cast<unsigned char>(c);
    return byte < firstPrintable || byte == del;
}

} // namespace

void WorldFetchSync::OnCreated()
{
    std::error_code error;
    std::filesystem::create_directories(StagingDir(), error);
    // A failure is only logged; the component still takes requests and chunks.
    if (error)
        engine::Log::Warning("[WorldFetchSync] cannot create {}: {}", StagingDir().string(), error.message());
}

void WorldFetchSync::OnDestroyed()
{
    // Destroying a thread that is still joinable ends the program, so the join is needed even when
    // the write finished long ago.
    if (_stager.joinable())
        _stager.join();
}

void WorldFetchSync::RequestWorld(const std::string& worldId)
{
    if (!Channel || worldId.empty())
        return;
    // Comes before the channel check, so a request that has to wait drops the old chunks as well.
    _assembly.Restart(worldId);
    if (Channel->IsReliableOpen()) {
        SendRequest(worldId);
        return;
    }
    // A request sent now would be dropped, and nobody would ask again, so it goes out when the channel opens.
    std::erase(_waiting, worldId);
    // With the earlier entry erased, a world asked for twice is sent once, in the place of its
    // latest request: A, B, A leaves B, A.
    _waiting.push_back(worldId);
    WaitForReliableOpen();
    engine::Log::Info("[WorldFetchSync] world {} waits for the channel to open", worldId);
}

void WorldFetchSync::OnIncoming(engine::ByteView packet)
{
    // Too short to hold a frame's head: dropped without a log line, before the kind byte is read.
    if (packet.size() < PacketFrame::HeadSize)
        return;
    switch (packet[0]) {
    case KindWorldError:
        OnHostError(packet);
        return;
    case KindWorldChunk:
        OnChunk(packet);
        return;
    default:
        engine::Log::Warning("[WorldFetchSync] unexpected kind 0x{:02X}", packet[0]);
    }
}

std::filesystem::path WorldFetchSync::StagingDir()
{
    return engine::Application::PersistentDataPath() / StagingDirName;
}

std::optional<std::string> WorldFetchSync::StagingFileName(std::string_view worldId)
{
    // The id "../a/b" first becomes ".._a_b" and then "__a_b". A lone "." passes through the
    // replacements unchanged, which is why it is refused below. The length is counted in bytes, so
    // a non-ASCII letter counts for more than one.
    std::string name = engine::ReplaceAll(engine::ReplaceAll(worldId, "/", "_"), "\\", "_");
    name = engine::ReplaceAll(name, "..", "_");
    if (name.empty() || name == "." || name == ".." || name.size() > MaxFileNameBytes)
        return std::nullopt;
    if (std::ranges::any_of(name, IsControlByte))
        return std::nullopt;
    return name;
}

void WorldFetchSync::SendRequest(const std::string& worldId)
{
    const engine::Bytes packet = PacketFrame::Write(KindWorldFetch, engine::json::Write(FetchReq{worldId}));
    // The channel is tested again because waiting requests arrive here later than the check in
    // `RequestWorld`.
    if (packet.empty() || !Channel)
        return;
    Channel->Send(packet, true);
    engine::Log::Info("[WorldFetchSync] requested world {}", worldId);
}

void WorldFetchSync::WaitForReliableOpen()
{
    _openWatch.Follow(Channel.Get(), this, [this] { SendWaitingRequests(); });
}

void WorldFetchSync::SendWaitingRequests()
{
    // The list is taken out before anything is sent, so an id added during the loop lands in the
    // emptied member and does not disturb the iteration.
    const std::vector<std::string> waiting = std::move(_waiting);
    _waiting.clear();
    for (const std::string& worldId : waiting)
        SendRequest(worldId);
}

void WorldFetchSync::OnChunk(engine::ByteView packet)
{
    if (auto chunk = AddChunkPacket(_assembly, packet, &ChunkHeader::id, "WorldFetchSync"))
        Finish(chunk->Key, std::move(chunk->Outcome));
}

void WorldFetchSync::Finish(const std::string& worldId, ChunkAssembly::Outcome outcome)
{
    // An eviction concerns another world than the packet's own: it is reported under the evicted
    // id, and the switch below still deals with `worldId`.
    if (outcome.Evicted) {
        engine::Log::Warning("[WorldFetchSync] too many worlds arriving at once; dropping the oldest transfer, {}",
                             *outcome.Evicted);
        OnWorldError.Raise(*outcome.Evicted, IncompleteTransfer);
    }
    const auto& counts = outcome.Counts;
    switch (outcome.Result) {
    case ChunkAssembly::Step::Incomplete:
        engine::Log::Warning("[WorldFetchSync] integrity fail for {}: missing={}/{} chunk(s), bytes={}, expected={}; "
                             "dropping partial transfer.",
                             worldId, counts.Missing, counts.Slots, counts.Bytes, counts.Expected);
        OnWorldError.Raise(worldId, IncompleteTransfer);
        return;
    case ChunkAssembly::Step::TooLarge:
        // The limit is 512 << 20, or 536,870,912 bytes.
        engine::Log::Warning("[WorldFetchSync] {} is larger than a world may be (bytes={}, expected={}, at most {}); "
                             "dropping the transfer.",
                             worldId, counts.Bytes, counts.Expected, MaxWorldBytes);
        OnWorldError.Raise(worldId, IncompleteTransfer);
        return;
    case ChunkAssembly::Step::Complete:
        Stage(worldId, std::move(outcome.File));
        return;
    // The remaining steps call for no event, so the transfer simply goes on.
    default:
        return;
    }
}

void WorldFetchSync::Stage(const std::string& worldId, engine::Bytes archive)
{
    // An id without a usable file name fails here, before any thread starts, so this error is
    // raised within the call and not on a later frame.
    const auto name = StagingFileName(worldId);
    if (!name) {
        engine::Log::Warning("[WorldFetchSync] write failed for {}: the world id cannot name a file", worldId);
        OnWorldError.Raise(worldId, WriteFailed);
        return;
    }
    // A finished writer stays joinable until it is joined, and assigning over a joinable thread
    // ends the program. If the last archive is still being written, the caller blocks here until
    // it is done.
    if (_stager.joinable())
        _stager.join();
    // The archive is moved into the closure, which keeps the bytes alive for as long as the thread
    // runs.
    _stager = std::thread([queue = engine::MainThread::Queue(), self = engine::Ref<WorldFetchSync>(this), worldId,
                           path = StagingDir() / *name, archive = std::move(archive)] {
        Staged staged = WriteAndHash(worldId, path, archive);
        // If the main thread's queue is already gone, the result is dropped and no event is
        // raised.
        if (const auto mainThread = queue.lock())
            mainThread->Post([self, staged = std::move(staged)] {
                // The component may have been destroyed between the post and this call, so the
                // reference is resolved only here, on the main thread.
                if (WorldFetchSync* fetch = self.Get())
                    fetch->OnStaged(staged);
            });
    });
}

WorldFetchSync::Staged WorldFetchSync::WriteAndHash(std::string worldId, const std::filesystem::path& path,
                                                    const engine::Bytes& archive)
{
    Staged staged;
    staged.WorldId = std::move(worldId);
    staged.Path = path.string();
    staged.Bytes = archive.size();
    staged.Error = engine::Files::WriteAtomic(path, engine::AsText(archive));
    // Hashes the bytes in memory, not the file read back. After a failed write `Hash` stays empty.
    if (!staged.Error)
        staged.Hash = engine::Sha256Hex(archive);
    return staged;
}

void WorldFetchSync::OnStaged(const Staged& staged)
{
    if (staged.Error) {
        engine::Log::Warning("[WorldFetchSync] write failed for {}: {}", staged.WorldId, *staged.Error);
        OnWorldError.Raise(staged.WorldId, WriteFailed);
        return;
    }
    // The log shows the first 12 of the 64 hex digits; the event carries them all.
    engine::Log::Info("[WorldFetchSync] received {} ({} bytes) → {} hash={}…", staged.WorldId, staged.Bytes,
                      staged.Path, staged.Hash.substr(0, LoggedHashDigits));
    OnWorldReceived.Raise(staged.WorldId, staged.Path, staged.Hash);
}

void WorldFetchSync::OnHostError(engine::ByteView packet)
{
    // A packet that cannot be read is dropped, and the transfer it may have meant is left as it
    // was.
    const auto message = ReadRecordQuietly<ErrorMsg>(packet, KindWorldError);
    if (!message)
        return;
    engine::Log::Warning("[WorldFetchSync] host error for {}: {}", message->id, message->error.value_or(""));
    // Abandoned before the event, so a listener that asks for the same world again from inside its
    // handler does not lose the new transfer.
    _assembly.Abandon(message->id);
    // Only an absent reason becomes "unknown"; one that is present but empty is passed on as "".
    OnWorldError.Raise(message->id, message->error.value_or(UnknownReason));
}

} // namespace quamel
