#include "Networking/QuamelApiClient.h"
#include "Auth/IdentityProvider.h"
#include "Core/Json.h"
#include "Social/SocialClient.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

using namespace quamel;
using testing_support::TestHttpReply;

namespace {

class QuamelApiClientTest : public testing_support::EngineFixture {
protected:
    QuamelApiClientTest()
    {
        Environment = {{"QUAMEL_USER_ID", "user-1"}};
        Restart();
    }

    QuamelApiClient::ApiException Failure(const std::string& path)
    {
        try {
            Await(QuamelApiClient(Server.Url("/")).GetAsync<SocialClient::Profile>(path));
        } catch (const QuamelApiClient::ApiException& error) {
            return error;
        }
        ADD_FAILURE() << "no ApiException for " << path;
        return {-1, "", ""};
    }

    testing_support::TestHttpServer Server;
};

TEST_F(QuamelApiClientTest, AGetCarriesTheAnonymousIdAndReadsTheRecord)
{
    Server.Reply("/api/me/profile", TestHttpReply::Text(200, R"({"id":"user-1","display_name":"Ann","extra":[1]})"));
    const auto profile = Await(QuamelApiClient(Server.Url("//")).GetAsync<SocialClient::Profile>("/api/me/profile"));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->display_name, "Ann");
    const auto request = Server.Requests().at(0);
    EXPECT_EQ(request.Target, "/api/me/profile");
    EXPECT_EQ(request.Header("X-QUAMEL-Anon-Id"), "user-1");
    EXPECT_EQ(request.Header("content-type"), std::nullopt);
}

TEST_F(QuamelApiClientTest, APostSendsItsRecordAsJson)
{
    Server.Reply("/api/rooms/join", TestHttpReply::Text(200, R"({"peer_id":"anon-user-1:quest","host_online":true})"));
    const QuamelApiClient::JoinRoomRequest body{"123456", "quest", "anon", "user-1", "Ann"};
    const auto ticket = Await(
        QuamelApiClient(Server.Url("/")).PostJsonAsync<QuamelApiClient::JoinRoomResponse>("/api/rooms/join", body));
    ASSERT_TRUE(ticket);
    EXPECT_TRUE(ticket->host_online);
    EXPECT_TRUE(ticket->ice_servers.empty());
    const auto request = Server.Requests().at(0);
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Header("content-type"), "application/json");
    EXPECT_EQ(
        request.Body,
        R"({"room_code":"123456","device_kind":"quest","device_serial":"anon","anon_user_id":"user-1","display_name":"Ann"})");
}

TEST_F(QuamelApiClientTest, FailuresBecomeApiExceptions)
{
    Server.Reply("/rejected", TestHttpReply::Text(401, R"({"error":"nope"})"));
    Server.Reply("/broken", TestHttpReply::Text(500, "boom"));
    Server.Reply("/gone", TestHttpReply::Text(404, ""));

    const auto rejected = Failure("/rejected");
    EXPECT_EQ(rejected.Status, 401);
    EXPECT_EQ(rejected.Code, "auth.anon_rejected");
    EXPECT_STREQ(rejected.what(), "anonymous id rejected");

    const auto broken = Failure("/broken");
    EXPECT_EQ(broken.Status, 500);
    EXPECT_EQ(broken.Code, "http");
    EXPECT_STREQ(broken.what(), "HTTP/1.1 500 Internal Server Error");

    EXPECT_STREQ(Failure("/gone").what(), "HTTP/1.1 404 Not Found");
}

TEST_F(QuamelApiClientTest, NoReplyGivesStatusZeroAndNoUrlInTheText)
{
    testing_support::TestHttpServer* closed = new testing_support::TestHttpServer();
    const std::string base = closed->Url("/");
    delete closed;
    try {
        Await(QuamelApiClient(base).GetAsync<std::string>("/api/friends?token=secret"));
        FAIL() << "no exception";
    } catch (const QuamelApiClient::ApiException& error) {
        EXPECT_EQ(error.Status, 0);
        EXPECT_EQ(error.Code, "http");
        EXPECT_FALSE(std::string(error.what()).empty());
        EXPECT_EQ(std::string(error.what()).find("secret"), std::string::npos);
        EXPECT_EQ(std::string(error.what()).find("127.0.0.1"), std::string::npos);
    }
}

TEST_F(QuamelApiClientTest, AnEmptyReplyIsNoRecordAndGarbageIsTheReadersError)
{
    Server.Reply("/empty", TestHttpReply::Text(200, ""));
    Server.Reply("/garbage", TestHttpReply::Text(200, "<html>not json"));
    const QuamelApiClient api(Server.Url("/"));
    EXPECT_EQ(Await(api.GetAsync<SocialClient::Profile>("/empty")), std::nullopt);
    EXPECT_EQ(Await(api.GetAsync<std::string>("/empty")), std::string());
    EXPECT_THROW(Await(api.GetAsync<SocialClient::Profile>("/garbage")), engine::json::ReadError);
}

TEST_F(QuamelApiClientTest, SocialCallsUseTheirPathsAndEscapeIds)
{
    for (const char* path :
         {"/api/friends/u%2F2/accept", "/api/friends/u%2F2/request", "/api/friends/u%2F2", "/api/blocks/u%2F2"})
        Server.Reply(path, TestHttpReply::Text(200, "{}"));
    const SocialClient social(Server.Url("/signal/"));
    Await(social.AcceptRequest("u/2"));
    Await(social.DeclineRequest("u/2"));
    Await(social.Unfriend("u/2"));
    Await(social.Block("u/2"));
    Await(social.Unblock("u/2"));
    std::vector<std::string> seen;
    for (const auto& request : Server.Requests())
        seen.push_back(request.Method + " " + request.Target);
    EXPECT_EQ(seen, (std::vector<std::string>{"POST /api/friends/u%2F2/accept", "DELETE /api/friends/u%2F2/request",
                                              "DELETE /api/friends/u%2F2", "POST /api/blocks/u%2F2",
                                              "DELETE /api/blocks/u%2F2"}));
}

} // namespace
