#pragma once

#include "Core/Log.h"
#include "Scene/Engine.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

    /// True when some kept entry contains the text.
    bool Logged(std::string_view text) const;
    int CountLogged(std::string_view text) const;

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
};

} // namespace testing_support
