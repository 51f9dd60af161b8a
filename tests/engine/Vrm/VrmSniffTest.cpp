/*
 * Checks that the VRM version is told from the raw bytes of a GLB alone. Well-formed files come
 * from a shared builder, while HandMadeGlb lays out headers byte by byte so that their length and
 * type fields can lie. A last test runs real sample files through the same call.
 */
#include "Vrm/VrmVersion.h"

#include "engine/Gltf/GltfFixture.h"
#include "support/GlbBytes.h"
#include "support/Samples.h"

#include <gtest/gtest.h>

using namespace engine;
using vrm::VrmVersion;

namespace {

/// A GLB header and a JSON chunk header claiming `length` bytes, followed by `text`.
Bytes HandMadeGlb(std::string_view text, std::uint32_t length, std::string_view chunkType = "JSON")
{
    // The magic and version 2 are followed by a total length left at zero, so a hand-made case
    // that expects 0.x needs the sniffing to work without that field.
    Bytes out = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0};
    // Little-endian, lowest byte first: a length of 10 becomes 0A 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.insert(out.end(), chunkType.begin(), chunkType.end());
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

TEST(SniffVrmVersion, TellsTheVersionFromTheQuotedExtensionNames)
{
    struct Case {
        const char* Name;
        Bytes Glb;
        VrmVersion Expected;
    };
    const std::string both = R"({"extensions":{"VRM":{},"VRMC_vrm":{}}})";
    // The 28-byte case is 12 bytes of file header, 8 of chunk header and 8 of text; dropping the
    // trailing space gives the 27 that must be refused. 0xFFFFFFF0 would be -16 as a signed 32-bit
    // number.
    const Case cases[] = {
        {"0.x", testing_support::MakeGlb(R"({"extensions":{"VRM":{}}})"), VrmVersion::Vrm0X},
        {"both names: 1.0 wins", testing_support::MakeGlb(both), VrmVersion::Vrm10},
        {"plain glTF", testing_support::MakeGlb(gltf_test::TriangleJson()), VrmVersion::Unknown},
        {"an unquoted name is no extension", testing_support::MakeGlb(R"({"name":"VRM model"})"), VrmVersion::Unknown},
        {"28 bytes whose 8 bytes of text fit", HandMadeGlb(R"({"VRM"} )", 8), VrmVersion::Vrm0X},
        {"27 bytes", HandMadeGlb(R"({"VRM"})", 7), VrmVersion::Unknown},
        {"a chunk longer than the file", HandMadeGlb(R"({"VRM":{}})", 64), VrmVersion::Unknown},
        {"a length that reads negative", HandMadeGlb(R"({"VRM":{}})", 0xFFFFFFF0), VrmVersion::Unknown},
        {"the first chunk is binary", HandMadeGlb(R"({"VRM":{}})", 10, std::string_view("BIN\0", 4)),
         VrmVersion::Unknown},
        {"not a GLB", Bytes(64, 'x'), VrmVersion::Unknown},
        {"nothing", Bytes{}, VrmVersion::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vrm::SniffVrmVersion(c.Glb), c.Expected) << c.Name;
}

TEST(SniffVrmVersion, LeavesVrm1SamplesAsTheyAre)
{
    for (const char* name : {"vrm1_debug_robot.vrm", "vrm1_binary_overrides.vrm", "vrm1_binary_overridden.vrm"}) {
        const auto path = testing_support::SamplePath(std::string("avatars/") + name);
        // Leaves the whole test at the first sample that has no path.
        if (!path)
            GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
        std::ifstream file(*path, std::ios::binary);
        const Bytes bytes(std::istreambuf_iterator<char>(file), {});
        EXPECT_EQ(vrm::SniffVrmVersion(bytes), VrmVersion::Vrm10) << name;
    }
}

} // namespace
