// The client's entry point: flags, the engine, the scenes and the frame loop.
#include "Scenes/Scenes.h"

#include "Bootstrap/LayerNames.h"
#include "Core/Log.h"
#include "Rtc/PeerConnection.h"
#include "Scene/Engine.h"
#include "Xr/XrDisplay.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <iostream>
#include <link.h>
#include <string_view>
#include <thread>

namespace {

// Turns flags and environment into an engine configuration, opens a display, registers the scenes
// and runs frames until a signal or the display asks to stop. Control runs straight down main: the
// engine exists before the display opens on it, and the scenes are registered before the first is
// loaded. runningEngine is the state shared with the signal handler. The ending goes the other
// way: the display's session, the scene objects, the display, then the preloaded media stack.
constexpr double FrameRate = 72.0;
// What is left of the 2 s that an ending may take, after the frame in flight, for the headset to let go.
constexpr double SessionEndSeconds = 1.0;

engine::Engine* runningEngine = nullptr;

void OnSignal(int)
{
    // The handlers are installed after this pointer is set, and main clears it before the engine
    // is destroyed, so an early or late signal finds null and does nothing.
    if (runningEngine)
        runningEngine->RequestQuit();
}

std::filesystem::path DataDirectory()
{
    // An empty variable counts as unset and falls through to the next choice. With XDG_DATA_HOME
    // empty and HOME=/home/u the result is /home/u/.local/share/quamel.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "quamel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/quamel";
    return std::filesystem::current_path() / "quamel-data";
}

std::filesystem::path StreamingAssets(const char* argv0)
{
    // The error_code overload reports a failure instead of throwing, which leaves room for the
    // fallback on argv0, resolved against the working directory.
    std::error_code error;
    auto executable = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        executable = std::filesystem::absolute(argv0);
    return executable.parent_path() / "StreamingAssets";
}

engine::DisplayKind ParseDisplay(const std::string& name)
{
    if (name == "openxr")
        return engine::DisplayKind::OpenXr;
    if (name == "window")
        return engine::DisplayKind::Window;
    if (name == "none")
        return engine::DisplayKind::None;
    // Reached with the empty string of an absent --display; other unknown names were already
    // turned away by the flag's IsMember check.
    return engine::DisplayKind::Default;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAMEL_LEAK_CHECKED 1
#endif
#endif

// The window unloads Mesa's driver with its last context, which would leave the driver's allocations with no name
// that the suppressions below could match: the leak-checking build keeps every loaded driver mapped until exit.
void KeepDriversMappedForTheLeakChecker()
{
#ifdef QUAMEL_LEAK_CHECKED
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string_view::npos || name.find("EGL_mesa") != std::string_view::npos)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero keeps the iteration going; any other value would stop it at this library.
            return 0;
        },
        nullptr);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App flags{"QUAMEL: rooms, avatars and the host PC's desktop, together in VR."};
    std::string display;
    bool dev = false;
    std::string iceAddress;
    flags
        .add_option("--display", display,
                    "openxr: the headset; window: a simulated headset in a window; none: no window, frames at 72 Hz "
                    "(default: the headset when an OpenXR runtime answers, else a window, else none)")
        ->check(CLI::IsMember({"openxr", "window", "none"}));
    flags.add_flag("--dev", dev, "development defaults: the local backend at " QUAMEL_DEV_API_BASE);
    flags.add_option("--ice-address", iceAddress, "gather ICE candidates on this address only")->check(CLI::ValidIPV4);
    flags.set_version_flag("--version", "quamel " QUAMEL_VERSION);
    // CallForHelp and CallForVersion derive from ParseError, so they must be caught first or
    // --help would end as an error with code 2.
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

    std::string displayError;
    auto screen = engine::XrDisplay::Open(engine, ParseDisplay(display), displayError);
    if (!screen) {
        std::cerr << "quamel: --display " << display << ": " << displayError << "\n";
        runningEngine = nullptr;
        return 2;
    }

    // RTLD_NOLOAD touches libraries that are already loaded, so this has to follow the opening of
    // the display.
    KeepDriversMappedForTheLeakChecker();
    // The media stack takes a good part of a second to load; loading it now, on its worker, spares the first join
    // of the session that wait.
    engine::WebRtc::Preload();

    quamel::NameLayers();
    quamel::app::RegisterScenes(engine.World());
    engine.World().LoadScene(quamel::app::FirstScene);

    const auto frameTime = std::chrono::duration<double>(1.0 / FrameRate);
    auto nextFrame = std::chrono::steady_clock::now();
    while (!engine.QuitRequested() && !screen->Device().WantsQuit()) {
        engine.Frame();
        if (screen->Device().PacesFrames())
            continue;
        nextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameTime);
        const auto now = std::chrono::steady_clock::now();
        // A late frame restarts the schedule from now. A 50 ms frame overshoots its 13.9 ms slot,
        // and without this the loop would run several frames back to back to catch up.
        if (nextFrame < now)
            nextFrame = now;
        std::this_thread::sleep_until(nextFrame);
    }
    engine::Log::Info("[QUAMEL] shutting down");
    screen->Shutdown(engine, SessionEndSeconds);
    engine.World().DestroyAll();
    screen.reset();
    engine::WebRtc::FinishPreload();
    runningEngine = nullptr;
    return 0;
}
