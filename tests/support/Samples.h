#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace testing_support {

/// A file of the shared samples ("models/BoxInterleaved.glb"), or none when `QUAMEL_SAMPLES` is not set, in which case
/// the test skips:
///     const auto path = SamplePath("models/BoxInterleaved.glb");
///     if (!path)
///         GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
std::optional<std::filesystem::path> SamplePath(std::string_view relative);

} // namespace testing_support
