#include "Networking/QuamelApiClient.h"

#include "Auth/IdentityProvider.h"

#include <stdexcept>

namespace quamel {

namespace {
constexpr int StatusUnauthorized = 401;
}

QuamelApiClient::QuamelApiClient(std::string baseUrl)
    : _baseUrl(std::move(baseUrl))
{
    while (!_baseUrl.empty() && _baseUrl.back() == '/')
        _baseUrl.pop_back();
}

engine::HttpRequest QuamelApiClient::BuildRequest(const std::string& baseUrl, const std::string& path,
                                                  const std::string& method, const std::optional<std::string>& jsonBody)
{
    engine::HttpRequest request;
    request.Method = method;
    request.Url = baseUrl + path;
    request.TimeoutSeconds = TimeoutSeconds;
    request.Headers.emplace_back(AnonIdHeader, IdentityProvider::UserID());
    if (jsonBody) {
        request.Body = *jsonBody;
        request.SendEmptyBody = true;
        request.Headers.emplace_back("content-type", "application/json");
    } else if (method == "POST") {
        request.SendEmptyBody = true;
    }
    return request;
}

void QuamelApiClient::ThrowOnFailure(const engine::HttpResponse& reply)
{
    if (reply.Status == StatusUnauthorized)
        throw ApiException(StatusUnauthorized, "auth.anon_rejected", "anonymous id rejected");
    if (reply.Succeeded())
        return;
    std::string text = reply.Error;
    if (text.empty())
        text = reply.Body;
    if (text.empty())
        text = "unknown";
    throw ApiException(reply.Status, "http", text);
}

} // namespace quamel
