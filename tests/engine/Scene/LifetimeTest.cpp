#include "Core/Event.h"
#include "Core/PostQueue.h"
#include "Core/Task.h"
#include "Core/Time.h"
#include "Scene/Engine.h"
#include "support/EngineFixture.h"

#include <string>
#include <vector>

using namespace engine;
using testing_support::EngineFixture;

namespace {

std::vector<std::string>* journal = nullptr;

struct Journaling : Component {
    std::string Tag = "c";
    void Note(const std::string& what)
    {
        if (journal)
            journal->push_back(Tag + "." + what);
    }
    void OnCreated() override { Note("created"); }
    void OnEnabled() override { Note("enabled"); }
    void OnStart() override { Note("start"); }
    void OnUpdate() override { Note("update"); }
    void OnLateUpdate() override { Note("late"); }
    void OnDisabled() override { Note("disabled"); }
    void OnDestroyed() override { Note("destroyed"); }
};

struct Awaiting : Component {
    Completion<std::string>* Reply = nullptr;
    std::string Received;
    bool Resumed = false;
    Task<> Ask()
    {
        Received = co_await *Reply;
        Resumed = true;
    }
    void OnStart() override { StartTask(Ask()); }
};

struct SceneLeaver : Component {
    int* Ticks = nullptr;
    Task<> Tick()
    {
        for (;;) {
            ++*Ticks;
            co_await Wait::NextFrame();
            World::Current().LoadScene("Other");
        }
    }
    void OnStart() override { StartRoutine(Tick()); }
};

struct Thrower : Component {
    void OnUpdate() override { throw std::runtime_error("update failed"); }
};

struct Counter : Component {
    int Updates = 0;
    void OnUpdate() override { ++Updates; }
};

/// Takes something else down with it, as a mirror takes its shared reflection camera.
struct TakesAlong : Component {
    Ref<engine::Object> Other;
    void OnDisabled() override { engine::Destroy(Other.Get()); }
};

class LifetimeTest : public EngineFixture {
protected:
    LifetimeTest() { journal = &Journal; }
    ~LifetimeTest() override { journal = nullptr; }
    std::vector<std::string> Journal;
};

TEST_F(LifetimeTest, CallbacksComeInTheirOrder)
{
    Object& object = World().Create("thing");
    object.AddComponent<Journaling>();
    Step();
    Destroy(&object);
    Step();
    EXPECT_EQ(Journal, (std::vector<std::string>{"c.created", "c.enabled", "c.start", "c.update", "c.late", "c.update",
                                                 "c.late", "c.disabled", "c.destroyed"}));
}

TEST_F(LifetimeTest, ASceneIsBuiltAsleepWithItsReferencesSetThenWakes)
{
    std::string seenAtCreation;
    struct Reader : Component {
        Ref<Journaling> Other;
        std::string* Seen = nullptr;
        void OnCreated() override { *Seen = Other ? Other->Tag : "missing"; }
    };
    World().RegisterScene("Built", [&](engine::World& world) {
        auto& reader = world.Create("reader").AddComponent<Reader>();
        reader.Seen = &seenAtCreation;
        auto& other = world.Create("other").AddComponent<Journaling>();
        other.Tag = "late-set";
        reader.Other = &other;
    });
    World().LoadScene("Built");
    Step();
    EXPECT_EQ(seenAtCreation, "late-set");
    EXPECT_EQ(World().ActiveSceneName(), "Built");
    EXPECT_TRUE(Logged("[Scene] loaded Built"));
}

TEST_F(LifetimeTest, AComponentDestroyedWhileAwaitingAReplyNeverResumes)
{
    Completion<std::string> reply;
    Object& object = World().Create("asker");
    auto& asker = object.AddComponent<Awaiting>();
    asker.Reply = &reply;
    Step();
    Ref<Awaiting> handle = &asker;
    Destroy(&object);
    Step();
    EXPECT_FALSE(handle);
    reply.Set("late answer"); // must not touch the destroyed frame
    Step();
}

TEST_F(LifetimeTest, AReplyResumesTheTaskOnTheMainThread)
{
    Completion<std::string> reply;
    auto& asker = World().Create("asker").AddComponent<Awaiting>();
    asker.Reply = &reply;
    Step();
    MainThread::Post([&] { reply.Set("hello"); });
    Step();
    EXPECT_TRUE(asker.Resumed);
    EXPECT_EQ(asker.Received, "hello");
}

TEST_F(LifetimeTest, OwnersDestroyedDuringARaiseAreSafe)
{
    Event<int> event;
    auto first = std::make_unique<Journaling>();
    auto second = std::make_unique<Journaling>();
    int secondCalls = 0;
    Ref<Object> object = &World().Create("subscriber");
    auto& component = object->AddComponent<Counter>();
    event.Subscribe(first.get(), [&](int) {
        second.reset();        // a plain owner dies at once
        Destroy(object.Get()); // a component's object dies at the end of the frame
    });
    event.Subscribe(second.get(), [&](int) { ++secondCalls; });
    int componentCalls = 0;
    event.Subscribe(&component, [&](int) { ++componentCalls; });
    event.Subscribe(first.get(), [&](int) { event.Subscribe(first.get(), [](int) {}); });

    event.Raise(1);
    EXPECT_EQ(secondCalls, 0);
    EXPECT_EQ(componentCalls, 1);
    Step();
    event.Raise(2);
    EXPECT_EQ(componentCalls, 1);
    // The two of `first` and the one each raise added; the dead owners' subscriptions are gone.
    EXPECT_EQ(event.Count(), 4U);
}

TEST_F(LifetimeTest, AListenerThatThrowsReachesTheRaiserAndSkipsTheRest)
{
    Event<> event;
    int later = 0;
    event.Subscribe([] { throw std::runtime_error("listener failed"); });
    event.Subscribe([&] { ++later; });
    EXPECT_THROW(event.Raise(), std::runtime_error);
    EXPECT_EQ(later, 0);
    event.Subscribe([] {});
    EXPECT_EQ(event.Count(), 3U);
}

TEST_F(LifetimeTest, AComponentThatLoadsASceneFromItsOwnRoutineEndsCleanly)
{
    int ticks = 0;
    World().RegisterScene(
        "First", [&](engine::World& world) { world.Create("leaver").AddComponent<SceneLeaver>().Ticks = &ticks; });
    World().RegisterScene("Other", [](engine::World& world) { world.Create("empty"); });
    World().LoadScene("First");
    Step(1.0 / 72, 5);
    EXPECT_EQ(World().ActiveSceneName(), "Other");
    EXPECT_EQ(World().FindFirst<SceneLeaver>(), nullptr);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(Engine().Context().Tasks().RunningCount(), 0U);
}

TEST_F(LifetimeTest, KeptObjectsSurviveASceneLoad)
{
    World().RegisterScene("Next", [](engine::World& world) { world.Create("fresh"); });
    Object& kept = World().Create("kept");
    Object& child = World().Create("child", &kept.Transform);
    kept.KeepAcrossScenes();
    World().Create("dropped");
    World().LoadScene("Next");
    Step();
    EXPECT_EQ(World().FindObject("kept"), &kept);
    EXPECT_EQ(World().FindObject("child"), &child);
    EXPECT_EQ(World().FindObject("dropped"), nullptr);
}

TEST_F(LifetimeTest, RoutinesEndWhenTheObjectIsDeactivatedAndTasksDoNot)
{
    struct Both : Component {
        int RoutineTicks = 0;
        int TaskTicks = 0;
        Task<> Loop(int* counter)
        {
            for (;;) {
                ++*counter;
                co_await Wait::NextFrame();
            }
        }
        void OnStart() override
        {
            StartRoutine(Loop(&RoutineTicks));
            StartTask(Loop(&TaskTicks));
        }
    };
    Object& object = World().Create("both");
    auto& both = object.AddComponent<Both>();
    Step(1.0 / 72, 3);
    object.SetActive(false);
    const int routineAtStop = both.RoutineTicks;
    const int taskAtStop = both.TaskTicks;
    Step(1.0 / 72, 3);
    EXPECT_EQ(both.RoutineTicks, routineAtStop);
    EXPECT_EQ(both.TaskTicks, taskAtStop + 3);
}

TEST_F(LifetimeTest, AnExceptionInACallbackIsLoggedAndTheFrameGoesOn)
{
    World().Create("thrower").AddComponent<Thrower>();
    auto& counter = World().Create("counter").AddComponent<Counter>();
    Step(1.0 / 72, 2);
    EXPECT_EQ(counter.Updates, 2);
    ASSERT_TRUE(Logged("std::runtime_error: update failed"));
    EXPECT_NE(std::find(Levels.begin(), Levels.end(), LogLevel::Exception), Levels.end());
}

TEST_F(LifetimeTest, AwaitedTasksPassValuesAndExceptionsUp)
{
    struct Chain : Component {
        std::string Outcome;
        static Task<int> Twice(int value)
        {
            co_await Wait::NextFrame();
            co_return value * 2;
        }
        static Task<int> Fails()
        {
            co_await Wait::NextFrame();
            throw std::runtime_error("inner failed");
        }
        Task<> Run()
        {
            const int doubled = co_await Twice(21);
            try {
                co_await Fails();
            } catch (const std::exception& error) {
                Outcome = std::to_string(doubled) + " " + error.what();
            }
        }
        void OnStart() override { StartTask(Run()); }
    };
    auto& chain = World().Create("chain").AddComponent<Chain>();
    Step(1.0 / 72, 4);
    EXPECT_EQ(chain.Outcome, "42 inner failed");
}

TEST_F(LifetimeTest, RealTimeWaitsIgnoreTheTimeScale)
{
    bool woke = false;
    Spawn([](bool* flag) -> Task<> {
        co_await Wait::RealSeconds(0.5);
        *flag = true;
    }(&woke));
    Time::SetScale(0);
    Step(0.25, 1);
    EXPECT_FALSE(woke);
    Step(0.3, 1);
    EXPECT_TRUE(woke);
}

TEST_F(LifetimeTest, AStaticTaskRunsToItsEnd)
{
    int steps = 0;
    Spawn([](int* counter) -> Task<> {
        for (int i = 0; i < 3; ++i) {
            ++*counter;
            co_await Wait::Seconds(1);
        }
    }(&steps));
    Step(1, 5);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(Engine().Context().Tasks().RunningCount(), 0U);
}

TEST_F(LifetimeTest, LookupsByTypeFindDerivedComponentsInOrderOfAddition)
{
    struct Base : Component {};
    struct Derived : Base {};
    World().Create("a").AddComponent<Derived>();
    auto& base = World().Create("b").AddComponent<Base>();
    Object& hidden = World().Create("hidden");
    hidden.AddComponent<Base>();
    hidden.SetActive(false);
    EXPECT_EQ(World().FindAll<Base>().size(), 2U);
    EXPECT_EQ(World().FindAll<Base>(true).size(), 3U);
    EXPECT_EQ(World().FindAll<Derived>().size(), 1U);
    EXPECT_EQ(World().FindAll<Base>()[1], &base);
}

TEST_F(LifetimeTest, WhatADestroyedComponentDestroysOnItsWayOutIsTakenApartInTurn)
{
    Object& world = World().Create("WorldRoot");
    Object& mirror = World().Create("Mirror", &world.Transform);
    Object& camera = World().Create("ReflectionCamera");
    camera.AddComponent<Journaling>().Tag = "camera";
    World().Create("CameraChild", &camera.Transform).AddComponent<Journaling>().Tag = "child";
    mirror.AddComponent<TakesAlong>().Other = &camera;
    Step();

    Destroy(&world);
    Step();
    EXPECT_EQ(World().FindObject("ReflectionCamera"), nullptr);
    EXPECT_EQ(World().FindObject("CameraChild"), nullptr);
    for (const char* expected : {"camera.disabled", "camera.destroyed", "child.disabled", "child.destroyed"})
        EXPECT_NE(std::find(Journal.begin(), Journal.end(), expected), Journal.end()) << expected;

    Object& next = World().Create("Next");
    Destroy(&next);
    Step();
    EXPECT_EQ(World().FindObject("Next"), nullptr) << "the world goes on destroying";
}

} // namespace
