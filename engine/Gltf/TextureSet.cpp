/*
 * Turns a document's pictures into engine textures, one for each pair of texture index and colour
 * space. DecodePicture yields the pixels, and TextureSet::Make gives them to the first texture of
 * a picture and copies them for later ones. Alongside, MakeStorageAhead reads only picture
 * headers, SendFinishedRows fills that storage from the decoders' progress, and TakeStorage joins
 * the two sides by their common key. The set's mutable caches have no lock, so Prepare must be
 * done before another thread calls the set.
 */
#include "Gltf/TextureSet.h"

#include "Core/Log.h"
#include "Render/Texture.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine::gltf {

namespace {

constexpr int Nearest = 9728;
constexpr int Linear = 9729;
constexpr int LinearMipmapLinear = 9987;
constexpr int NearestMipmapLinear = 9986;

const std::pair<int, WrapMode> WrapModes[] = {
    {10497, WrapMode::Repeat}, {33071, WrapMode::Clamp}, {33648, WrapMode::Mirror}};

WrapMode WrapOf(int glTF)
{
    const auto* found = std::find_if(std::begin(WrapModes), std::end(WrapModes),
                                     [&](const auto& entry) { return entry.first == glTF; });
    // A value outside the table falls back to Repeat instead of failing the import.
    return found == std::end(WrapModes) ? WrapMode::Repeat : found->second;
}

// Nearest magnification decides alone, whatever MinFilter says. Otherwise 0 and the two modes that
// blend between mip levels give Trilinear; 9985 gives Bilinear, though WantsMipmaps still asks for
// mipmaps.
FilterMode FilterOf(const Sampler& sampler)
{
    if (sampler.MagFilter == Nearest)
        return FilterMode::Point;
    if (sampler.MinFilter == 0 || sampler.MinFilter == LinearMipmapLinear || sampler.MinFilter == NearestMipmapLinear)
        return FilterMode::Trilinear;
    return FilterMode::Bilinear;
}

bool WantsMipmaps(const Sampler& sampler)
{
    // Only the two plain filters go without mipmaps, so a MinFilter of 0 gets them, in line with
    // Trilinear in FilterOf.
    return sampler.MinFilter != Nearest && sampler.MinFilter != Linear;
}

ByteView PictureBytes(const Document& document, const gltf::Image& image)
{
    // A negative view index means that the picture's bytes are held in the image itself.
    if (image.BufferView >= 0)
        return document.ViewBytes(image.BufferView);
    return image.Embedded;
}

/// The size of a picture that `DecodePicture` would decode, read from its header alone.
std::optional<glm::ivec2> PictureSize(const Document& document, const gltf::Image& image)
{
    if (image.Refused)
        return std::nullopt;
    const auto size = engine::Image::ReadSize(PictureBytes(document, image));
    // The same limits as in DecodePicture, so no storage is made for a picture it would refuse. No
    // warning here, since DecodePicture logs the reason.
    if (!size || size->x <= 0 || size->y <= 0 || size->x > MaxPictureSide || size->y > MaxPictureSide)
        return std::nullopt;
    return size;
}

} // namespace

std::optional<engine::ImagePixels> DecodePicture(const Document& document, int index, engine::Workers* helpers,
                                                 engine::DecodeProgress* progress)
{
    // An index outside the document's images throws here; it is not turned into a missing texture.
    const gltf::Image& image = document.Images.at(static_cast<std::size_t>(index));
    if (image.Refused) {
        Log::Warning("[Gltf] image {} names an outside file, which is never opened; its texture is missing", index);
        return std::nullopt;
    }
    const ByteView bytes = PictureBytes(document, image);
    const auto size = engine::Image::ReadSize(bytes);
    if (!size) {
        Log::Warning("[Gltf] image {} is not a PNG or JPEG picture; its texture is missing", index);
        return std::nullopt;
    }
    // A side of exactly 8192 passes and 8193 is refused, before memory for the pixels is needed.
    if (size->x <= 0 || size->y <= 0 || size->x > MaxPictureSide || size->y > MaxPictureSide) {
        Log::Warning("[Gltf] image {} is {} x {} pixels, beyond {} a side; its texture is missing", index, size->x,
                     size->y, MaxPictureSide);
        return std::nullopt;
    }
    // A header can be readable while the data behind it is broken; catching here costs one
    // texture, not the whole import.
    try {
        return engine::Image::Decode(bytes, helpers, progress);
    } catch (const std::exception& error) {
        Log::Warning("[Gltf] image {} could not be decoded ({}); its texture is missing", index, error.what());
        return std::nullopt;
    }
}

std::vector<bool> PicturesOf(const Document& document, std::span<const TextureUse> uses)
{
    // Indexed by picture, not by texture: two textures with the same source mark one entry, so
    // their picture is listed once.
    std::vector<bool> used(document.Images.size(), false);
    for (const TextureUse& use : uses)
        if (use.Texture >= 0 && static_cast<std::size_t>(use.Texture) < document.Textures.size())
            if (const int source = document.Textures[static_cast<std::size_t>(use.Texture)].Source; source >= 0)
                used[static_cast<std::size_t>(source)] = true;
    return used;
}

StorageAhead MakeStorageAhead(const Document& document, std::span<const TextureUse> uses)
{
    StorageAhead storage;
    for (const TextureUse& use : uses) {
        if (use.Texture < 0 || static_cast<std::size_t>(use.Texture) >= document.Textures.size())
            continue;
        const gltf::Texture& texture = document.Textures[static_cast<std::size_t>(use.Texture)];
        // Repeated uses share one storage, but a texture used both as sRGB and as linear gets two,
        // one for each key.
        if (texture.Source < 0 || storage.contains({use.Texture, use.Srgb}))
            continue;
        const auto size = PictureSize(document, document.Images[static_cast<std::size_t>(texture.Source)]);
        if (!size)
            continue;
        // The sampler fallback and the mipmap choice are those of TextureSet::Make, so storage and
        // texture agree on mipmaps.
        const Sampler sampler =
            texture.Sampler >= 0 ? document.Samplers[static_cast<std::size_t>(texture.Sampler)] : Sampler{};
        storage[{use.Texture, use.Srgb}] =
            std::make_unique<engine::TextureStorage>(size->x, size->y, use.Srgb, WantsMipmaps(sampler));
    }
    return storage;
}

void SendFinishedRows(const Document& document, StorageAhead& storage,
                      std::span<const std::unique_ptr<engine::DecodeProgress>> progress)
{
    for (auto& [key, ahead] : storage) {
        const auto picture = static_cast<std::size_t>(document.Textures[static_cast<std::size_t>(key.first)].Source);
        // A picture without a progress entry is passed over; its storage gets no rows from this
        // call.
        if (picture >= progress.size() || !progress[picture])
            continue;
        engine::DecodeProgress& shown = *progress[picture];
        // Held until SendRows returns, so the pixel pointer and the row count are read as one
        // state while a decoder may be advancing.
        const std::lock_guard lock(shown.Lock());
        if (const std::uint8_t* pixels = shown.Pixels())
            ahead->SendRows(pixels, shown.RowsDone());
    }
}

// The members are initialised in the order of their declaration, so PicturesOf reads _document and
// _uses after the moves into them. It marks each used picture as decoded even where its pixels are
// absent, so a failed decode is not tried again.
TextureSet::TextureSet(std::shared_ptr<const Document> document,
                       std::vector<std::optional<engine::ImagePixels>> pictures, std::vector<TextureUse> uses)
    : _document(std::move(document))
    , _uses(std::move(uses))
    , _pictures(std::move(pictures))
    , _decoded(PicturesOf(*_document, _uses))
    , _pixelsHeldBy(_pictures.size())
{
}

void TextureSet::Prepare()
{
    for (const TextureUse& use : _uses)
        TextureFor(use.Texture, use.Srgb);
}

std::shared_ptr<engine::Texture> TextureSet::TextureFor(int textureIndex, bool srgb) const
{
    if (textureIndex < 0 || static_cast<std::size_t>(textureIndex) >= _document->Textures.size())
        return nullptr;
    // The lookup inserts an empty slot, which stays empty when Make returns null; the next call
    // then runs Make again, but _decoded keeps it from decoding twice.
    auto& slot = _made[{textureIndex, srgb}];
    if (!slot)
        slot = Make(textureIndex, srgb);
    return slot;
}

std::shared_ptr<engine::Texture> TextureSet::Make(int textureIndex, bool srgb) const
{
    const gltf::Texture& source = _document->Textures[static_cast<std::size_t>(textureIndex)];
    if (source.Source < 0)
        return nullptr;
    const auto picture = static_cast<std::size_t>(source.Source);
    if (!_decoded[picture]) {
        _pictures[picture] = DecodePicture(*_document, source.Source);
        _decoded[picture] = true;
    }
    // A reference, so it shows the slot's current state: empty until the first texture of this
    // picture is made. With texture 3 wanted as sRGB and then as linear, the first call moves the
    // pixels in and the second copies them from that texture.
    const std::shared_ptr<engine::Texture>& holder = _pixelsHeldBy[picture];
    // Neither pixels nor a holder means that decoding failed.
    if (!_pictures[picture] && !holder)
        return nullptr;
    const Sampler sampler =
        source.Sampler >= 0 ? _document->Samplers[static_cast<std::size_t>(source.Sampler)] : Sampler{};
    // Made at its smallest, since the pixels replace whatever a texture starts with.
    auto texture = std::make_shared<engine::Texture>(1, 1, srgb, WantsMipmaps(sampler));
    // The first texture of a picture takes its pixels; any other copies them from it, since a texture keeps them.
    if (holder) {
        texture->SetPixels(holder->Width(), holder->Height(), holder->Pixels());
    } else {
        engine::ImagePixels& pixels = *_pictures[picture];
        texture->SetPixels(pixels.Width, pixels.Height, std::move(pixels.Rgba));
        // The vector inside was moved from, so the entry is cleared; from here on the holder is
        // the only source of this picture's pixels.
        _pictures[picture].reset();
        _pixelsHeldBy[picture] = texture;
    }
    const gltf::Image& image = _document->Images[static_cast<std::size_t>(source.Source)];
    texture->Name = image.Name.empty() ? fmt::format("texture {}", textureIndex) : image.Name;
    texture->Filter = FilterOf(sampler);
    texture->Wrap = WrapOf(sampler.WrapS);
    // WrapV is set only where the two directions differ.
    if (const WrapMode v = WrapOf(sampler.WrapT); v != texture->Wrap)
        texture->WrapV = v;
    return texture;
}

void TextureSet::TakeStorage(StorageAhead& storage) const
{
    // Empty slots and textures without storage are skipped, and storage with no matching texture
    // stays untouched in the map.
    for (const auto& [key, texture] : _made)
        if (const auto found = storage.find(key); texture && found != storage.end())
            texture->TakeStorage(*found->second);
}

std::vector<std::shared_ptr<engine::Texture>> TextureSet::Made() const
{
    std::vector<std::shared_ptr<engine::Texture>> out;
    for (const auto& [key, texture] : _made)
        if (texture)
            out.push_back(texture);
    return out;
}

} // namespace engine::gltf
