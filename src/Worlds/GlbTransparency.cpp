/*
 * Sets imported materials to opaque, masked or blended, going by the file's alpha mode and, for
 * BLEND, by the measured alpha of the picture. Apply parses the file, builds specs by material
 * name, classifies each material under the root that has a spec, and passes it to one of three
 * Configure methods, which end in ApplySetup. A picture is measured at most once per pass, and not
 * decoded when its PNG header rules transparency out. The masked and blended materials of the last
 * pass stay in the current engine context until the next pass clears them.
 */
#include "Worlds/GlbTransparency.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Render/Image.h"
#include "Worlds/GlbFile.h"
#include "Worlds/WorldRenderers.h"

#include <array>
#include <cstring>

namespace quamel {

namespace {

constexpr const char* Tag = "[GlbTransparency]";
constexpr glb::ContainerChecks TransparencyChecks{28, glb::BinChunk::Optional};
constexpr std::size_t MaxAlphaSamples = 65536;

struct TransparencyState {
    // Keyed by raw address, which does not keep the material alive: an entry identifies a material
    // and must not be dereferenced once that material is gone.
    std::map<const engine::Material*, std::string> LastTransparent;
};

TransparencyState& State()
{
    return engine::Context::Current().Slot<TransparencyState>();
}

/// The file's material records with what is needed to find their pictures.
struct ParsedFile {
    glb::MaterialImages Document;
    std::size_t BinStart = 0;
};

std::optional<ParsedFile> Parse(engine::ByteView glbBytes)
{
    const auto chunks = glb::ReadChunks(glbBytes, TransparencyChecks);
    if (!chunks)
        return std::nullopt;
    auto document = glb::ReadJson<glb::MaterialImages>(chunks->Json, Tag);
    if (!document)
        return std::nullopt;
    return ParsedFile{std::move(*document), chunks->BinStart};
}

std::map<std::string, GlbTransparency::MatSpec> SpecsOf(const glb::MaterialImages& document)
{
    std::map<std::string, GlbTransparency::MatSpec> specs;
    for (const auto& [name, record] : document.NamedMaterials()) {
        GlbTransparency::MatSpec spec;
        if (!record->alphaMode.empty())
            spec.alphaMode = record->alphaMode;
        spec.cutoff = record->alphaCutoff;
        spec.doubleSided = record->doubleSided;
        spec.srcImage = document.BaseColorImage(*record);
        specs.emplace(name, spec);
    }
    return specs;
}

/// PNG chunks before the pixel data that tell whether any pixel can be see-through.
bool PngHasTransparencyChunk(engine::ByteView png)
{
    constexpr std::size_t SignatureSize = 8;
    constexpr std::size_t ChunkFrame = 12; // length, type and checksum
    std::size_t at = SignatureSize;
    // Chunks follow the signature back to back: a 13-byte IHDR at 8 takes 12 + 13 bytes, so the
    // next chunk is at 33.
    while (at + ChunkFrame <= png.size()) {
        const std::uint32_t length = static_cast<std::uint32_t>(png[at]) << 24
                                     | static_cast<std::uint32_t>(png[at + 1]) << 16
                                     | static_cast<std::uint32_t>(png[at + 2]) << 8 | png[at + 3];
        const auto type = engine::AsText(png.subspan(at + 4, 4));
        if (type == "tRNS")
            return true;
        // In a PNG, tRNS comes before IDAT, so the search can end there. The length test keeps the
        // next position inside the data, and the loop condition has already ensured that the
        // subtraction cannot wrap.
        if (type == "IDAT" || type == "IEND" || length > png.size() - at - ChunkFrame)
            return false;
        at += ChunkFrame + length;
    }
    return false;
}

GlbTransparency::AlphaStats MeasureImage(engine::ByteView bytes)
{
    // Only a definite 0 skips the decoding; -1, for a picture that is no PNG, such as a JPEG, goes
    // on to be decoded and measured.
    if (GlbTransparency::PngHasAlpha(bytes, 0, bytes.size()) == 0)
        return GlbTransparency::FullyOpaque;
    engine::ImagePixels pixels;
    try {
        pixels = engine::Image::Decode(bytes);
    } catch (const std::exception&) {
        return GlbTransparency::Unmeasured;
    }
    return GlbTransparency::ComputeAlphaStats(pixels.Rgba);
}

/// Measures each picture once per pass, however many materials use it.
class AlphaCache {
public:
    AlphaCache(const ParsedFile& file, engine::ByteView glbBytes)
        : _file(file)
        , _bytes(glbBytes)
    {
    }

    // Failures are stored too, so a picture that will not decode is tried once. Materials without
    // an image share the key -1, which comes out as Unmeasured.
    GlbTransparency::AlphaStats BaseMapAlpha(int image)
    {
        if (auto found = _measured.find(image); found != _measured.end())
            return found->second;
        return _measured[image] = Measure(image);
    }

private:
    GlbTransparency::AlphaStats Measure(int image) const
    {
        try {
            const auto bytes = _file.Document.ImageBytes(image, _bytes, _file.BinStart);
            return bytes ? MeasureImage(*bytes) : GlbTransparency::Unmeasured;
        } catch (const std::exception& error) {
            engine::Log::Warning("{} alpha analysis failed: {}", Tag, error.what());
            return GlbTransparency::Unmeasured;
        }
    }

    // Held by reference, so the parsed file must outlive the cache; in Apply it is declared
    // earlier and therefore destroyed later.
    const ParsedFile& _file;
    engine::ByteView _bytes;
    std::map<int, GlbTransparency::AlphaStats> _measured;
};

} // namespace

const std::map<const engine::Material*, std::string>& GlbTransparency::LastTransparentMaterials()
{
    return State().LastTransparent;
}

std::map<std::string, GlbTransparency::MatSpec> GlbTransparency::ParseMaterialSpecs(engine::ByteView glbBytes)
{
    const auto file = Parse(glbBytes);
    return file ? SpecsOf(file->Document) : std::map<std::string, MatSpec>{};
}

GlbTransparency::Result GlbTransparency::Apply(engine::ByteView glbBytes, engine::Object& worldRoot)
{
    const auto file = Parse(glbBytes);
    const auto specs = file ? SpecsOf(file->Document) : std::map<std::string, MatSpec>{};
    auto& lastTransparent = State().LastTransparent;
    // Cleared even when the file did not parse, so entries of an earlier world do not linger.
    lastTransparent.clear();

    Result result;
    std::optional<AlphaCache> alpha;
    // Specs exist only when the file parsed, so wherever a spec is found below, the cache exists
    // as well.
    if (file)
        alpha.emplace(*file, glbBytes);
    for (const auto& [renderer, material] : DistinctMaterialsUnder(worldRoot)) {
        ++result.Materials;
        const auto spec = specs.find(material->Name);
        if (spec == specs.end())
            continue;
        const bool blend = spec->second.alphaMode == "BLEND";
        const AlphaStats stats = blend ? alpha->BaseMapAlpha(spec->second.srcImage) : Unmeasured;
        switch (ClassifyTarget(spec->second.alphaMode, stats)) {
        case Mode::Mask:
            ConfigureMask(*material, spec->second.cutoff);
            // Counts BLEND materials that were turned into a mask as well as those declared MASK.
            ++result.KeptMask;
            lastTransparent[material.get()] = material->Name;
            break;
        case Mode::Blend:
            ConfigureBlend(*material);
            ++result.KeptBlend;
            lastTransparent[material.get()] = material->Name;
            break;
        case Mode::Opaque:
            ConfigureOpaque(*material);
            result.ForcedOpaque += blend ? 1 : 0;
            break;
        }
    }
    engine::Log::Info("{} alpha-mode pass: materials={} artifactBlend→opaque={} keptBlend={} keptMask={}", Tag,
                      result.Materials, result.ForcedOpaque, result.KeptBlend, result.KeptMask);
    return result;
}

GlbTransparency::Mode GlbTransparency::ClassifyTarget(const std::string& alphaMode, const AlphaStats& alpha)
{
    if (alphaMode == "MASK")
        return Mode::Mask;
    if (alphaMode != "BLEND")
        return Mode::Opaque;
    if (!alpha.Measured)
        return Mode::Blend;
    // With enough clear pixels, the question is whether anything lies between clear and solid. If
    // the two shares nearly fill the picture, a hard cut-out will do; otherwise the soft parts
    // need blending. Shares of 0.30 clear and 0.69 solid give 0.99 to compare with
    // BinaryAlphaFraction.
    if (alpha.TransparentFrac >= TransparentAlphaFraction)
        return alpha.TransparentFrac + alpha.OpaqueFrac >= BinaryAlphaFraction ? Mode::Mask : Mode::Blend;
    return alpha.OpaqueFrac >= OpaqueAlphaFraction ? Mode::Opaque : Mode::Blend;
}

int GlbTransparency::PngHasAlpha(engine::ByteView buffer, std::size_t offset, std::size_t length)
{
    constexpr std::size_t HeaderSize = 26;
    constexpr std::size_t ColourTypeAt = 25;
    constexpr std::array<std::uint8_t, 4> Signature{137, 'P', 'N', 'G'};
    // Tested in this order so that the subtraction cannot wrap. The 26 bytes are 8 of signature, 8
    // of chunk length and type, 8 of width and height, 1 of bit depth and the colour type at 25.
    if (offset > buffer.size() || length > buffer.size() - offset || length < HeaderSize)
        return -1;
    const auto png = buffer.subspan(offset, length);
    if (!std::equal(Signature.begin(), Signature.end(), png.begin()))
        return -1;
    constexpr std::uint8_t GreyAlpha = 4;
    constexpr std::uint8_t ColourAlpha = 6;
    const std::uint8_t colourType = png[ColourTypeAt];
    // A palette or a colour key can make pixels see-through without an alpha channel.
    return colourType == GreyAlpha || colourType == ColourAlpha || PngHasTransparencyChunk(png) ? 1 : 0;
}

GlbTransparency::AlphaStats GlbTransparency::ComputeAlphaStats(engine::ByteView rgba)
{
    const std::size_t pixels = rgba.size() / 4;
    if (pixels == 0)
        return Unmeasured;
    // A 1024 by 1024 picture has 1048576 pixels and a stride of 16, giving 65536 samples. The
    // division rounds down, so 100000 pixels keep a stride of 1 and the count can pass the limit,
    // though it stays below twice that.
    const std::size_t stride = pixels > MaxAlphaSamples ? pixels / MaxAlphaSamples : 1;
    std::size_t samples = 0;
    std::size_t opaque = 0;
    std::size_t transparent = 0;
    for (std::size_t pixel = 0; pixel < pixels; pixel += stride) {
        const std::uint8_t alpha = rgba[pixel * 4 + 3];
        opaque += alpha >= OpaqueAlphaByte ? 1 : 0;
        transparent += alpha <= TransparentAlphaByte ? 1 : 0;
        ++samples;
    }
    const auto share = [samples](std::size_t count) { return static_cast<float>(count) / static_cast<float>(samples); };
    return {true, share(opaque), share(transparent)};
}

void GlbTransparency::ConfigureOpaque(engine::Material& material)
{
    SurfaceSetup opaque;
    opaque.DepthOnly = true;
    opaque.RenderType = "Opaque";
    ApplySetup(material, opaque);
}

void GlbTransparency::ConfigureBlend(engine::Material& material)
{
    SurfaceSetup blend;
    blend.Surface = 1;
    blend.Blend = 0;
    // An alpha of 0.25 shows a quarter of the surface over three quarters of what is behind it.
    blend.SrcBlend = engine::RenderState::BlendSrcAlpha;
    blend.DstBlend = engine::RenderState::BlendOneMinusSrcAlpha;
    // Depth writes and the depth-only pass go off together, since either could hide what lies
    // behind the surface.
    blend.ZWrite = 0;
    blend.SurfaceTransparent = true;
    blend.DepthOnly = false;
    blend.RenderType = "Transparent";
    blend.Queue = engine::RenderState::QueueTransparent;
    ApplySetup(material, blend);
}

void GlbTransparency::ConfigureMask(engine::Material& material, float cutoff)
{
    constexpr float DefaultCutoff = 0.5F;
    SurfaceSetup mask;
    mask.AlphaClip = 1;
    // A cutoff of 0 would let every pixel through, so 0, negative values and NaN all fall back to
    // one half.
    mask.Cutoff = cutoff > 0 ? cutoff : DefaultCutoff;
    mask.AlphaTest = true;
    mask.DepthOnly = true;
    mask.RenderType = "TransparentCutout";
    mask.Queue = engine::RenderState::QueueAlphaTest;
    ApplySetup(material, mask);
}

void GlbTransparency::ApplySetup(engine::Material& material, const SurfaceSetup& setup)
{
    // An empty value, or a property the material lacks, changes nothing.
    const auto set = [&material](const char* name, std::optional<float> value) {
        if (value && material.HasProperty(name))
            material.SetFloat(name, *value);
    };
    set("_Surface", setup.Surface);
    set("_Blend", setup.Blend);
    set("_AlphaClip", setup.AlphaClip);
    set("_Cutoff", setup.Cutoff);
    set("_SrcBlend", static_cast<float>(setup.SrcBlend));
    set("_DstBlend", static_cast<float>(setup.DstBlend));
    set("_ZWrite", setup.ZWrite);
    set("_Cull", setup.Cull);
    material.SetKeyword(GlbTransparency::KwSurfaceTransparent, setup.SurfaceTransparent);
    material.SetKeyword(GlbTransparency::KwAlphaTest, setup.AlphaTest);
    // Turned off for every set-up, so that a keyword left from an earlier one cannot mix with the
    // new state.
    material.DisableKeyword(GlbTransparency::KwAlphaBlend);
    material.DisableKeyword(GlbTransparency::KwAlphaPremultiply);
    if (setup.DepthOnly)
        material.SetShaderPassEnabled("DepthOnly", *setup.DepthOnly);
    if (setup.RenderType)
        material.SetOverrideTag("RenderType", *setup.RenderType);
    material.SetRenderQueue(setup.Queue);
}

} // namespace quamel
