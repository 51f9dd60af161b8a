#pragma once

#include "Canvas/Label.h"
#include "Core/Lifetime.h"
#include "InRoom/Session/ConnectingOverlay.h"
#include "InRoom/Session/RoomSession.h"
#include "Networking/JoinHandoff.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace session_testing {

/// A room scene with a session and, unless a test says otherwise, its connecting overlay, joining against a
/// scripted backend. "Home" is an empty scene, so that a test sees the session leave for it.
class RoomSessionFixture : public testing_support::EngineFixture {
protected:
    static constexpr const char* JoinPath = "/api/rooms/join";

    testing_support::TestHttpServer Backend;
    engine::Ref<quamel::RoomSession> Session;
    engine::Ref<quamel::ConnectingOverlay> Overlay;

    RoomSessionFixture()
    {
        World().RegisterScene(quamel::RoomSession::HomeScene, [](engine::World&) {});
    }

    /// What the previous scene hands over; the base is the backend's unless given.
    void HandOver(const std::string& code, const std::string& base = "<backend>")
    {
        quamel::JoinHandoff::Write(code, base == "<backend>" ? Backend.Url("") : base, "");
    }

    /// A ticket as the backend gives it, for the host that is online unless told otherwise.
    static nlohmann::json Ticket(const std::string& signalingUrl = "", bool hostOnline = true)
    {
        return {{"signaling_url", signalingUrl},
                {"signal_token", "token-1"},
                {"ice_servers", nlohmann::json::array()},
                {"room_code", "123456"},
                {"peer_id", "anon-me:quest"},
                {"host_online", hostOnline},
                {"host_user_id", "host-user"},
                {"world_id", ""}};
    }
    void ServeTicket(const nlohmann::json& ticket)
    {
        Backend.Reply(JoinPath, testing_support::TestHttpReply::Text(200, ticket.dump()));
    }
    int JoinCalls() const
    {
        int calls = 0;
        for (const auto& request : Backend.Requests())
            calls += request.Path == JoinPath;
        return calls;
    }

    /// Builds the scene and lets it wake; the session starts in the first frame.
    quamel::RoomSession& Start(bool withOverlay = true)
    {
        auto& session = World().Create("RoomSession").AddComponent<quamel::RoomSession>();
        if (withOverlay)
            session.Overlay = &quamel::ConnectingOverlay::Build(World());
        Session = &session;
        Overlay = session.Overlay;
        Step();
        return session;
    }

    /// The failure the overlay shows; empty while it shows none.
    std::string ShownError() const
    {
        const quamel::ConnectingOverlay* overlay = Overlay.Get();
        const engine::ui::Label* label = overlay ? overlay->ErrorLabel.Get() : nullptr;
        return label && label->Object().ActiveInHierarchy() ? label->Text : "";
    }

    /// Waits for what the network and the connection do in real time, with the engine's clock standing still, so
    /// that no time-out runs meanwhile.
    bool WaitFor(const std::function<bool()>& condition, double realSeconds = 20)
    {
        return RunUntil(condition, realSeconds, 0);
    }

    bool AtHome() const
    {
        return const_cast<RoomSessionFixture*>(this)->World().ActiveSceneName() == quamel::RoomSession::HomeScene;
    }
};

} // namespace session_testing
