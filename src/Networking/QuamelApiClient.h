#pragma once

#include "Core/Json.h"
#include "Core/Task.h"
#include "Net/Http.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace quamel {

/// JSON over HTTP on the backend: every request carries the anonymous id, times out after 30 s, and fails
/// with `ApiException`. Stateless apart from its base; make one whenever needed.
class QuamelApiClient {
public:
    class ApiException : public std::runtime_error {
    public:
        ApiException(int status, std::string code, const std::string& message)
            : std::runtime_error(message)
            , Status(status)
            , Code(std::move(code))
        {
        }
        /// The reply's status; 0 when no reply arrived.
        int Status;
        /// "auth.anon_rejected" for 401, else "http".
        std::string Code;
    };

    struct JoinRoomRequest {
        std::string room_code;
        std::string device_kind;
        std::string device_serial;
        std::string anon_user_id;
        std::string display_name;
        ENGINE_RECORD(JoinRoomRequest, room_code, device_kind, device_serial, anon_user_id, display_name)
    };

    struct IceServer {
        std::vector<std::string> urls;
        std::string username;
        std::string credential;
        ENGINE_RECORD(IceServer, urls, username, credential)
    };

    struct JoinRoomResponse {
        std::string signaling_url;
        std::string signal_token;
        std::vector<IceServer> ice_servers;
        std::string room_code;
        std::string peer_id;
        bool host_online = false;
        std::string host_user_id;
        std::string world_id;
        ENGINE_RECORD(JoinRoomResponse, signaling_url, signal_token, ice_servers, room_code, peer_id, host_online,
                      host_user_id, world_id)
    };

    static constexpr double TimeoutSeconds = 30;
    static constexpr const char* AnonIdHeader = "X-QUAMEL-Anon-Id";

    /// Keeps the base without its trailing "/".
    explicit QuamelApiClient(std::string baseUrl);
    const std::string& BaseUrl() const { return _baseUrl; }

    /// A record parsed from the reply, none for an empty reply; or, for std::string, the reply's text.
    template <class T>
    engine::Task<std::optional<T>> GetAsync(std::string path) const
    {
        return SendAsync<T>(_baseUrl, std::move(path), "GET", std::nullopt);
    }
    template <class T, class Body>
    engine::Task<std::optional<T>> PostJsonAsync(std::string path, const Body& body) const
    {
        return SendAsync<T>(_baseUrl, std::move(path), "POST", engine::json::Write(body));
    }
    /// A POST without body.
    template <class T>
    engine::Task<std::optional<T>> PostAsync(std::string path) const
    {
        return SendAsync<T>(_baseUrl, std::move(path), "POST", std::nullopt);
    }
    template <class T>
    engine::Task<std::optional<T>> DeleteAsync(std::string path) const
    {
        return SendAsync<T>(_baseUrl, std::move(path), "DELETE", std::nullopt);
    }

    /// The request itself; the arguments are copied into the task, so the client may go before it ends.
    template <class T>
    static engine::Task<std::optional<T>> SendAsync(std::string baseUrl, std::string path, std::string method,
                                                    std::optional<std::string> jsonBody)
    {
        const engine::HttpResponse reply = co_await engine::Http::Fetch(BuildRequest(baseUrl, path, method, jsonBody));
        ThrowOnFailure(reply);
        if constexpr (std::is_same_v<T, std::string>)
            co_return reply.Body;
        else
            co_return engine::json::Read<T>(reply.Body);
    }

private:
    static engine::HttpRequest BuildRequest(const std::string& baseUrl, const std::string& path,
                                            const std::string& method, const std::optional<std::string>& jsonBody);
    static void ThrowOnFailure(const engine::HttpResponse& reply);

    std::string _baseUrl;
};

} // namespace quamel
