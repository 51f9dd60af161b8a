#pragma once

#include "Gltf/GltfDocument.h"
#include "Gltf/GltfImporter.h"
#include "Render/Image.h"

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace engine::gltf {

/// The largest side of a picture that a model may hold.
constexpr int MaxPictureSide = 8192;

/// Decodes one of the document's images on any thread. The size in the picture's header is checked before anything
/// is decoded; a picture that is refused, too large or broken gives none, with a warning, and its textures are
/// missing. Idle threads of `helpers`, where given, may share a large picture's work; `progress`, where given, shows
/// its rows as they are finished.
std::optional<engine::ImagePixels> DecodePicture(const Document& document, int image,
                                                 engine::Workers* helpers = nullptr,
                                                 engine::DecodeProgress* progress = nullptr);

/// Which of the document's images the textures in `uses` sample.
std::vector<bool> PicturesOf(const Document& document, std::span<const TextureUse> uses);

/// GPU storage made ahead for textures, keyed by texture index and colour space as a `TextureSet` makes them.
using StorageAhead = std::map<std::pair<int, bool>, std::unique_ptr<engine::TextureStorage>>;

/// Storage for the textures in `uses`, at the sizes that their pictures' headers give, made on the main thread while
/// the pictures decode. A picture whose header is refused gets none.
StorageAhead MakeStorageAhead(const Document& document, std::span<const TextureUse> uses);

/// Sends each storage the rows of its picture that `progress` (one a picture, or none) shows finished; main thread.
void SendFinishedRows(const Document& document, StorageAhead& storage,
                      std::span<const std::unique_ptr<engine::DecodeProgress>> progress);

/// The textures of an import, made once per texture index and colour space with the file's sampler. The ones the
/// materials use are made ahead on a worker (`Prepare`), from the pictures decoded for them; any other that a material
/// generator asks for is made when asked, its picture decoded then, on the main thread.
class TextureSet : public MaterialContext {
public:
    /// `pictures` holds the decoded pictures that `uses` sample, and none for the others.
    TextureSet(std::shared_ptr<const Document> document, std::vector<std::optional<engine::ImagePixels>> pictures,
               std::vector<TextureUse> uses);

    /// Makes the textures in `uses`. Any thread, before the main thread uses the set.
    void Prepare();

    const Document& Doc() const override { return *_document; }
    std::shared_ptr<engine::Texture> TextureFor(int textureIndex, bool srgb) const override;
    /// Hands each texture made so far the storage made ahead for it; main thread.
    void TakeStorage(StorageAhead& storage) const;
    /// Every texture made so far.
    std::vector<std::shared_ptr<engine::Texture>> Made() const;

private:
    std::shared_ptr<engine::Texture> Make(int textureIndex, bool srgb) const;

    std::shared_ptr<const Document> _document;
    std::vector<TextureUse> _uses;
    /// Each picture's pixels until a texture takes them, and then that texture.
    mutable std::vector<std::optional<engine::ImagePixels>> _pictures;
    /// Whether each picture has been decoded, or tried.
    mutable std::vector<bool> _decoded;
    mutable std::vector<std::shared_ptr<engine::Texture>> _pixelsHeldBy;
    mutable std::map<std::pair<int, bool>, std::shared_ptr<engine::Texture>> _made;
};

} // namespace engine::gltf
