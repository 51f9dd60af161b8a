/*
 * Gives home menu tests a running client: it boots the real entry point, lets it move on to the
 * Home scene and offers helpers to press, look up and read the menu's controls. BootHome has to
 * come first, since it restarts the engine, connects the headset and registers the scenes that the
 * other helpers rely on. The loopback server answers the client's requests and records them, so a
 * test can prepare replies and later check what was sent. Helpers that use ASSERT return void,
 * because those macros leave the function with a plain return.
 */
#pragma once

#include "Bootstrap/AppEntry.h"
#include "Canvas/Button.h"
#include "Canvas/Image.h"
#include "Canvas/InputField.h"
#include "Canvas/Label.h"
#include "Core/Json.h"
#include "Home/Menu/HomeMenu.h"
#include "Home/Menu/HomeMenuFrame.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/PlayerRig.h"
#include "InRoom/Popups/PopupController.h"
#include "Input/PointerInput.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Social/SocialClient.h"
#include "UI/UIBuild.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace home_menu_test {

using quamel::HomeMenu;
using testing_support::TestHttpReply;
using testing_support::TestHttpRequest;

/// The client booted for real into a Home scene built as the application builds it (the rig, the popup stack and
/// the menu), against a backend on loopback, with a simulated headset whose controllers are on.
class HomeMenuFixture : public testing_support::EngineFixture {
protected:
    /// `prepare` runs in the new engine before it boots.
    void BootHome(std::map<std::string, std::string> variables = {}, const std::function<void()>& prepare = {})
    {
        // try_emplace keeps a value the caller has passed, so a test can choose another backend
        // address or user and still get the defaults for the rest.
        variables.try_emplace("QUAMEL_API_BASE", Server.Url(""));
        variables.try_emplace("QUAMEL_USER_ID", "abcd1234");
        Environment = std::move(variables);
        // The environment has to be complete before this restart, because the new engine boots
        // with it.
        Restart();
        Headset = &PlaySimulatedHeadset();
        for (engine::ControllerState& controller : Headset->Script().Controllers)
            controller.Active = true;
        // An empty function tests as false, so leaving the argument out skips this step.
        if (prepare)
            prepare();
        // The Boot scene holds only the entry point. The application itself then has to load Home,
        // which is what the wait below looks for.
        World().RegisterScene("Boot",
                              [](engine::World& world) { world.Create("AppEntry").AddComponent<quamel::AppEntry>(); });
        // The builder runs on each load of Home and reads WithRoom at that moment. Set the flag
        // before BootHome, or before ReloadHome to change it for the next menu.
        World().RegisterScene("Home", [this](engine::World& world) {
            if (WithRoom)
                quamel::BuildProceduralRoom(world);
            quamel::PlayerRig::Build(world);
            world.Create("Popups").AddComponent<quamel::PopupController>();
            quamel::BuildEventSystem(world);
            quamel::BuildHomeMenu(world);
        });
        World().RegisterScene("InRoom", [](engine::World& world) { world.Create("RoomContent"); });
        World().LoadScene("Boot");
        // Both conditions are needed: the scene must be active and its menu must exist before Menu
        // can be used.
        ASSERT_TRUE(RunUntil([&] { return World().ActiveSceneName() == "Home" && World().FindFirst<HomeMenu>(); }));
        Step();
    }

    /// Home again, with a new menu, as after leaving a room.
    void ReloadHome()
    {
        World().LoadScene("Home");
        Step();
        ASSERT_EQ(World().ActiveSceneName(), "Home");
        // The new menu sees the sticks let go once.
        Step();
    }

    // Looked up on each call, so it returns the new menu after ReloadHome. It needs a loaded Home
    // scene, since the result is dereferenced unchecked.
    HomeMenu& Menu() { return *World().FindFirst<HomeMenu>(); }

    engine::Object& Control(const std::string& name)
    {
        engine::Object* found = quamel::UIBuild::Find(Menu().Object(), name);
        // Throwing makes the test fail with the name of the missing control. An ASSERT is not
        // possible in a function that returns a reference.
        if (!found)
            throw std::runtime_error("no control " + name);
        return *found;
    }
    engine::ui::Label& LabelOf(const std::string& name) { return *Control(name).GetComponent<engine::ui::Label>(); }
    // Raises the click event directly on the button, without a pointer ray or a trigger press. The
    // named object must carry a Button.
    void Click(const std::string& name) { Control(name).GetComponent<engine::ui::Button>()->OnClick.Raise(); }
    void Click(engine::Object& button) { button.GetComponent<engine::ui::Button>()->OnClick.Raise(); }

    void ClickStick(engine::XrHand hand, bool pressed)
    {
        engine::ControllerState& controller = Headset->Script().Controllers[static_cast<int>(hand)];
        const auto bit = static_cast<std::uint32_t>(engine::XrButton::ThumbstickClick);
        // Sets or clears only the stick's bit, so other buttons held at the same time stay as they
        // are. The change is seen in the next frame.
        controller.Buttons = pressed ? controller.Buttons | bit : controller.Buttons & ~bit;
    }

    /// Opens the menu with a click of the right stick, and lets it fade in.
    void OpenMenu()
    {
        ClickStick(engine::XrHand::Right, true);
        // The press is held for one frame before it is let go, so that the menu gets to see it.
        // The six frames of 0.05 s that follow give the fade 0.3 s.
        Step();
        ClickStick(engine::XrHand::Right, false);
        Step(0.05, 6);
        ASSERT_TRUE(HomeMenu::IsOpen());
    }

    // Method and path must match exactly, and the copies keep the order in which the server lists
    // its requests.
    std::vector<TestHttpRequest> RequestsTo(const std::string& method, const std::string& path) const
    {
        std::vector<TestHttpRequest> found;
        for (const TestHttpRequest& request : Server.Requests())
            if (request.Method == method && request.Path == path)
                found.push_back(request);
        return found;
    }

    /// The backend's friend lists.
    void ServeFriends(const std::vector<quamel::SocialClient::PendingReq>& pending,
                      const std::vector<quamel::SocialClient::Friend>& friends)
    {
        // The totals are taken from the list sizes, so the count and the entries in a reply cannot
        // disagree.
        quamel::SocialClient::PendingList pendingList{pending, static_cast<int>(pending.size())};
        quamel::SocialClient::FriendList friendList{friends, static_cast<int>(friends.size())};
        Server.Reply("/api/friends/requests/pending", TestHttpReply::Text(200, engine::json::Write(pendingList)));
        Server.Reply("/api/friends", TestHttpReply::Text(200, engine::json::Write(friendList)));
    }

    /// The rows the friends panel shows now.
    std::vector<engine::Object*> FriendRows()
    {
        // Hidden rows and children with other names are skipped. The pointers are good only while
        // the panel keeps these rows, so collect them again after it has been rebuilt.
        std::vector<engine::Object*> rows;
        for (engine::Transform* child : Control("FriendsRows").Transform.Children())
            if (child->Owner().ActiveSelf() && child->Owner().Name == "FriendRow")
                rows.push_back(&child->Owner());
        return rows;
    }

    static std::vector<std::string> Texts(engine::Object& row)
    {
        // Collects the text of the labels below the row, which lets a test compare a whole row at
        // once.
        std::vector<engine::ui::Label*> labels;
        row.GetComponentsInChildren(labels);
        std::vector<std::string> texts;
        for (const engine::ui::Label* label : labels)
            texts.push_back(label->Text);
        return texts;
    }

    // Its address becomes the default backend in BootHome. Replies can be set up before booting,
    // so they are ready for the client's first requests.
    testing_support::TestHttpServer Server;
    // Null until BootHome has run, and replaced by a new headset each time it runs, so ClickStick
    // and OpenMenu must not be used before it.
    engine::SimulatedDevice* Headset = nullptr;
    /// Home stands in its fallback room, for pictures.
    bool WithRoom = false;
};

} // namespace home_menu_test
