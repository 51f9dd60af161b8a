#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

/// The test runtime, selected for the process through XR_RUNTIME_JSON while this lives: it writes the script the
/// runtime reads and reads back what the runtime wrote (eye pictures, haptics, states, rule violations).
class TestRuntime {
public:
    explicit TestRuntime(const std::filesystem::path& folder);
    ~TestRuntime();

    /// Replaces the script; lines as the runtime's Script.h describes them.
    void WriteScript(const std::string& text);
    std::string ReadOutput(const char* name) const;
    bool HasOutput(const char* name) const;

    struct Picture {
        int Width = 0;
        int Height = 0;
        std::vector<std::uint8_t> Rgba;
        /// The pixel at (x, y), y from the top, as 0xRRGGBBAA.
        std::uint32_t At(int x, int y) const;
    };
    /// Reads one of the runtime's eye pictures ("eye-left.png", "eye-right.png"); empty when absent.
    Picture ReadPicture(const char* name) const;

    std::filesystem::path Folder;
    std::filesystem::path ScriptPath;
};

} // namespace testing_support
