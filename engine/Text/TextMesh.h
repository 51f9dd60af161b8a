#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "Text/TextLayout.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>

namespace engine {

class Font;
class Material;
class Mesh;
class MeshRenderer;

/// Text in the world: laid out in its object's XY plane and read along the object's +z (its front faces -z), 0.1 m
/// to the em for each unit of font size, times the character size. It draws through the `MeshRenderer` of its
/// object, added when missing, with a material of its own on the "Engine/Text" shader, so that a caller may change
/// its queue or its "_ZTest" and "_Cull" ("_CullMode") for this text alone.
///
/// The fields are read before each frame is drawn: a change of the text or of its layout lays it out again, a change
/// of colour or outline only repaints it.
class TextMesh : public Component {
public:
    /// An outline width of 1 reaches this far beyond the glyphs' edges.
    static constexpr float FullOutlineEm = 0.2F;

    /// With the rich-text tags of `ParseRichText` unless `RichText` is off.
    std::string Text;
    float FontSize = 1;
    float CharacterSize = 1;
    FontStyle Style;
    /// sRGB with alpha; the alpha also fades the colours that tags set, and the outline.
    glm::vec4 Color{1};
    HorizontalAlignment Alignment = HorizontalAlignment::Left;
    VerticalAlignment Vertical = VerticalAlignment::Top;
    /// The box the text is laid out in, in the object's units, centred on it; zero for none (see `TextSettings`).
    glm::vec2 BoxSize{0};
    bool WordWrap = true;
    TextOverflow Overflow = TextOverflow::Overflow;
    /// Hundredths of the em, after each character and between lines.
    float CharacterSpacing = 0;
    float LineSpacing = 0;
    bool RichText = true;
    /// Null for the default font.
    std::shared_ptr<engine::Font> Font;
    /// 0 to 1 of `FullOutlineEm`, outside the glyphs' edges.
    float OutlineWidth = 0;
    /// sRGB with alpha.
    glm::vec4 OutlineColor{0, 0, 0, 1};

    /// Brings the mesh and the material up to date with the fields now, rather than before the next drawing.
    void ForceMeshUpdate();
    /// The last layout, in the object's units.
    const TextGeometry& Geometry() const { return _geometry; }
    /// Around the lines as laid out: width and height.
    glm::vec2 TextSize() const { return _geometry.Size(); }

    const std::shared_ptr<engine::Material>& Material() const { return _material; }
    const std::shared_ptr<engine::Mesh>& Mesh() const { return _mesh; }
    engine::MeshRenderer* Renderer() const { return _renderer.Get(); }

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    TextSettings Settings() const;
    void BuildMesh();
    void Paint();
    void UpdateMaterial();

    std::shared_ptr<engine::Material> _material;
    std::shared_ptr<engine::Mesh> _mesh;
    Ref<engine::MeshRenderer> _renderer;
    TextGeometry _geometry;
    std::string _builtText;
    TextSettings _builtSettings;
    bool _built = false;
    glm::vec4 _paintedColor{-1};
    float _paintedOutline = -1;
    glm::vec4 _paintedOutlineColor{-1};
};

} // namespace engine
