/*
 * Records what a world load's callback delivers by writing through a pointer to the outcome, which
 * must therefore stay alive and in place until the last callback has run.
 */
#pragma once

#include "Worlds/WorldLoader.h"

#include <optional>

namespace testing_support {

/// What a load's callbacks delivered, and how often.
struct WorldLoadOutcome {
    int Calls = 0;
    std::optional<quamel::WorldLoader::WorldManifest> Manifest;
    engine::Object* Root = nullptr;

    quamel::WorldLoader::WorldReady Recorder()
    {
        return [this](std::optional<quamel::WorldLoader::WorldManifest> manifest, engine::Object* root) {
            ++Calls;
            Manifest = std::move(manifest);
            Root = root;
        };
    }
};

} // namespace testing_support
