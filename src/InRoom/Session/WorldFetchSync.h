#pragma once

#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "InRoom/Session/ChunkAssembly.h"
#include "InRoom/Session/ReliableOpenWatch.h"
#include "Scene/Component.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quamel {

class QuamelChannel;

/// Fetches a world's archive from the host PC: asks for it by id, puts its chunks back together, stages the file in
/// "worlds_cache" in the persistent data directory and says where it is and what its SHA-256 is. Chunks are taken for
/// any id, asked for or not. A request made before the reliable channel is open waits for it rather than being lost.
/// A world may be at most `MaxWorldBytes` long.
///
/// The file is written and hashed on a thread of its own, one archive at a time, since a large world would hold the
/// frame up for a tenth of a second or more; `OnWorldReceived` and a failed write's `OnWorldError` come on a later
/// frame. Destroying the component waits for a write under way.
class WorldFetchSync : public engine::Component {
public:
    static constexpr std::uint8_t KindWorldFetch = 11;
    static constexpr std::uint8_t KindWorldChunk = 12;
    static constexpr std::uint8_t KindWorldError = 13;
    static constexpr const char* StagingDirName = "worlds_cache";
    static constexpr std::uint64_t MaxWorldBytes = std::uint64_t{512} << 20;

    struct FetchReq {
        std::string id;
        ENGINE_RECORD(FetchReq, id)
    };

    struct ChunkHeader {
        std::string id;
        std::int32_t seq = 0;
        std::int32_t total = 0;
        /// 0 or less: the host does not say, and the length is not checked.
        std::int64_t size = 0;
        bool eof = false;
        ENGINE_RECORD(ChunkHeader, id, seq, total, size, eof)
    };

    struct ErrorMsg {
        std::string id;
        /// Absent when the host gives no reason.
        std::optional<std::string> error;
        ENGINE_RECORD(ErrorMsg, id, error)
    };

    engine::Ref<QuamelChannel> Channel;

    /// The archive of the id is at the path; the text is its SHA-256 in lower-case hex.
    engine::Event<const std::string&, const std::string&, const std::string&> OnWorldReceived;
    /// The transfer of the id failed ("incomplete_transfer", "write_failed") or the host refused it (its reason, or
    /// "unknown").
    engine::Event<const std::string&, const std::string&> OnWorldError;

    /// Asks for the world and forgets any transfer of it so far. Nothing happens without a send handle or an id.
    void RequestWorld(const std::string& worldId);
    /// A whole kind-12 or kind-13 packet from the router.
    void OnIncoming(engine::ByteView packet);

    /// The directory where received archives are staged.
    static std::filesystem::path StagingDir();
    /// The staged file's name: slashes and backslashes, then "..", become "_". None when the result cannot name a
    /// file in the staging directory.
    static std::optional<std::string> StagingFileName(std::string_view worldId);

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    void SendRequest(const std::string& worldId);
    void WaitForReliableOpen();
    void SendWaitingRequests();
    void OnChunk(engine::ByteView packet);
    void OnHostError(engine::ByteView packet);
    void Finish(const std::string& worldId, ChunkAssembly::Outcome outcome);
    struct Staged {
        std::string WorldId;
        std::string Path;
        std::string Hash;
        std::uint64_t Bytes = 0;
        /// Why the write failed; none when it did not.
        std::optional<std::string> Error;
    };
    void Stage(const std::string& worldId, engine::Bytes archive);
    static Staged WriteAndHash(std::string worldId, const std::filesystem::path& path, const engine::Bytes& archive);
    void OnStaged(const Staged& staged);

    ChunkAssembly _assembly{{.MaxBytes = MaxWorldBytes, .Check = ChunkAssembly::SizeCheck::OpeningChunk}};
    std::vector<std::string> _waiting;
    ReliableOpenWatch _openWatch;
    /// The last archive's writer; joined before the next starts, since both would write through the same
    /// temporary file when they stage the same world.
    std::thread _stager;
};

} // namespace quamel
