#pragma once

#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "InRoom/Session/ChunkAssembly.h"
#include "InRoom/Session/ReliableOpenWatch.h"
#include "Scene/Component.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Texture;
} // namespace engine

namespace quamel {

class QuamelChannel;

/// The host PC's pool of avatars as the headset sees it. The host lists its avatars with inline thumbnails, which
/// are decoded one entry a frame; a requested avatar comes back in chunks and is stored in the avatar library before
/// anyone is told. The other way, the avatar the user wears is uploaded to the host in chunks with its thumbnail, so
/// that the host can hand it to the others.
///
/// A pool key (`file_name`) is a file name on the host: for an avatar that came from a headset's library, its hash
/// and ".vrm". Chunks are taken for any key, asked for or not. A received avatar may be at most `MaxAvatarBytes`
/// long; a longer one fails as "truncated" as soon as it says so or goes past it. Requests and uploads made before
/// the reliable channel is open wait for it, and an upload counts as done only once every chunk has gone out.
/// Main thread only.
class AvatarPoolSync : public engine::Component {
public:
    static constexpr std::uint8_t KindAvatarList = 5;
    static constexpr std::uint8_t KindAvatarFetch = 6;
    static constexpr std::uint8_t KindAvatarChunk = 7;
    static constexpr std::uint8_t KindAvatarError = 8;
    static constexpr std::uint8_t KindAvatarThumbnail = 10;
    static constexpr std::uint8_t KindAvatarUpload = 25;
    static constexpr std::uint8_t KindAvatarUploadThumb = 26;
    static constexpr std::uint8_t KindAvatarUploadAck = 27;
    /// Raw bytes a chunk of an upload.
    static constexpr std::size_t UploadChunkBudget = 14336;
    static constexpr double DupRequestSuppressionSeconds = 2.0;
    /// As large as an avatar that the loader would download.
    static constexpr std::uint64_t MaxAvatarBytes = std::uint64_t{100} << 20;
    /// A library file this short is no avatar and is not offered.
    static constexpr std::size_t MinUploadBytes = 12;

    static constexpr const char* Truncated = "truncated";
    static constexpr const char* LibraryAddFailed = "library_add_failed";

    struct PoolEntry {
        std::string file_name;
        std::int64_t size = 0;
        /// The thumbnail file in base64; empty for none.
        std::string thumb_b64;
        std::string thumb_mime;
        ENGINE_RECORD(PoolEntry, file_name, size, thumb_b64, thumb_mime)

        /// Decoded on the headset from `thumb_b64`; none until then, or when it does not decode.
        std::shared_ptr<engine::Texture> Thumbnail;
    };

    struct PoolListWrapper {
        std::vector<PoolEntry> items;
        ENGINE_RECORD(PoolListWrapper, items)
    };

    struct FetchReq {
        std::string file_name;
        ENGINE_RECORD(FetchReq, file_name)
    };

    struct ChunkHeader {
        std::string file_name;
        std::int32_t seq = 0;
        std::int32_t total = 0;
        std::int64_t size = 0;
        bool eof = false;
        ENGINE_RECORD(ChunkHeader, file_name, seq, total, size, eof)
    };

    struct ErrorMsg {
        std::string file_name;
        /// Absent when the host gives no reason.
        std::optional<std::string> error;
        ENGINE_RECORD(ErrorMsg, file_name, error)
    };

    struct ThumbMsg {
        std::string file_name;
        std::string mime;
        std::string b64;
        ENGINE_RECORD(ThumbMsg, file_name, mime, b64)
    };

    struct UploadHeader {
        std::string file_name;
        std::string hash;
        std::int32_t seq = 0;
        std::int32_t total = 0;
        std::int64_t size = 0;
        bool eof = false;
        std::string thumb_mime;
        ENGINE_RECORD(UploadHeader, file_name, hash, seq, total, size, eof, thumb_mime)
    };

    struct UploadThumbHeader {
        std::string file_name;
        std::string hash;
        std::string mime;
        std::int64_t size = 0;
        ENGINE_RECORD(UploadThumbHeader, file_name, hash, mime, size)
    };

    struct UploadAck {
        std::string file_name;
        std::string hash;
        ENGINE_RECORD(UploadAck, file_name, hash)
    };

    engine::Ref<QuamelChannel> Channel;

    /// The pool list or one of its thumbnails changed.
    engine::Event<> OnPoolChanged;
    /// An avatar from the host is in the library, under the path given; its entry exists already. The file's bytes
    /// as they arrived come along, valid during the call, so that a listener loads what was received rather than
    /// whatever the path holds by the time its loader reads it.
    engine::Event<const std::string&, const std::string&, engine::ByteView> OnAvatarReceived;
    /// The host refused the avatar (its reason, or "unknown"), or its transfer failed ("truncated",
    /// "library_add_failed").
    engine::Event<const std::string&, const std::string&> OnAvatarError;

    /// The host's last list, in its order; empty until one arrives.
    const std::vector<PoolEntry>& Pool() const { return _pool; }
    /// Whether the last list names that pool key.
    bool PoolHas(std::string_view fileName) const;

    /// Asks the host for the avatar and forgets any transfer of it so far. A second request for the same key within
    /// `DupRequestSuppressionSeconds` of the last one sent is not sent. Nothing happens without a send handle or a
    /// key.
    void RequestAvatar(const std::string& fileName);
    /// Uploads the library avatar of that hash, with its thumbnail, once a visit per pool key.
    void PushLibraryAvatarToHost(const std::string& hash);
    /// A whole packet of kind 5, 7, 8, 10 or 27 from the router.
    void OnIncoming(engine::ByteView packet);

    /// The pool key of a library avatar.
    static std::string PoolKeyFor(std::string_view hash);

protected:
    void OnCreated() override;

private:
    void HandleList(engine::ByteView packet);
    void HandleThumbnail(engine::ByteView packet);
    void HandleChunk(engine::ByteView packet);
    void HandleError(engine::ByteView packet);
    void HandleUploadAck(engine::ByteView packet);

    void Finish(const std::string& fileName, ChunkAssembly::Outcome outcome);
    void Store(const std::string& fileName, const engine::Bytes& file);
    void Fail(const std::string& fileName, const char* error);
    PoolEntry* FindEntry(std::string_view fileName);
    engine::Task<> DecodeThumbnails(std::uint64_t generation);
    static bool DecodeThumbnailIfAny(PoolEntry& entry);

    void SendRequest(const std::string& fileName);
    /// False when a chunk could not be framed; what was sent so far has gone.
    bool SendUpload(const std::string& poolKey, const std::string& hash, engine::ByteView file,
                    const std::string& thumbMime) const;
    void SendUploadThumb(const std::string& poolKey, const std::string& hash, engine::ByteView thumb,
                         const std::string& mime) const;
    void WaitForReliableOpen();
    void SendWaiting();
    /// Who the library records as the avatar's source: the room's host.
    std::string HostSource() const;

    std::vector<PoolEntry> _pool;
    ChunkAssembly _assembly{{.MaxBytes = MaxAvatarBytes, .Check = ChunkAssembly::SizeCheck::LastChunk}};
    std::set<std::string> _uploadedHashes;
    std::string _lastRequestedFile;
    double _lastRequestedAt = -1;
    /// Each list starts a new decoding pass; an older pass sees its number is stale and ends.
    std::uint64_t _decodeGeneration = 0;

    std::vector<std::string> _waitingRequests;
    std::vector<std::string> _waitingUploads;
    ReliableOpenWatch _openWatch;
};

} // namespace quamel
