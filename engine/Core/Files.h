#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// Whole-file reads and writes for the data directory. Reads give none for a file that is missing or unreadable.
/// Writes never throw: they give none when they succeed and otherwise an error text that names the path and the
/// system's reason, ready to be logged:
///     if (const auto error = Files::WriteAtomic(path, text))
///         Log::Warning("[Prefs] not saved: {}", *error);
struct Files {
    /// The file's bytes, less a leading UTF-8 byte order mark.
    static std::optional<std::string> ReadText(const std::filesystem::path& path);
    /// The file's bytes as they are.
    static std::optional<std::string> ReadBytes(const std::filesystem::path& path);

    /// Replaces the file in one step, so that a reader, or the file after a crash or power cut, holds the old bytes
    /// or the new ones and never a mixture. The bytes go to the sibling `<name>.tmp`, which is flushed to the device
    /// and then renamed over the target; parent folders are created. On failure the target is left as it was and
    /// the sibling is removed. A replaced file keeps its permissions. Two writers of one path must not overlap.
    [[nodiscard]] static std::optional<std::string> WriteAtomic(const std::filesystem::path& path,
                                                                std::string_view bytes);

    /// Adds the text to the end of the file, creating it and its parent folders when missing.
    [[nodiscard]] static std::optional<std::string> AppendText(const std::filesystem::path& path,
                                                               std::string_view text);
};

} // namespace engine
