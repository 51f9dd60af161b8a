#include "Text/TextMesh.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Render/Color.h"
#include "Render/Material.h"
#include "Render/Mesh.h"
#include "Render/MeshRenderer.h"
#include "Render/Texture.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Text/AtlasTexture.h"
#include "Text/GlyphAtlas.h"

#include <algorithm>

namespace engine {
namespace {

/// Layout units to one unit of font size in the world.
constexpr float MetresPerFontSize = 0.1F;

/// The texts that are enabled in the running engine, brought up to date after the late updates, before drawing.
struct TextMeshes : Lifetime {
    std::vector<TextMesh*> Active;
    bool Subscribed = false;

    void Add(TextMesh* text)
    {
        if (std::find(Active.begin(), Active.end(), text) == Active.end())
            Active.push_back(text);
        if (Subscribed)
            return;
        if (Engine* engine = Engine::TryCurrent()) {
            engine->Stage(FrameStage::Runtime).Subscribe(this, [this] { UpdateAll(); });
            Subscribed = true;
        }
    }
    void Remove(TextMesh* text) { std::erase(Active, text); }

    void UpdateAll()
    {
        // By index, and without a copy, so that an idle frame allocates nothing; an update adds or removes no text.
        // A text that grows the atlas moves the glyphs of those laid out before it, so they go again.
        const std::uint64_t layout = GlyphAtlas::Shared().Layout();
        for (std::size_t i = 0; i < Active.size(); ++i)
            Active[i]->ForceMeshUpdate();
        if (GlyphAtlas::Shared().Layout() != layout)
            for (std::size_t i = 0; i < Active.size(); ++i)
                Active[i]->ForceMeshUpdate();
    }
};

TextMeshes& Registry()
{
    return Context::Current().Slot<TextMeshes>();
}

int BaseMapId()
{
    static const int id = ShaderProperty::Id("_BaseMap");
    return id;
}

} // namespace

void TextMesh::OnCreated()
{
    _renderer = &MeshRenderer::EnsureFlat(Object());

    _mesh = std::make_shared<engine::Mesh>();
    _mesh->Name = "Text";
    _renderer->Mesh = _mesh;
    if (auto shader = Shader::Find("Engine/Text")) {
        _material = std::make_shared<engine::Material>(std::move(shader), "Text");
        _material->SetFloat("_FieldSpread", GlyphAtlas::SpreadEm);
        _renderer->SetMaterial(_material);
    } else {
        Log::Error("[TextMesh] the text shader is missing; {} draws nothing", Object().Name);
    }
}

void TextMesh::OnEnabled()
{
    Registry().Add(this);
    if (_renderer)
        _renderer->SetEnabled(true);
}

void TextMesh::OnDisabled()
{
    Registry().Remove(this);
    // The text is its drawing: a disabled text shows nothing, as a hidden one should.
    if (_renderer)
        _renderer->SetEnabled(false);
}

TextSettings TextMesh::Settings() const
{
    TextSettings settings;
    settings.Font = Font;
    settings.FontSize = FontSize;
    settings.UnitsPerFontSize = MetresPerFontSize * CharacterSize;
    settings.Style = Style;
    // Colours are painted onto the mesh afterwards, so that a fading text is not laid out every frame.
    settings.Color = glm::vec4(1);
    settings.Alignment = Alignment;
    settings.Vertical = Vertical;
    settings.BoxSize = BoxSize;
    settings.WordWrap = WordWrap;
    settings.Overflow = Overflow;
    settings.CharacterSpacing = CharacterSpacing;
    settings.LineSpacing = LineSpacing;
    settings.RichText = RichText;
    return settings;
}

void TextMesh::ForceMeshUpdate()
{
    if (!_mesh)
        return;
    const TextSettings settings = Settings();
    const bool stale = !_built || Text != _builtText || !(settings == _builtSettings)
                       || _geometry.AtlasLayout != GlyphAtlas::Shared().Layout();
    if (stale) {
        _geometry = LayoutText(Text, settings);
        _builtText = Text;
        _builtSettings = settings;
        _built = true;
        BuildMesh();
    } else if (Color != _paintedColor) {
        Paint();
    }
    UpdateMaterial();
}

void TextMesh::UpdateMaterial()
{
    if (!_material)
        return;
    // The material counts its changes for the renderer's caches, so it is only told of real ones.
    const std::shared_ptr<Texture>& atlas = AtlasTexture::Current();
    if (_material->GetTexture(BaseMapId()) != atlas)
        _material->SetTexture(BaseMapId(), atlas);
    const float outline = std::clamp(OutlineWidth, 0.0F, 1.0F) * FullOutlineEm;
    if (outline != _paintedOutline || OutlineColor != _paintedOutlineColor) {
        _material->SetFloat("_OutlineWidth", outline);
        _material->SetColor("_OutlineColor", OutlineColor);
        _paintedOutline = outline;
        _paintedOutlineColor = OutlineColor;
    }
}

void TextMesh::BuildMesh()
{
    engine::Mesh& mesh = *_mesh;
    const std::size_t vertices = _geometry.Quads.size() * 4;
    mesh.Positions.clear();
    mesh.Uv0.clear();
    mesh.Uv1.clear();
    mesh.Indices.clear();
    mesh.Positions.reserve(vertices);
    mesh.Uv0.reserve(vertices);
    mesh.Uv1.reserve(vertices);
    mesh.Normals.assign(vertices, glm::vec3(0, 0, -1));
    mesh.Indices.reserve(_geometry.Quads.size() * 6);
    for (const GlyphQuad& quad : _geometry.Quads) {
        const auto first = static_cast<std::uint32_t>(mesh.Positions.size());
        const glm::vec2 uvs[4] = {quad.UvMin, {quad.UvMax.x, quad.UvMin.y}, quad.UvMax, {quad.UvMin.x, quad.UvMax.y}};
        for (int corner = 0; corner < 4; ++corner) {
            mesh.Positions.emplace_back(quad.Corners[static_cast<std::size_t>(corner)], 0.0F);
            mesh.Uv0.push_back(uvs[corner]);
            mesh.Uv1.emplace_back(quad.Dilate, 0.0F);
        }
        // Clockwise as seen from the front, which faces -z: bottom left, top left, top right, bottom right.
        for (const std::uint32_t index : {0U, 3U, 2U, 0U, 2U, 1U})
            mesh.Indices.push_back(first + index);
    }
    mesh.RecalculateBounds();
    Paint();
}

void TextMesh::Paint()
{
    engine::Mesh& mesh = *_mesh;
    mesh.Colors.clear();
    mesh.Colors.reserve(_geometry.Quads.size() * 4);
    for (const GlyphQuad& quad : _geometry.Quads) {
        // The layout ran in white: a glyph of the text's own colour takes `Color`, one of a tag keeps the tag's.
        const glm::vec3 rgb = quad.OwnColor ? glm::vec3(Color) : glm::vec3(quad.Color);
        const glm::vec4 linear = Color::ToLinear(glm::vec4(rgb, quad.Color.a * Color.a));
        mesh.Colors.insert(mesh.Colors.end(), 4, linear);
    }
    mesh.MarkChanged();
    _paintedColor = Color;
}

} // namespace engine
