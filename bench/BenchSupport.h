#pragma once

#include "Core/Context.h"
#include "Core/Lifetime.h"
#include "Render/Graphics.h"
#include "Scene/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace bench {

/// An engine of its own on a fresh data directory, with the GPU started; null, with the reason printed, without a GPU.
inline std::unique_ptr<engine::Engine> StartEngine(const std::filesystem::path& dataDir)
{
    std::filesystem::remove_all(dataDir);
    engine::ContextConfig config;
    config.DataDirectory = dataDir;
    config.InheritProcessEnvironment = false;
    auto engine = std::make_unique<engine::Engine>(std::move(config));
    std::string error;
    if (!engine::Graphics::Start(&error)) {
        std::fprintf(stderr, "no GPU: %s\n", error.c_str());
        return nullptr;
    }
    return engine;
}

/// The longest frame's main-thread work before drawing, less the GL calls within it, for as long as it lives.
class FrameWatch : public engine::Lifetime {
public:
    using Clock = std::chrono::steady_clock;

    explicit FrameWatch(engine::Engine& engine)
    {
        engine.Stage(engine::FrameStage::Input).Subscribe(this, [this] {
            _start = Clock::now();
            _glAtStart = engine::Graphics::LastFrameGlMicros();
        });
        engine.Stage(engine::FrameStage::Runtime).Subscribe(this, [this] {
            const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - _start).count();
            const double glMs = (engine::Graphics::LastFrameGlMicros() - _glAtStart) / 1000.0;
            LongestOutsideGlMs = std::max(LongestOutsideGlMs, wallMs - glMs);
        });
    }
    double LongestOutsideGlMs = 0;

private:
    Clock::time_point _start;
    double _glAtStart = 0;
};

} // namespace bench
