/*
 * Feeds the importer files that are damaged, forged or merely unusual, and checks that each ends
 * in its own message or imports. Most of the work is in the builders: they take the good triangle
 * file and change its JSON text, its binary data or its headers at a known place. A table pairs
 * each file with its expected error, and one loop runs them all and also checks that a failed
 * import leaves no objects in the world. Further tests cut a file at every length and read packed
 * accessor values back.
 */
#include "GltfFixture.h"

#include "Core/Base64.h"
#include "Gltf/AccessorReader.h"
#include "Gltf/DocumentReader.h"
#include "Render/Image.h"

#include <gmock/gmock.h>

using namespace engine;
using gltf_test::GltfFixture;
using testing::HasSubstr;

namespace {

using HostileFile = GltfFixture;

// Changes the first match only, so the pattern has to be long enough to be unique up to the place
// meant. A pattern that is not found fails the running test; otherwise a change to the base JSON
// would quietly turn a hostile case into a good file.
std::string Replace(std::string text, std::string_view from, std::string_view to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

Bytes Triangle(std::string json)
{
    const auto bin = gltf_test::TriangleBin();
    return testing_support::MakeGlb(json, bin);
}

// Overwrites four bytes in little-endian order, as glTF headers store them. The bytes must already
// exist, since nothing here grows the buffer.
void PutU32At(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// The triangle with its chunks unpadded, as some exporters write them.
Bytes Unaligned(std::string json)
{
    json += "  "; // makes the JSON's length not a multiple of four
    // If the two spaces landed on a multiple of four, one more moves the length off it again. JSON
    // allows spaces after its end, so the text stays valid.
    while (json.size() % 4 == 0)
        json += ' ';
    const auto bin = gltf_test::TriangleBin();
    Bytes out(12, 0);
    // Twelve bytes of file header and eight of chunk header; the chunk's length goes to byte 12
    // and its type to byte 16, so the JSON starts at byte 20.
    out.resize(20);
    PutU32At(out, 12, static_cast<std::uint32_t>(json.size()));
    PutU32At(out, 16, 0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    const std::size_t binHeader = out.size();
    out.resize(binHeader + 8);
    // Leaves out the two bytes of padding after the indices, which makes 78 of 80. The JSON passed
    // in has to declare 78 as well, as the UnalignedChunks case does.
    PutU32At(out, binHeader, static_cast<std::uint32_t>(bin.size() - 2));
    PutU32At(out, binHeader + 4, 0x004E4942);
    out.insert(out.end(), bin.begin(), bin.end() - 2);
    PutU32At(out, 0, 0x46546C67);
    PutU32At(out, 4, 2);
    // The total length can be filled in only now that both chunks are in place.
    PutU32At(out, 8, static_cast<std::uint32_t>(out.size()));
    return out;
}

// Nested(3) gives "[[[]]]". The root object is a level too, so 64 brackets make 65 levels and are
// refused, while 62 make 63 and pass the limit of 64.
std::string Nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

Bytes WithPngOfSize(std::uint32_t width, std::uint32_t height)
{
    // A PNG signature and a header chunk: all that the size check may read.
    Bytes png = {137, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores its sizes with the high byte first: 10000 becomes the bytes 0, 0, 39, 16.
    for (const std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<std::uint8_t>(side >> shift));
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    Bytes bin = gltf_test::TriangleBin();
    const std::size_t imageAt = bin.size();
    bin.insert(bin.end(), png.begin(), png.end());
    // Links the picture in from both ends: the material names texture 0, the texture names image
    // 0, and the image names buffer view 3, which is added behind the index view and starts at
    // byte 80.
    const std::string json = Replace(
        Replace(gltf_test::TriangleJson(fmt::format(
                    R"(,"images":[{{"bufferView":3,"mimeType":"image/png"}}],"textures":[{{"source":0}}])")),
                R"({"buffer":0,"byteOffset":72,"byteLength":6}])",
                fmt::format(
                    R"({{"buffer":0,"byteOffset":72,"byteLength":6}},{{"buffer":0,"byteOffset":{},"byteLength":{}}}])",
                    imageAt, png.size())),
        R"("baseColorFactor":[1,0,0,1])", R"("baseColorFactor":[1,0,0,1],"baseColorTexture":{"index":0})");
    // The buffer has to grow with the picture, from 80 to 113 bytes; otherwise the new view would
    // fail as reading past its buffer before the picture's size was looked at.
    return testing_support::MakeGlb(
        Replace(json, R"("byteLength":80})", fmt::format(R"("byteLength":{}}})", bin.size())), bin);
}

// Make is a function and not finished bytes, so the file is built inside the test, where a failed
// Replace is reported under the case's name.
struct HostileCase {
    const char* Name;
    std::function<Bytes()> Make;
    /// Empty: the file imports.
    const char* Error;
};

// Shared by the cases below, which change copies of it.
const std::string Base = gltf_test::TriangleJson();

// Apart from NotGlb, a case is the triangle file with one thing altered, so the expected message
// can only come from that change. The messages name the accessor, view, node or mesh at fault, and
// changing the importer's wording means changing them here. The cases with an empty error guard
// the other side: files that are odd but allowed must not be refused.
const HostileCase Cases[] = {
    {"NotGlb", [] { return Bytes{'n', 'o', 'p', 'e'}; }, "not a binary glTF file"},
    {"ForgedJsonLength",
     [] {
         auto bytes = Triangle(Base);
         // Byte 12 holds the length of the first chunk. This one is far past the end but still
         // positive as a signed 32-bit number.
         PutU32At(bytes, 12, 0x7FFFFFF0);
         return bytes;
     },
     "chunk 0 runs past the end of the file"},
    {"ForgedBinLength",
     [] {
         auto bytes = Triangle(Base);
         // Puts the JSON chunk's length together from its three low bytes, enough for anything
         // under 16 MiB. The second chunk's header then starts 20 bytes further on.
         const std::size_t json = bytes[12] | (bytes[13] << 8) | (bytes[14] << 16);
         // Added to a position in 32 bits, this length wraps round to 16 less than the position,
         // so a check that adds without widening would find it inside the file.
         PutU32At(bytes, 20 + json, 0xFFFFFFF0);
         return bytes;
     },
     "chunk 1 runs past the end of the file"},
    {"ForgedTotalLength",
     [] {
         auto bytes = Triangle(Base);
         // Just one byte more than there is, the smallest length that has to count as truncated.
         PutU32At(bytes, 8, static_cast<std::uint32_t>(bytes.size() + 1));
         return bytes;
     },
     "the file is truncated"},
    {"AccessorPastItsView",
     [] { return Triangle(Replace(Base, R"("count":3,"type":"VEC3","max")", R"("count":4,"type":"VEC3","max")")); },
     "accessor 0 reads past buffer view 0"},
    {"ViewPastItsBuffer",
     [] { return Triangle(Replace(Base, R"("byteOffset":72,"byteLength":6)", R"("byteOffset":72,"byteLength":600)")); },
     "buffer view 2 reads past buffer 0"},
    {"OffsetThatOverflows",
     [] {
         // The offset is the largest signed 32-bit number. Adding the 36 bytes of three normals
         // overflows in 32 bits, so a careless sum would come out negative and seem to fit the
         // view.
         return Triangle(Replace(Base, R"("bufferView":1,"componentType")",
                                 R"("bufferView":1,"byteOffset":2147483647,"componentType")"));
     },
     "accessor 1 reads past buffer view 1"},
    {"IndexPastTheVertices",
     [] {
         auto bin = gltf_test::TriangleBin();
         // Byte 72 is the low byte of the first index, after 36 bytes of positions and 36 of
         // normals. It becomes 9, while only 0 to 2 are vertices.
         bin[72] = 9;
         return testing_support::MakeGlb(Base, bin);
     },
     "mesh 0 has an index past its 3 vertices"},
    {"MaterialOutOfRange", [] { return Triangle(Replace(Base, R"("material":0)", R"("material":5)")); },
     "mesh 0 names material 5, which does not exist"},
    {"NodeCycle",
     [] {
         // Nodes 1 and 2 are each other's child, and the scene names only node 0. The cycle cannot
         // be reached from the scene, so the check has to look at all nodes.
         return Triangle(Replace(Base, R"("nodes":[{"name":"Tri","mesh":0}])",
                                 R"("nodes":[{"name":"Tri","mesh":0},{"children":[2]},{"children":[1]}])"));
     },
     "is part of a cycle"},
    {"NodeWithTwoParents",
     [] {
         // Nodes 0 and 1 both claim node 2. There is no cycle here, so a search for cycles alone
         // would miss it.
         return Triangle(Replace(Base, R"("nodes":[{"name":"Tri","mesh":0}])",
                                 R"("nodes":[{"name":"Tri","mesh":0,"children":[2]},{"children":[2]},{}])"));
     },
     "node 2 has two parents"},
    {"JsonTooDeep", [] { return Triangle(Replace(Base, R"("asset":)", R"("extras":)" + Nested(64) + R"(,"asset":)")); },
     "nested deeper than 64 levels"},
    {"JsonDeepButWithinTheLimit",
     [] { return Triangle(Replace(Base, R"("asset":)", R"("extras":)" + Nested(62) + R"(,"asset":)")); }, ""},
    {"UnknownRequiredExtension",
     [] { return Triangle(gltf_test::TriangleJson(R"(,"extensionsRequired":["EXT_from_the_future"])")); },
     "requires the extension EXT_from_the_future"},
    {"KnownRequiredExtension",
     [] { return Triangle(gltf_test::TriangleJson(R"(,"extensionsRequired":["KHR_materials_unlit"])")); }, ""},
    {"BufferNamingAFile",
     [] {
         return Triangle(
             Replace(Base, R"("buffers":[{"byteLength":80}])", R"("buffers":[{"byteLength":80,"uri":"/etc/passwd"}])"));
     },
     "buffer 0: names an outside file"},
    {"BufferInADataUri",
     [] {
         // The triangle's 80 bytes, in base64, with no binary chunk at all.
         const std::string text = engine::EncodeBase64(gltf_test::TriangleBin());
         return testing_support::MakeGlb(
             Replace(Base, R"("buffers":[{"byteLength":80}])",
                     R"("buffers":[{"byteLength":80,"uri":"data:application/octet-stream;base64,)" + text + R"("}])"));
     },
     ""},
    {"UnalignedChunks", [] { return Unaligned(Replace(Base, R"("byteLength":80)", R"("byteLength":78)")); }, ""},
    {"PictureTooLarge", [] { return WithPngOfSize(10000, 10000); }, ""},
    {"InvalidUtf8", [] { return Triangle(Replace(Base, R"("name":"Tri")", "\"name\":\"\xC3\x28\"")); },
     "the JSON is not valid"},
    {"WrongType", [] { return Triangle(Replace(Base, R"("mesh":0)", R"("mesh":"zero")")); },
     "node 0: \"mesh\" is not an integer"},
};

TEST_F(HostileFile, EachHostileFileEndsInItsMessageAndLeavesNoObjectBehind)
{
    for (const HostileCase& entry : Cases) {
        SCOPED_TRACE(entry.Name);
        // Counted anew for each case, because an earlier case that imported may have left its
        // objects in the world.
        const std::size_t before = ObjectCount();
        const std::string failure = ImportFailure(entry.Make());
        // Lets a frame pass before counting, so objects whose removal waits for the end of a frame
        // are gone.
        Step();
        if (*entry.Error) {
            EXPECT_THAT(failure, HasSubstr(entry.Error));
            EXPECT_EQ(ObjectCount(), before);
        } else {
            EXPECT_EQ(failure, "");
        }
    }
}

TEST_F(HostileFile, ATooLargePictureLeavesItsTextureMissingWithAWarning)
{
    // The picture is over the limit of 8192 a side, but that costs only the texture: the import
    // goes through, warns, and leaves the material's map empty.
    auto instance = Import(WithPngOfSize(10000, 10000));
    EXPECT_TRUE(Logged("10000 x 10000 pixels, beyond 8192 a side"));
    EXPECT_EQ(instance.Materials.at(0)->GetTexture("_BaseMap"), nullptr);
}

TEST_F(HostileFile, TruncatedAtAnyByteFailsWithoutACrash)
{
    const auto bytes = Triangle(Base);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // The header's own length is cut with the rest, as a file cut short on the disk would be.
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        // Here the header still claims the full length, so the cut can be found by comparing
        // lengths alone.
        EXPECT_NE(ImportFailure(cut), "") << "cut at " << size;
        // With the length corrected, the cut gets past that comparison and has to be caught by the
        // checks on the chunks. Below 12 bytes the length field is not whole, so there is nothing
        // to correct.
        if (size >= 12)
            PutU32At(cut, 8, static_cast<std::uint32_t>(size));
        EXPECT_NE(ImportFailure(cut), "") << "cut at " << size << " with its length fixed";
    }
}

TEST(AccessorDecoding, InterleavedNormalisedAndSparseValuesComeOutAsTheFileMeans)
{
    // Two interleaved elements of a normalised unsigned-byte VEC2 and a short VEC2 in 8-byte strides; then a
    // sparse float accessor over zeros.
    Bytes bin = {255, 0, 0, 0, 0x01, 0x80, 0xFF, 0x7F, 128, 51, 0, 0, 0, 0, 0, 0};
    // The sparse index 1 and three bytes of padding, so the float that replaces a value starts at
    // byte 20, four bytes into view 1.
    gltf_test::PutAll<std::uint8_t>(bin, {1, 0, 0, 0});
    gltf_test::PutAll<float>(bin, {7.5F});
    const std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":24}],
"bufferViews":[{"buffer":0,"byteLength":16,"byteStride":8},{"buffer":0,"byteOffset":16,"byteLength":8}],
"accessors":[{"bufferView":0,"componentType":5121,"normalized":true,"count":2,"type":"VEC2"},
{"bufferView":0,"byteOffset":4,"componentType":5122,"normalized":true,"count":2,"type":"VEC2"},
{"componentType":5126,"count":3,"type":"SCALAR","sparse":{"count":1,
"indices":{"bufferView":1,"componentType":5121},"values":{"bufferView":1,"byteOffset":4}}}]})";
    const auto document = gltf::ReadDocument(testing_support::MakeGlb(json, bin));
    const gltf::AccessorReader reader(document);
    // Elements lie 8 bytes apart, so the second starts at byte 8 with 128 and 51. Unsigned bytes
    // are divided by 255, which makes 255 exactly 1.
    EXPECT_EQ(reader.Vec2(0, "test"), (std::vector<glm::vec2>{{1, 0}, {128.0F / 255, 51.0F / 255}}));
    // The same view read from byte 4: the bytes 01 80 form -32767 and FF 7F form 32767, which
    // divided by 32767 give -1 and 1.
    const auto shorts = reader.Vec2(1, "test");
    EXPECT_EQ(shorts[0], glm::vec2(-1, 1)); // -32767 is -1, as is -32768 would be
    EXPECT_EQ(shorts[1], glm::vec2(0, 0));
    // The accessor has no buffer view of its own, so it starts as three zeros, and the sparse
    // entry then sets element 1.
    EXPECT_EQ(reader.Floats(2, "test", {1}), (std::vector<float>{0, 7.5F, 0}));
    // Accessor 0 is a VEC2; asking for three components must throw and not read into the
    // neighbouring bytes.
    EXPECT_THROW(reader.Vec3(0, "POSITION"), gltf::ImportError);
}

} // namespace
