/*
 * Paints the avatar's thumbnail in software. Portrait turns the document's materials into display
 * colours, rasterises the triangles of body and face into one shared pair of depth and colour
 * buffers, and only then averages the samples into a picture. The ink lines compare neighbouring
 * depths, so they need both meshes drawn first. Primitives pick their colours by material index,
 * and vertices are taken at rest, with no morph target applied. A larger z is nearer to the viewer
 * throughout.
 */
#include "Avatar/Avatar.h"
#include "Worlds/Textures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace quamel::assets::avatar {

namespace {

constexpr int Side = 512;
constexpr int Supersample = 2;
constexpr int Canvas = Side * Supersample;
/// The head and shoulders, seen straight on: the middle of the picture and half its height, in metres.
constexpr glm::vec2 Framing{0, 1.33F};
// The canvas is square, so the same reach holds sideways: y runs from 0.99 to 1.67 and x from
// -0.34 to 0.34.
constexpr float HalfHeight = 0.34F;
constexpr float OutlineDepthStep = 0.02F;
// Points from the figure towards the light. Triangle holds its dot product with a normal against
// fixed limits, so it has to stay of unit length.
const glm::vec3 Light = glm::normalize(glm::vec3(-0.35F, 0.55F, 0.75F));
const glm::vec3 OutlineSrgb{0.2F, 0.16F, 0.22F};

glm::vec3 Srgb(glm::vec3 linear)
{
    return glm::pow(glm::clamp(linear, 0.0F, 1.0F), glm::vec3(1 / 2.2F));
}

struct Surface {
    glm::vec3 Lit;
    glm::vec3 Shade;
};

// One entry per material in document order, since Portrait indexes the result by a primitive's
// material. A material whose extension lacks the shade colour makes the read throw.
std::vector<Surface> Surfaces(const glb::Document& document)
{
    std::vector<Surface> out;
    for (const auto& material : document.Materials) {
        const auto toon = nlohmann::json::parse(material.Extensions)["VRMC_materials_mtoon"]["shadeColorFactor"];
        out.push_back({Srgb(glm::vec3(material.BaseColor)),
                       Srgb(glm::vec3(toon[0].get<float>(), toon[1].get<float>(), toon[2].get<float>()))});
    }
    return out;
}

/// A flat-shaded toon picture with a depth buffer, drawn at twice the size and averaged down.
class Canvas2x {
public:
    // The lowest float loses to whatever is drawn first and also marks a sample as untouched;
    // Shaded tests for exactly that value.
    Canvas2x()
        : _depth(static_cast<std::size_t>(Canvas * Canvas), std::numeric_limits<float>::lowest())
        , _colour(_depth.size(), glm::vec3(0))
    {
    }

    void Draw(const glb::Primitive& primitive, const Surface& surface)
    {
        for (std::size_t i = 0; i + 2 < primitive.Indices.size(); i += 3) {
            std::array<glm::vec3, 3> p{};
            std::array<glm::vec3, 3> n{};
            for (std::size_t k = 0; k < 3; ++k) {
                p[k] = primitive.Positions[primitive.Indices[i + k]];
                n[k] = primitive.Normals[primitive.Indices[i + k]];
            }
            Triangle(p, n, surface);
        }
    }

    Pixmap Finish() const
    {
        Pixmap picture(Side, Side);
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                // Pixel (10, 20) averages samples 20 and 21 across by 40 and 41 up. The colours
                // are already display values here, so nothing is converted after the sum.
                glm::vec3 sum(0);
                for (int dy = 0; dy < Supersample; ++dy)
                    for (int dx = 0; dx < Supersample; ++dx)
                        sum += Shaded(x * Supersample + dx, y * Supersample + dy);
                picture.Set(x, y, sum / float(Supersample * Supersample));
            }
        return picture;
    }

private:
    static glm::vec2 ToCanvas(glm::vec3 p)
    {
        // Framing lands on (512, 512), and a point at y = 1.67 gives unit 1 and so 1024. Row 0 is
        // therefore the lowest strip of the view.
        const glm::vec2 unit = (glm::vec2(p) - Framing) / HalfHeight;
        return (unit * 0.5F + 0.5F) * float(Canvas);
    }

    void Triangle(const std::array<glm::vec3, 3>& p, const std::array<glm::vec3, 3>& n, const Surface& surface)
    {
        const glm::vec2 a = ToCanvas(p[0]), b = ToCanvas(p[1]), c = ToCanvas(p[2]);
        // Twice the signed area. Dividing by it makes all three weights positive inside the
        // triangle for either winding, so triangles facing away are drawn too and the depth test
        // sorts them out. A sliver seen edge-on is skipped before it can divide by almost zero.
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (glm::abs(area) < 1e-9F)
            return;
        // Clamping the box to the canvas keeps the buffer index in range; a triangle wholly
        // outside leaves an empty loop.
        const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(Canvas - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(Canvas - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const glm::vec2 q(float(x) + 0.5F, float(y) + 0.5F);
                const float wa = ((b.x - q.x) * (c.y - q.y) - (b.y - q.y) * (c.x - q.x)) / area;
                const float wb = ((c.x - q.x) * (a.y - q.y) - (c.y - q.y) * (a.x - q.x)) / area;
                const float wc = 1 - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0)
                    continue;
                const float z = wa * p[0].z + wb * p[1].z + wc * p[2].z;
                const std::size_t at = std::size_t(y) * Canvas + std::size_t(x);
                if (z <= _depth[at])
                    continue;
                _depth[at] = z;
                const glm::vec3 normal = glm::normalize(wa * n[0] + wb * n[1] + wc * n[2]);
                // A narrow ramp gives the hard toon edge: a dot product of 0.12 or less is all
                // shade, 0.18 is half and half, 0.24 or more is fully lit.
                const float light = glm::smoothstep(0.12F, 0.24F, glm::dot(normal, Light));
                _colour[at] = glm::mix(surface.Shade, surface.Lit, light);
            }
    }

    glm::vec3 Shaded(int x, int y) const
    {
        const std::size_t at = std::size_t(y) * Canvas + std::size_t(x);
        if (_depth[at] == std::numeric_limits<float>::lowest())
            return Backdrop(x, y);
        // An ink line where the surface steps back sharply: round the figure and between its parts.
        for (const auto& [dx, dy] : {std::pair{2, 0}, std::pair{-2, 0}, std::pair{0, 2}, std::pair{0, -2}}) {
            const int nx = std::clamp(x + dx, 0, Canvas - 1);
            const int ny = std::clamp(y + dy, 0, Canvas - 1);
            // Just the nearer side passes, so the line lies on the part in front, two samples or
            // one finished pixel wide. Beside an untouched sample the step is enormous, which inks
            // the silhouette.
            if (_depth[at] - _depth[std::size_t(ny) * Canvas + std::size_t(nx)] > OutlineDepthStep)
                return OutlineSrgb;
        }
        return _colour[at];
    }

    static glm::vec3 Backdrop(int x, int y)
    {
        const glm::vec2 uv(float(x) / Canvas, float(y) / Canvas);
        const glm::vec3 sky = glm::mix(glm::vec3(0.99F, 0.8F, 0.7F), glm::vec3(1.0F, 0.95F, 0.84F), uv.y);
        const float halo = glm::smoothstep(0.46F, 0.44F, glm::distance(uv, glm::vec2(0.5F, 0.56F)));
        return glm::mix(sky, glm::vec3(0.78F, 0.93F, 0.9F), halo);
    }

    std::vector<float> _depth;
    std::vector<glm::vec3> _colour;
};

} // namespace

glb::Texture Portrait(const glb::Document& document, const Meshes& meshes)
{
    const auto surfaces = Surfaces(document);
    Canvas2x canvas;
    for (const glb::Mesh* mesh : {&meshes.Body, &meshes.Face})
        for (const auto& primitive : mesh->Primitives)
            canvas.Draw(primitive, surfaces[static_cast<std::size_t>(primitive.Material)]);
    return canvas.Finish().Encode("Thumbnail");
}

} // namespace quamel::assets::avatar
