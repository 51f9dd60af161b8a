#pragma once

#include "Core/Hash.h"

#include <filesystem>

/// A fresh folder under the system's temporary directory, removed with everything in it at the end of the test.
struct TempFolder {
    TempFolder()
        : Path(std::filesystem::temp_directory_path() / ("core-test-" + engine::NewGuidHex()))
    {
        std::filesystem::create_directories(Path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path Path;
};
