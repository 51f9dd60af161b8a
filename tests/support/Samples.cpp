/*
 * Resolves a sample's name against the folder in an environment variable; an empty value counts as
 * unset, and existence is not checked.
 */
#include "Samples.h"

#include <cstdlib>

namespace testing_support {

std::optional<std::filesystem::path> SamplePath(std::string_view relative)
{
    const char* root = std::getenv("QUAMEL_SAMPLES");
    if (root == nullptr || *root == '\0')
        return std::nullopt;
    return std::filesystem::path(root) / relative;
}

} // namespace testing_support
