/*
 * Builds the avatar's body from lathed profiles, spheres, cylinders and boxes, placed directly in
 * the rest pose and bound to the skeleton. Each part is shaped in a `MeshBuilder`, then handed to
 * `SkinnedParts` with either a chain of bones to bend along or a single bone to follow rigidly.
 * Limb positions come from `Skeleton()` through `At`, while the torso and many heights are fixed
 * numbers, so a change to the skeleton's proportions must be matched here by hand. `BuildMeshes`
 * drives it all: materials first, then the body's parts, then the face as a mesh of its own.
 */
#include "Avatar/Avatar.h"
#include "Avatar/SkinnedParts.h"
#include "Worlds/MeshBuilder.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>

namespace quamel::assets::avatar {

namespace {

struct Paint {
    const char* Name;
    glm::vec3 Srgb;
    glm::vec3 ShadeSrgb;
    bool Outline;
    float Roughness;
};

// A warm, clear palette: mint hair, a sunflower hoodie with cream trim, navy trousers and coral soles.
const std::array<Paint, 14> Palette = {{
    {"Skin", {1.0F, 0.85F, 0.74F}, {0.93F, 0.64F, 0.58F}, true, 0.75F},
    {"Hair", {0.28F, 0.78F, 0.72F}, {0.14F, 0.52F, 0.58F}, true, 0.6F},
    {"Hoodie", {1.0F, 0.72F, 0.2F}, {0.9F, 0.45F, 0.2F}, true, 0.85F},
    {"Trim", {0.98F, 0.95F, 0.88F}, {0.78F, 0.74F, 0.78F}, true, 0.85F},
    {"Trousers", {0.2F, 0.25F, 0.45F}, {0.12F, 0.13F, 0.3F}, true, 0.85F},
    {"Shoe", {0.97F, 0.97F, 0.97F}, {0.72F, 0.74F, 0.82F}, true, 0.6F},
    {"Sole", {0.96F, 0.42F, 0.4F}, {0.75F, 0.25F, 0.3F}, true, 0.7F},
    {"EyeWhite", {1.0F, 1.0F, 1.0F}, {0.88F, 0.9F, 0.95F}, false, 0.3F},
    {"Iris", {0.2F, 0.45F, 0.72F}, {0.12F, 0.28F, 0.5F}, false, 0.3F},
    {"Pupil", {0.08F, 0.09F, 0.16F}, {0.05F, 0.05F, 0.1F}, false, 0.3F},
    {"Lash", {0.16F, 0.14F, 0.2F}, {0.1F, 0.08F, 0.12F}, false, 0.6F},
    {"Mouth", {0.55F, 0.18F, 0.25F}, {0.4F, 0.1F, 0.18F}, false, 0.6F},
    {"Blush", {1.0F, 0.62F, 0.62F}, {0.95F, 0.5F, 0.52F}, false, 0.8F},
    {"Tie", {0.96F, 0.42F, 0.4F}, {0.75F, 0.25F, 0.3F}, true, 0.6F},
}};

glm::vec3 Linear(glm::vec3 srgb)
{
    return glm::pow(srgb, glm::vec3(2.2F));
}

void AddMaterials(glb::Document& document)
{
    // Materials are added in palette order. The shade colour goes to `ToonMaterial` unconverted,
    // because that function takes sRGB.
    for (const Paint& paint : Palette)
        document.AddMaterial({.Name = paint.Name,
                              .BaseColor = glm::vec4(Linear(paint.Srgb), 1),
                              .Roughness = paint.Roughness,
                              .Extensions = ToonMaterial(paint.ShadeSrgb, paint.Outline)});
}

/// A turn that takes +y to `direction`, placed at `at`.
glm::mat4 Along(glm::vec3 at, glm::vec3 direction)
{
    // The direction may have any length except zero, which cannot be normalised and would fill the
    // matrix with NaN.
    const glm::quat turn = glm::quat(glm::vec3(0, 1, 0), glm::normalize(direction));
    return glm::translate(glm::mat4(1), at) * glm::mat4_cast(turn);
}

// Builds the whole skeleton anew for each lookup and returns a copy of the position, so nothing
// refers to the temporary list. A misspelt bone name throws in `BoneIndex`.
glm::vec3 At(const char* bone)
{
    return Skeleton()[static_cast<std::size_t>(BoneIndex(bone))].Position;
}

void Torso(SkinnedParts& parts)
{
    MeshBuilder shape("torso");
    // Radius and height up the body: hips, waist, chest, shoulders; squashed front to back below.
    const std::array<glm::vec2, 8> hoodie = {{{0.0F, 0.74F},
                                              {0.13F, 0.76F},
                                              {0.145F, 0.86F},
                                              {0.13F, 0.98F},
                                              {0.15F, 1.1F},
                                              {0.14F, 1.18F},
                                              {0.08F, 1.235F},
                                              {0.0F, 1.24F}}};
    // The profile begins and ends at radius 0, which closes the shape. The scale makes the rings
    // oval: a radius of 0.15 reaches only 0.117 to the front. It stays in force for the hem below,
    // until the next `At`.
    shape.Use(Hoodie).At(glm::scale(glm::mat4(1), glm::vec3(1, 1, 0.78F))).Lathe(glm::vec3(0), hoodie, 24);
    // The hem and the hood's roll round the neck.
    const std::array<glm::vec2, 4> hem = {{{0.135F, 0.73F}, {0.15F, 0.745F}, {0.15F, 0.79F}, {0.135F, 0.8F}}};
    shape.Use(Trim).Lathe(glm::vec3(0), hem, 24);
    shape.At(glm::scale(glm::translate(glm::mat4(1), glm::vec3(0, 1.215F, -0.012F)), glm::vec3(1, 0.45F, 0.9F)))
        .Sphere(glm::vec3(0), glm::vec3(0.1F), 20);
    // A round badge on the chest and the hood's two strings.
    shape.At(glm::mat4(1)).Use(Tie).Sphere({-0.06F, 1.1F, 0.115F}, {0.035F, 0.035F, 0.012F}, 16);
    // The strings lean forward by 0.12 for each unit down, as the chest does: its front lies at
    // about 0.109 at height 1.18 and 0.117 at 1.1.
    shape.Use(Trim);
    for (float x : {0.03F, -0.03F})
        shape.At(Along({x, 1.16F, 0.11F}, {0, -1, 0.12F})).Cylinder(glm::vec3(0), 0.006F, 0.09F, 6);
    parts.Add(shape.Build(), parts.Chain({"hips", "spine", "chest", "neck"}, 0.05F));

    MeshBuilder neck("neck");
    neck.Use(Skin).Cylinder({0, 1.19F, 0}, 0.045F, 0.13F, 14);
    parts.Add(neck.Build(), parts.Chain({"neck", "head"}, 0.03F));
}

// `mirror` is +1 for the left arm and -1 for the right, since the left side lies at +x. The arm
// must lie along x, as in the T-pose, because its length is measured on that axis alone.
void Arm(SkinnedParts& parts, const std::string& side, float mirror)
{
    const glm::vec3 shoulder = At((side + "UpperArm").c_str());
    const glm::vec3 wrist = At((side + "Hand").c_str());
    // The sleeve starts 0.03 inside the shoulder, and `length` adds the same 0.03, so its far end
    // lands on the wrist. With a shoulder at 0.15 and a wrist at 0.6 it would start at 0.12 and
    // run 0.48.
    const glm::mat4 sideways = Along(shoulder - glm::vec3(mirror * 0.03F, 0, 0), {mirror, 0, 0});
    const float length = glm::abs(wrist.x - shoulder.x) + 0.03F;
    MeshBuilder sleeve("sleeve");
    // A puffed shoulder, a sleeve narrowing to the elbow, a cuff.
    const std::array<glm::vec2, 6> profile = {{{0.0F, 0.0F},
                                               {0.06F, 0.02F},
                                               {0.058F, 0.12F},
                                               {0.05F, length - 0.06F},
                                               {0.048F, length - 0.04F},
                                               {0.0F, length - 0.04F}}};
    sleeve.Use(Hoodie).At(sideways).Lathe(glm::vec3(0), profile, 14);
    // The cuff starts 0.01 before the sleeve's end and is slightly wider, so no gap shows between
    // them. Both profiles count back from `length`, which must exceed 0.18 to keep the sleeve's
    // heights rising.
    const std::array<glm::vec2, 4> cuff = {
        {{0.04F, length - 0.05F}, {0.05F, length - 0.05F}, {0.05F, length}, {0.04F, length}}};
    sleeve.Use(Trim).Lathe(glm::vec3(0), cuff, 14);
    parts.Add(sleeve.Build(),
              parts.Chain({side + "Shoulder", side + "UpperArm", side + "LowerArm", side + "Hand"}, 0.05F));

    MeshBuilder palm("palm");
    // The palm's centre lies 0.045 beyond the wrist with a half-length of 0.056, so it reaches
    // 0.011 back into the cuff.
    palm.Use(Skin).At(glm::translate(glm::mat4(1), wrist)).Sphere({mirror * 0.045F, 0, 0}, {0.056F, 0.026F, 0.05F}, 14);
    parts.Add(palm.Build(), parts.Rigid(side + "Hand"));
}

// Needs no mirror sign, as both the place and the direction of every segment come from the bones
// of the given side.
void Fingers(SkinnedParts& parts, const std::string& side)
{
    for (const char* finger : {"Index", "Middle", "Ring", "Little", "Thumb"}) {
        const bool thumb = std::string(finger) == "Thumb";
        // VRM 1.0 gives the thumb a metacarpal and no intermediate bone, so its three names differ
        // from those of the other fingers.
        const std::array<std::string, 3> names =
            thumb ? std::array<std::string, 3>{side + "ThumbMetacarpal", side + "ThumbProximal", side + "ThumbDistal"}
                  : std::array<std::string, 3>{side + finger + "Proximal", side + finger + "Intermediate",
                                               side + finger + "Distal"};
        const float radius = thumb ? 0.0125F : std::string(finger) == "Little" ? 0.0092F : 0.0105F;
        for (std::size_t b = 0; b < 3; ++b) {
            // The last bone has no successor, so its end is projected along the previous bone at
            // 0.8 of that bone's length: after one of 0.025 it is 0.02 long.
            const glm::vec3 from = At(names[b].c_str());
            // The last bone ends where the one before it would have put the next.
            const glm::vec3 to = b < 2 ? At(names[b + 1].c_str()) : from + (from - At(names[1].c_str())) * 0.8F;
            MeshBuilder segment("finger");
            // The half-length is 0.62 of the bone, not 0.5, so each segment overshoots both joints
            // by 12 %. Each follows one bone rigidly, and the overlap keeps the finger closed when
            // it bends.
            segment.Use(Skin)
                .At(Along(from, to - from))
                .Sphere({0, glm::length(to - from) * 0.5F, 0}, {radius, glm::length(to - from) * 0.62F, radius}, 8);
            parts.Add(segment.Build(), parts.Rigid(names[b]));
        }
    }
}

void Leg(SkinnedParts& parts, const std::string& side)
{
    const glm::vec3 hip = At((side + "UpperLeg").c_str());
    MeshBuilder leg("leg");
    // Heights are measured from the floor, and only the hip's x is used, so the leg has to hang
    // straight down. The top at 0.84 ends above the hem's lower edge at 0.73, which hides the
    // join.
    const std::array<glm::vec2, 6> trousers = {
        {{0.0F, 0.1F}, {0.066F, 0.1F}, {0.068F, 0.3F}, {0.078F, 0.55F}, {0.092F, 0.8F}, {0.0F, 0.84F}}};
    leg.Use(Trousers).At(glm::translate(glm::mat4(1), {hip.x, 0, 0})).Lathe(glm::vec3(0), trousers, 16);
    parts.Add(leg.Build(), parts.Chain({"hips", side + "UpperLeg", side + "LowerLeg", side + "Foot"}, 0.06F));

    MeshBuilder shoe("shoe");
    const glm::vec3 ankle = At((side + "Foot").c_str());
    shoe.Use(Shoe).Sphere({ankle.x, 0.062F, 0.04F}, {0.07F, 0.058F, 0.125F}, 16);
    shoe.Use(Sole).BevelBox({ankle.x, 0.013F, 0.04F}, {0.13F, 0.026F, 0.23F}, 0.008F);
    // This collar spans heights 0.083 to 0.127 and so covers the trousers' open-looking end at
    // 0.1, where they meet the shoe.
    shoe.Use(Trim).Sphere({ankle.x, 0.105F, 0.0F}, {0.068F, 0.022F, 0.068F}, 14);
    parts.Add(shoe.Build(), parts.Chain({side + "Foot", side + "Toes"}, 0.03F));
}

void HeadAndHair(SkinnedParts& parts)
{
    const glm::vec3 centre = HeadCentre;
    MeshBuilder head("head");
    head.Use(Skin).Sphere(centre, HeadRadii, 28);
    for (float s : {1.0F, -1.0F})
        head.Sphere(centre + glm::vec3(s * 0.185F, -0.01F, 0.0F), {0.025F, 0.04F, 0.03F}, 10);
    head.Sphere({0, 1.365F, centre.z + HeadRadii.z - 0.002F}, {0.012F, 0.01F, 0.01F}, 10);

    // The shell of hair moves back by 0.028 with no extra depth, so its front ends 0.028 behind
    // the face and its back stands out by as much. Its top rises 0.037 above the head.
    head.Use(Hair);
    // The back and crown, a little larger than the head and set back so that the face stays clear.
    head.Sphere(centre + glm::vec3(0, 0.025F, -0.028F), HeadRadii + glm::vec3(0.014F, 0.012F, 0.0F), 28);
    // The fringe: soft tufts across the forehead, tilted outwards.
    constexpr std::array<float, 5> Tufts = {-0.12F, -0.06F, 0.0F, 0.06F, 0.12F};
    for (float x : Tufts) {
        // The outer tufts sit lower, at 1.473 against 1.515 in the middle. Each centre is sunk
        // 0.012 below the head's surface, so the tuft grows out of the forehead instead of
        // floating before it.
        const float y = 1.515F - glm::abs(x) * 0.35F;
        const float z = HeadSurfaceZ(x, y) - 0.012F;
        const glm::mat4 tilt = glm::rotate(glm::translate(glm::mat4(1), {x, y, z}), -x * 3.0F, glm::vec3(0, 0, 1));
        head.At(glm::rotate(tilt, 0.35F, glm::vec3(1, 0, 0))).Sphere(glm::vec3(0), {0.05F, 0.07F, 0.035F}, 12);
    }
    // Side locks in front of the ears.
    for (float s : {1.0F, -1.0F})
        head.At(glm::rotate(glm::translate(glm::mat4(1), {s * 0.17F, 1.37F, 0.05F}), s * 0.12F, glm::vec3(0, 0, 1)))
            .Sphere(glm::vec3(0), {0.035F, 0.11F, 0.05F}, 12);
    // The transform is reset first, because the joint's position is already in model space and the
    // last side lock's tilt would otherwise still apply.
    head.At(glm::mat4(1)).Use(Tie).Sphere(At("ponytail1"), {0.04F, 0.035F, 0.03F}, 12);
    parts.Add(head.Build(), parts.Rigid("head"));

    // The ponytail: plump lobes between the chain's joints, thinning to the tip, each bending with its joint.
    const auto chain = PonytailChain();
    // Makes one lobe for each pair of neighbouring joints, so a chain of fewer than two makes
    // none.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const glm::vec3 from = At(chain[i].c_str());
        const glm::vec3 to = At(chain[i + 1].c_str());
        // Radii fall from 0.062 by 0.011 a lobe and would turn negative at the seventh, so a
        // longer chain needs a gentler step.
        const float radius = 0.062F - 0.011F * static_cast<float>(i);
        MeshBuilder lobe("ponytail");
        lobe.Use(Hair)
            .At(Along(from, to - from))
            .Sphere({0, glm::length(to - from) * 0.5F, 0}, {radius, glm::length(to - from) * 0.68F, radius * 0.9F}, 14);
        parts.Add(lobe.Build(), parts.Chain({chain[i], chain[i + 1]}, 0.03F));
    }
}

} // namespace

Meshes BuildMeshes(glb::Document& document)
{
    // The materials go into the document before the parts that select them are built.
    AddMaterials(document);
    // The body gets no expression names and so no morph targets; the face below gets the full
    // list, in the order the expressions are declared.
    SkinnedParts body("Body", {});
    Torso(body);
    for (const auto& [side, mirror] : {std::pair{std::string("left"), 1.0F}, std::pair{std::string("right"), -1.0F}}) {
        Arm(body, side, mirror);
        Fingers(body, side);
        Leg(body, side);
    }
    HeadAndHair(body);
    SkinnedParts face("Face", ExpressionNames());
    BuildFace(face);
    return {body.Build(), face.Build()};
}

} // namespace quamel::assets::avatar
