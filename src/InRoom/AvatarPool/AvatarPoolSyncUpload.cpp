/*
 * Sends an avatar from the local library to the host as a run of framed chunks, followed by its
 * thumbnail in a frame of its own when that is small enough. A push passes through a row of
 * checks: channel, open state, library entry, earlier upload, byte size. Only then does it reach
 * the sender. Two pieces of state carry over between pushes: the hashes waiting for the reliable
 * channel to open, and the pool keys already uploaded, which stop a second transfer of the same
 * avatar.
 */
#include "InRoom/AvatarPool/AvatarPoolSync.h"

#include "Avatar/AvatarLibrary.h"
#include "Core/Log.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"

#include <algorithm>

namespace quamel {

namespace {

// Rounds up, so one byte over the budget costs a second chunk. Zero bytes still count as one
// chunk, which gives even an empty file a packet with `eof` set.
std::size_t ChunkCount(std::size_t bytes)
{
    return std::max<std::size_t>(1,
                                 (bytes + AvatarPoolSync::UploadChunkBudget - 1) / AvatarPoolSync::UploadChunkBudget);
}

} // namespace

void AvatarPoolSync::PushLibraryAvatarToHost(const std::string& hash)
{
    if (!Channel)
        return;
    if (!Channel->IsReliableOpen()) {
        // The upload on joining is asked for while the channel is still opening; sent then, it would be lost and
        // the others would see the robot for the whole visit.
        if (std::ranges::find(_waitingUploads, hash) == _waitingUploads.end())
            _waitingUploads.push_back(hash);
        WaitForReliableOpen();
        return;
    }

    const auto& entries = AvatarLibrary::EntriesUnsafe();
    const auto entry = std::ranges::find(entries, hash, &AvatarLibrary::Entry::hash);
    if (entry == entries.end()) {
        engine::Log::Warning("[AvatarPoolSync] PushLibraryAvatarToHost: no entry for hash {}", hash);
        return;
    }
    const std::string poolKey = PoolKeyFor(hash);
    // The check uses the pool key rather than the bare hash, and comes before the file's bytes are
    // asked for, so a repeated push costs little.
    if (_uploadedHashes.contains(poolKey))
        return;
    const auto bytes = AvatarLibrary::BytesFor(hash);
    if (!bytes || bytes->size() < MinUploadBytes) {
        engine::Log::Warning("[AvatarPoolSync] PushLibraryAvatarToHost: empty/too-small bytes for hash {}", hash);
        return;
    }

    const std::string fileName = entry->file_name;
    const std::string thumbMime = entry->thumb_mime;
    // The key is recorded only after every chunk has been handed to the channel. An upload that
    // stops halfway stays unrecorded, and a later push starts again from chunk 0.
    if (!SendUpload(poolKey, hash, *bytes, thumbMime))
        return;
    _uploadedHashes.insert(poolKey);

    // The thumbnail goes in one chunk, or not at all.
    const auto thumb = AvatarLibrary::ThumbBytesFor(hash);
    if (thumb && !thumb->empty() && thumb->size() < UploadChunkBudget)
        SendUploadThumb(poolKey, hash, *thumb, thumbMime);

    engine::Log::Info(
        "[AvatarPoolSync] pushed library avatar poolKey={} (hash={}, '{}', {} bytes) to host in {} chunks", poolKey,
        hash, fileName, bytes->size(), ChunkCount(bytes->size()));
}

bool AvatarPoolSync::SendUpload(const std::string& poolKey, const std::string& hash, engine::ByteView file,
                                const std::string& thumbMime) const
{
    const std::size_t chunks = ChunkCount(file.size());
    for (std::size_t seq = 0; seq < chunks; ++seq) {
        // Chunks are cut at fixed multiples of the budget, and the last takes what is left. A file
        // of two budgets plus 10 bytes gives chunks 0, 1 and 2, the last with 10 bytes and `eof`
        // set.
        const std::size_t offset = seq * UploadChunkBudget;
        const UploadHeader header{
            .file_name = poolKey,
            .hash = hash,
            .seq = static_cast<std::int32_t>(seq),
            .total = static_cast<std::int32_t>(chunks),
            .size = static_cast<std::int64_t>(file.size()),
            .eof = seq + 1 == chunks,
            .thumb_mime = thumbMime,
        };
        const engine::Bytes packet =
            ChunkFrame::Write(KindAvatarUpload, engine::json::Write(header),
                              file.subspan(offset, std::min(UploadChunkBudget, file.size() - offset)));
        if (packet.empty()) {
            // Only a header swollen by a thumbnail type from a stranger gets here; the upload is not counted as done.
            engine::Log::Warning("[AvatarPoolSync] upload of {} stopped at chunk {}/{}: its header is too long",
                                 poolKey, seq, chunks);
            return false;
        }
        Channel->Send(packet, true);
    }
    return true;
}

void AvatarPoolSync::SendUploadThumb(const std::string& poolKey, const std::string& hash, engine::ByteView thumb,
                                     const std::string& mime) const
{
    const UploadThumbHeader header{
        .file_name = poolKey,
        .hash = hash,
        .mime = mime,
        .size = static_cast<std::int64_t>(thumb.size()),
    };
    Channel->Send(ChunkFrame::Write(KindAvatarUploadThumb, engine::json::Write(header), thumb), true);
}

} // namespace quamel
