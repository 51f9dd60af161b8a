/*
 * Connects a test to the scripted OpenXR runtime through environment variables and one folder:
 * scripts go in, and text files and PNG pictures come out. The constructor publishes the paths and
 * the destructor withdraws them, so devices must be created between the two.
 */
#include "TestRuntime.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <zlib.h>

namespace testing_support {

namespace {

// The cast to unsigned char matters: a byte such as 0x80 could otherwise be sign-extended and
// overwrite the higher bits. The caller ensures that four bytes are there.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

} // namespace

// ScriptPath is built from Folder, which must be initialised first. An empty script is written
// before the runtime is pointed at it.
TestRuntime::TestRuntime(const std::filesystem::path& folder)
    : Folder(folder / "xr-runtime")
    , ScriptPath(Folder / "script.txt")
{
    std::filesystem::create_directories(Folder);
    WriteScript("");
    setenv("XR_RUNTIME_JSON", QUAMEL_XR_TEST_RUNTIME_JSON, 1);
    setenv("QUAMEL_XR_TEST_SCRIPT", ScriptPath.c_str(), 1);
    setenv("QUAMEL_XR_TEST_OUT", Folder.c_str(), 1);
}

TestRuntime::~TestRuntime()
{
    unsetenv("XR_RUNTIME_JSON");
    unsetenv("QUAMEL_XR_TEST_SCRIPT");
    unsetenv("QUAMEL_XR_TEST_OUT");
}

// Writes beside the script and renames over it, so a reader finds either the old text or the new,
// not half of one. The unnamed stream closes at the end of its statement, before the rename.
void TestRuntime::WriteScript(const std::string& text)
{
    const auto temporary = ScriptPath.string() + ".tmp";
    std::ofstream(temporary) << text;
    std::filesystem::rename(temporary, ScriptPath);
}

bool TestRuntime::HasOutput(const char* name) const
{
    return std::filesystem::exists(Folder / name);
}

// A missing file reads as an empty string.
std::string TestRuntime::ReadOutput(const char* name) const
{
    std::ifstream file(Folder / name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Packs a pixel as 0xRRGGBBAA. In a picture 64 wide, pixel (10, 10) starts at byte (10 * 64 + 10)
// * 4 = 2600.
std::uint32_t TestRuntime::Picture::At(int x, int y) const
{
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)) * 4;
    return (std::uint32_t{Rgba[at]} << 24) | (std::uint32_t{Rgba[at + 1]} << 16) | (std::uint32_t{Rgba[at + 2]} << 8)
           | Rgba[at + 3];
}

// Reads the runtime's own PNGs: one IDAT chunk of RGBA rows, each with filter byte 0.
TestRuntime::Picture TestRuntime::ReadPicture(const char* name) const
{
    const std::string file = ReadOutput(name);
    Picture picture;
    constexpr std::size_t SignatureSize = 8;
    std::string packed;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, 12 bytes beyond
    // its data. The checksum is passed over unread.
    for (std::size_t at = SignatureSize; at + 8 <= file.size();) {
        const std::uint32_t length = BigEndian(file, at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size())
            return {};
        if (type == "IHDR") {
            picture.Width = static_cast<int>(BigEndian(file, at + 8));
            picture.Height = static_cast<int>(BigEndian(file, at + 12));
        } else if (type == "IDAT") {
            packed += file.substr(at + 8, length);
        }
        at += 12 + length;
    }
    // One filter byte precedes each row: at 64 by 48 a row takes 257 bytes and the picture 12336.
    const std::size_t stride = static_cast<std::size_t>(picture.Width) * 4 + 1;
    std::vector<std::uint8_t> raw(stride * static_cast<std::size_t>(picture.Height));
    uLongf rawSize = raw.size();
    if (packed.empty()
        || uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK)
        return {};
    // Row 1 of that picture is copied from byte 258 up to 514, leaving its filter byte at 257
    // behind.
    for (int row = 0; row < picture.Height; ++row)
        picture.Rgba.insert(picture.Rgba.end(), raw.begin() + static_cast<long>(row * stride + 1),
                            raw.begin() + static_cast<long>((row + 1) * stride));
    return picture;
}

} // namespace testing_support
