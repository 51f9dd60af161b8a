/*
 * Builds, steps and tears down a real engine around each test. Boot makes the engine from the data
 * directory and Environment and hooks up the log; time then moves only when Step, RunUntil or
 * something built on them runs a frame. The display holds a reference to the engine, so it goes
 * first whenever both are taken down.
 */
#include "support/EngineFixture.h"

#include "Xr/Simulated/SimulatedDevice.h"
#include "Xr/XrDisplay.h"

#include <random>
#include <thread>

namespace testing_support {

EngineFixture::EngineFixture()
{
    // Two random numbers in the name keep test processes running at the same time out of each
    // other's directories.
    std::random_device random;
    DataDir = std::filesystem::temp_directory_path()
              / ("quamel-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(DataDir);
    Boot();
}

EngineFixture::~EngineFixture()
{
    _display.reset();
    _engine.reset();
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(DataDir, ignored);
}

void EngineFixture::Boot()
{
    engine::ContextConfig config;
    config.DataDirectory = DataDir;
    config.StreamingAssets = DataDir / "StreamingAssets";
    // Read only here, so a test that changes Environment must call Restart for it to take effect.
    // A sound driver set by the test wins, as try_emplace keeps an existing entry.
    config.Environment = Environment;
    // Sound goes nowhere unless a test asks for a driver: never to the machine's speakers.
    config.Environment.try_emplace("SDL_AUDIODRIVER", "dummy");
    config.InheritProcessEnvironment = false;
    config.ManualClock = true;
    // A connection made in a test gathers on loopback only, as the program does when the tests start it.
    config.IceAddress = "127.0.0.1";
    _engine = std::make_unique<engine::Engine>(std::move(config));
    engine::Log::MainThreadEntries().Subscribe([this](const engine::LogEntry& entry) {
        Logs.emplace_back(entry.Message);
        Levels.push_back(entry.Level);
    });
}

engine::SimulatedDevice& EngineFixture::PlaySimulatedHeadset()
{
    auto device = std::make_unique<engine::SimulatedDevice>();
    // Taken before the pointer is moved away; the reference is valid only as long as the display
    // keeps the device.
    engine::SimulatedDevice& headset = *device;
    headset.Start();
    _display = std::make_unique<engine::XrDisplay>(*_engine, std::move(device));
    return headset;
}

void EngineFixture::Restart()
{
    _display.reset();
    _engine.reset();
    Logs.clear();
    Levels.clear();
    Boot();
}

void EngineFixture::Step(double seconds, int frames)
{
    for (int i = 0; i < frames; ++i)
        _engine->Frame(seconds);
}

bool EngineFixture::RunUntil(const std::function<bool()>& condition, double realSeconds, double step)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    // The condition is checked before the first frame, so one that already holds runs none.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        _engine->Frame(step);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool EngineFixture::Logged(std::string_view text) const
{
    return CountLogged(text) > 0;
}

int EngineFixture::CountLogged(std::string_view text) const
{
    int count = 0;
    // Counts entries, not occurrences: a line holding the text twice adds one.
    for (const auto& line : Logs)
        count += line.find(text) != std::string::npos;
    return count;
}

} // namespace testing_support
