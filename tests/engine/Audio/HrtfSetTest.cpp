/*
 * Loads a set of head-related filters from disk and checks that a nearest-direction lookup answers
 * in the engine's axes, and that an unusable path throws an error naming it.
 */
#include "Audio/HrtfSet.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using engine::audio::HrtfSet;

namespace {

const std::filesystem::path DebianSet = "/usr/share/libmysofa/default.sofa";

TEST(HrtfSetTest, MeasuredDirectionsAreInTheEnginesAxes)
{
    const auto set = HrtfSet::Load(DebianSet, 48000);
    ASSERT_GT(set->Count(), 100);
    const struct {
        const char* Name;
        glm::vec3 Asked;
    } cases[] = {
        {"right", {1, 0, 0}}, {"left", {-1, 0, 0}}, {"up", {0, 1, 0}}, {"ahead", {0, 0, 1}}, {"behind", {0, 0, -1}}};
    for (const auto& c : cases) {
        const glm::vec3 found = set->Direction(set->Nearest(c.Asked));
        // Between unit vectors 0.9 is about 26 degrees, so the gaps of a measured grid pass, while
        // a swapped or mirrored axis, giving about 0 or -1, fails.
        EXPECT_GT(glm::dot(found, c.Asked), 0.9F) << c.Name;
    }
}

TEST(HrtfSetTest, AFileThatIsNotASetIsRefusedByName)
{
    const auto folder = std::filesystem::temp_directory_path();
    const auto garbage = folder / "quamel-not-a-set.sofa";
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // opens it.
    std::ofstream(garbage) << "not HDF5 at all";
    for (const auto& path : {folder / "quamel-missing.sofa", garbage}) {
        try {
            HrtfSet::Load(path, 48000);
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
    std::filesystem::remove(garbage);
}

} // namespace
