#pragma once

#include "Core/Log.h"
#include "Core/Task.h"
#include "Scene/Engine.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {
class SimulatedDevice;
class XrDisplay;
} // namespace engine

namespace testing_support {

/// A fresh engine for each test: a manual clock, an empty environment and a data directory of its own, with
/// every main-thread log entry kept for inspection.
class EngineFixture : public ::testing::Test {
protected:
    EngineFixture();
    ~EngineFixture() override;

    /// Runs frames of `seconds` each.
    void Step(double seconds = 1.0 / 72, int frames = 1);
    /// Runs frames until the condition holds; false when `realSeconds` of wall time pass first. Each frame lets
    /// other threads run a little, for work that crosses the network.
    bool RunUntil(const std::function<bool()>& condition, double realSeconds = 10, double step = 1.0 / 72);

    /// Runs the task to its end, stepping frames, and gives its result or throws its exception.
    template <class T>
    T Await(engine::Task<T> task, double realSeconds = 10)
    {
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        std::exception_ptr error;
        bool done = false;
        engine::Spawn(
            [](engine::Task<T> inner, auto* out, std::exception_ptr* failure, bool* finished) -> engine::Task<> {
                try {
                    if constexpr (std::is_void_v<T>) {
                        co_await inner;
                        out->emplace(true);
                    } else {
                        out->emplace(co_await inner);
                    }
                } catch (...) {
                    *failure = std::current_exception();
                }
                *finished = true;
            }(std::move(task), &result, &error, &done));
        if (!RunUntil([&] { return done; }, realSeconds))
            throw std::runtime_error("the task did not finish in time");
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*result);
    }

    /// True when some kept entry contains the text.
    bool Logged(std::string_view text) const;
    int CountLogged(std::string_view text) const;

    /// Plays a headset in software for the rest of the test: it is the running device, placed in every frame.
    engine::SimulatedDevice& PlaySimulatedHeadset();

    /// Starts a new engine on the same data directory, as a second run of the program would.
    void Restart();

    engine::Engine& Engine() { return *_engine; }
    engine::World& World() { return _engine->World(); }

    std::filesystem::path DataDir;
    std::vector<std::string> Logs;
    std::vector<engine::LogLevel> Levels;
    std::map<std::string, std::string> Environment;

private:
    void Boot();
    std::unique_ptr<engine::Engine> _engine;
    std::unique_ptr<engine::XrDisplay> _display;
};

} // namespace testing_support
