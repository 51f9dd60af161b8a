#pragma once

#include "Avatar/Avatar.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quamel::assets::avatar {

/// The avatar's materials, in the document's order.
enum Colour { Skin, Hair, Hoodie, Trim, Trousers, Shoe, Sole, EyeWhite, Iris, Pupil, Lash, Mouth, Blush, Tie };

/// The head is an ellipsoid; the face's features are laid on its front.
inline constexpr glm::vec3 HeadCentre{0, 1.4F, 0};
inline constexpr glm::vec3 HeadRadii{0.19F, 0.185F, 0.18F};
/// How far forward the front of the head is at (x, y).
float HeadSurfaceZ(float x, float y);

/// Gathers shapes into one skinned mesh, one primitive a material. Each shape's vertices are bound to bones by a
/// weighting; a shape of the face may also say where each vertex goes for every morph target.
class SkinnedParts {
public:
    using Weighting = std::function<Skinning(glm::vec3 position)>;
    /// Where a vertex built at `position` goes: for the target of that index, or at rest for -1.
    using Shaping = std::function<glm::vec3(int target, glm::vec3 position)>;

    SkinnedParts(std::string name, std::vector<std::string> targets);

    void Add(const glb::Mesh& shape, const Weighting& weighting, const Shaping& shaping = {});
    /// Every vertex on one bone.
    Weighting Rigid(const std::string& bone) const;
    /// Vertices along a chain of bones, each on the bone whose stretch it lies in, blended across `blend` metres
    /// either side of every joint.
    Weighting Chain(const std::vector<std::string>& bones, float blend) const;
    glb::Mesh Build() const;

private:
    std::string _name;
    std::vector<std::string> _targets;
    std::map<int, glb::Primitive> _primitives;
};

/// Adds the eyes, brows, mouth and cheeks, shaped for every expression.
void BuildFace(SkinnedParts& face);

} // namespace quamel::assets::avatar
