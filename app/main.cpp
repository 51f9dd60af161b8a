// The client's entry point: flags, the engine, the scenes and the frame loop.
#include "Scenes/Scenes.h"

#include "Core/Log.h"
#include "Scene/Engine.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

constexpr double FrameRate = 72.0;

engine::Engine* runningEngine = nullptr;

void OnSignal(int)
{
    if (runningEngine)
        runningEngine->RequestQuit();
}

std::filesystem::path DataDirectory()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "quamel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/quamel";
    return std::filesystem::current_path() / "quamel-data";
}

std::filesystem::path StreamingAssets(const char* argv0)
{
    std::error_code error;
    auto executable = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        executable = std::filesystem::absolute(argv0);
    return executable.parent_path() / "StreamingAssets";
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App flags{"QUAMEL: rooms, avatars and the host PC's desktop, together in VR."};
    std::string display = "none";
    bool dev = false;
    std::string iceAddress;
    flags.add_option("--display", display, "none: no window, frames at 72 Hz")->check(CLI::IsMember({"none"}));
    flags.add_flag("--dev", dev, "development defaults: the local backend at " QUAMEL_DEV_API_BASE);
    flags.add_option("--ice-address", iceAddress, "gather ICE candidates on this address only")->check(CLI::ValidIPV4);
    flags.set_version_flag("--version", "quamel " QUAMEL_VERSION);
    try {
        flags.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return flags.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return flags.exit(version);
    } catch (const CLI::ParseError& error) {
        std::cerr << "quamel: " << error.what() << "\n";
        return 2;
    }

    engine::ContextConfig config;
    config.DataDirectory = DataDirectory();
    config.StreamingAssets = StreamingAssets(argv[0]);
    config.Dev = dev;
    config.IceAddress = iceAddress;
    std::filesystem::create_directories(config.DataDirectory);

    engine::Engine engine(std::move(config));
    runningEngine = &engine;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    quamel::app::RegisterScenes(engine.World());
    engine.World().LoadScene(quamel::app::FirstScene);

    const auto frameTime = std::chrono::duration<double>(1.0 / FrameRate);
    auto nextFrame = std::chrono::steady_clock::now();
    while (!engine.QuitRequested()) {
        engine.Frame();
        nextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameTime);
        const auto now = std::chrono::steady_clock::now();
        if (nextFrame < now)
            nextFrame = now;
        std::this_thread::sleep_until(nextFrame);
    }
    engine::Log::Info("[QUAMEL] shutting down");
    engine.World().DestroyAll();
    runningEngine = nullptr;
    return 0;
}
