#include "Text/AtlasTexture.h"

#include "Core/Context.h"
#include "Render/Texture.h"
#include "Text/GlyphAtlas.h"

namespace engine {
namespace {

constexpr int Channels = 4;

struct AtlasTextureSlot {
    std::shared_ptr<Texture> Copy;
    std::uint64_t Revision = 0;
};

} // namespace

const std::shared_ptr<Texture>& AtlasTexture::Current()
{
    auto& slot = Context::Current().Slot<AtlasTextureSlot>();
    const GlyphAtlas& atlas = GlyphAtlas::Shared();
    if (slot.Copy && slot.Revision == atlas.Revision())
        return slot.Copy;
    if (!slot.Copy) {
        slot.Copy = std::make_shared<Texture>(atlas.Width(), atlas.Height(), false, false);
        slot.Copy->Name = "GlyphAtlas";
        slot.Copy->Filter = FilterMode::Bilinear;
        slot.Copy->Wrap = WrapMode::Clamp;
    }
    const std::vector<std::uint8_t>& field = atlas.Pixels();
    std::vector<std::uint8_t> rgba(field.size() * Channels);
    for (std::size_t i = 0; i < field.size(); ++i)
        for (std::size_t c = 0; c < Channels; ++c)
            rgba[i * Channels + c] = field[i];
    slot.Copy->SetPixels(atlas.Width(), atlas.Height(), std::move(rgba));
    slot.Revision = atlas.Revision();
    return slot.Copy;
}

} // namespace engine
