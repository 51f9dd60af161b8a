/*
 * Writes the JSON that makes a plain glTF file a VRM 1.0 avatar. VrmExtensions joins the
 * description of the avatar, its humanoid bones, gaze and expressions with the spring physics of
 * the ponytail, while ToonMaterial gives the extension text for a single material. Bones are found
 * by name through BoneIndex and turned into document nodes through boneNodes, which therefore has
 * to run parallel to Skeleton().
 */
#include "Avatar/Avatar.h"

#include <nlohmann/json.hpp>

#include <set>

namespace quamel::assets::avatar {

namespace {

using nlohmann::json;

// Uses a plain 2.2 power, the inverse of the one in the portrait, so a shade colour comes back
// there unchanged. 0.5 becomes about 0.218.
json Linear(glm::vec3 srgb)
{
    const glm::vec3 linear = glm::pow(srgb, glm::vec3(2.2F));
    return json::array({linear.r, linear.g, linear.b});
}

/// Which parts of the face an expression leaves to the others: a mood keeps the eyes it made from blinking over
/// them, and softens speech rather than stopping it, except for surprise, whose open mouth is the point.
struct Overrides {
    const char* Name;
    const char* Blink;
    const char* LookAt;
    const char* Mouth;
};

// Rows are matched by name against ExpressionNames; an expression without a row, such as the mouth
// shapes, keeps "none" throughout. "block" switches the other group off while the expression is
// active, "blend" fades it by the weight: sad at 0.7 leaves 0.3 of a blink.
const Overrides ExpressionOverrides[] = {
    {"blink", "none", "block", "none"},      {"blinkLeft", "none", "block", "none"},
    {"blinkRight", "none", "block", "none"}, {"happy", "block", "none", "blend"},
    {"angry", "blend", "none", "blend"},     {"sad", "blend", "none", "blend"},
    {"relaxed", "block", "none", "blend"},   {"surprised", "block", "none", "block"},
};

json Expressions(int faceNode)
{
    json presets = json::object();
    const auto& names = ExpressionNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The position in ExpressionNames is used as the morph target index, so the face mesh has
        // to carry its targets in that same order.
        json expression = {{"morphTargetBinds", json::array({{{"node", faceNode}, {"index", i}, {"weight", 1.0}}})},
                           {"isBinary", false},
                           {"overrideBlink", "none"},
                           {"overrideLookAt", "none"},
                           {"overrideMouth", "none"}};
        for (const Overrides& rule : ExpressionOverrides)
            if (names[i] == rule.Name)
                expression.update(
                    {{"overrideBlink", rule.Blink}, {"overrideLookAt", rule.LookAt}, {"overrideMouth", rule.Mouth}});
        presets[names[i]] = std::move(expression);
    }
    return {{"preset", presets}, {"custom", json::object()}};
}

json Humanoid(const std::vector<int>& boneNodes)
{
    // The ponytail is not part of the humanoid rig, so its bones are kept out of the map; Springs
    // moves them instead.
    const std::set<std::string> chain = [] {
        const auto names = PonytailChain();
        return std::set<std::string>(names.begin(), names.end());
    }();
    json bones = json::object();
    const auto skeleton = Skeleton();
    for (std::size_t i = 0; i < skeleton.size(); ++i)
        if (!chain.contains(skeleton[i].Name))
            bones[skeleton[i].Name] = {{"node", boneNodes[i]}};
    return {{"humanBones", bones}};
}

// Scales the gaze down to what the eye bone turns: with 10 degrees, looking 45 degrees aside turns
// the eye by 5.
json RangeMap(float degrees)
{
    return {{"inputMaxValue", 90.0}, {"outputScale", degrees}};
}

json Vrm(int bodyNode, int faceNode, int thumbnailImage, const std::vector<int>& boneNodes)
{
    const glm::vec3 head = Skeleton()[static_cast<std::size_t>(BoneIndex("head"))].Position;
    const glm::vec3 eye = Skeleton()[static_cast<std::size_t>(BoneIndex("leftEye"))].Position;
    json meta = {{"name", "ReziZizor"},
                 {"version", "1.0"},
                 {"authors", json::array({"QUAMEL"})},
                 {"copyrightInformation", "Made for QUAMEL; free to wear, change and share."},
                 {"licenseUrl", "https://vrm.dev/licenses/1.0/"},
                 {"thumbnailImage", thumbnailImage},
                 {"avatarPermission", "everyone"},
                 {"allowExcessivelyViolentUsage", false},
                 {"allowExcessivelySexualUsage", false},
                 {"commercialUsage", "corporation"},
                 {"allowPoliticalOrReligiousUsage", false},
                 {"allowAntisocialOrHateUsage", false},
                 {"creditNotation", "unnecessary"},
                 {"allowRedistribution", true},
                 {"modification", "allowModificationRedistribution"}};
    // The wearer's own view leaves the face out, while the viewer decides which parts of the body
    // to hide.
    json firstPerson = {{"meshAnnotations", json::array({{{"node", bodyNode}, {"type", "auto"}},
                                                         {{"node", faceNode}, {"type", "thirdPersonOnly"}}})}};
    // The gaze starts between the eyes, so x is 0 although the left eye bone is measured. It comes
    // to 1.4 - 1.27 = 0.13 up and 0.1 + 0.06 = 0.16 forward of the head bone.
    json lookAt = {{"offsetFromHeadBone", json::array({0.0, eye.y - head.y, eye.z - head.z + 0.06})},
                   {"type", "bone"},
                   {"rangeMapHorizontalInner", RangeMap(10)},
                   {"rangeMapHorizontalOuter", RangeMap(12)},
                   {"rangeMapVerticalDown", RangeMap(8)},
                   {"rangeMapVerticalUp", RangeMap(8)}};
    return {{"specVersion", "1.0"},       {"meta", meta},     {"humanoid", Humanoid(boneNodes)},
            {"firstPerson", firstPerson}, {"lookAt", lookAt}, {"expressions", Expressions(faceNode)}};
}

json Springs(const std::vector<int>& boneNodes)
{
    auto node = [&](const std::string& bone) { return boneNodes[static_cast<std::size_t>(BoneIndex(bone))]; };
    const glm::vec3 head = Skeleton()[static_cast<std::size_t>(BoneIndex("head"))].Position;
    // Offsets are relative to the bone. The sphere sits 0.13 above the head bone, at the middle of
    // the head's ellipsoid; the capsule runs from 1.03 to 1.21 in height, up to the neck bone. The
    // collider group below names these two by their place in this array.
    json colliders =
        json::array({{{"node", node("head")},
                      {"shape", {{"sphere", {{"offset", json::array({0.0, 1.4 - head.y, -0.01})}, {"radius", 0.2}}}}}},
                     {{"node", node("chest")},
                      {"shape",
                       {{"capsule",
                         {{"offset", json::array({0.0, -0.04, -0.01})},
                          {"radius", 0.13},
                          {"tail", json::array({0.0, 0.14, -0.01})}}}}}}});
    // Joints have to go from the head outwards, as each one swings the next. The hit radius
    // shrinks along the way from 0.05 at the first to 0.018 at the fifth.
    json joints = json::array();
    const auto chain = PonytailChain();
    for (std::size_t i = 0; i < chain.size(); ++i)
        joints.push_back({{"node", node(chain[i])},
                          {"hitRadius", 0.05 - 0.008 * static_cast<double>(i)},
                          {"stiffness", 0.9},
                          {"gravityPower", 0.35},
                          {"gravityDir", json::array({0.0, -1.0, 0.0})},
                          {"dragForce", 0.35}});
    return {
        {"specVersion", "1.0"},
        {"colliders", colliders},
        {"colliderGroups", json::array({{{"name", "HeadAndChest"}, {"colliders", json::array({0, 1})}}})},
        {"springs", json::array({{{"name", "Ponytail"}, {"joints", joints}, {"colliderGroups", json::array({0})}}})}};
}

} // namespace

// Returns both extensions as one JSON object in text form, keyed by extension name.
std::string VrmExtensions(int bodyNode, int faceNode, int thumbnailImage, const std::vector<int>& boneNodes)
{
    return json{{"VRMC_vrm", Vrm(bodyNode, faceNode, thumbnailImage, boneNodes)},
                {"VRMC_springBone", Springs(boneNodes)}}
        .dump();
}

// The shade colour comes in as sRGB and is stored linear. Surfaces reads it back from this text,
// so its key and the extension's name have to agree with the lookup there.
std::string ToonMaterial(glm::vec3 shadeSrgb, bool outline)
{
    // The shift and the toony factor together put the change from shade to light between dot
    // products of about -0.03 and 0.13. The outline, where there is one, is 2.5 mm wide, and its
    // colour is darkened before conversion, which leaves about a tenth of the shade's linear
    // value.
    json toon = {{"specVersion", "1.0"},
                 {"transparentWithZWrite", false},
                 {"renderQueueOffsetNumber", 0},
                 {"shadeColorFactor", Linear(shadeSrgb)},
                 {"shadingShiftFactor", -0.05},
                 {"shadingToonyFactor", 0.92},
                 {"giEqualizationFactor", 0.9},
                 {"rimLightingMixFactor", 1.0},
                 {"parametricRimColorFactor", json::array({0.08, 0.08, 0.1})},
                 {"parametricRimFresnelPowerFactor", 4.0},
                 {"parametricRimLiftFactor", 0.1},
                 {"outlineWidthMode", outline ? "worldCoordinates" : "none"},
                 {"outlineWidthFactor", outline ? 0.0025 : 0.0},
                 {"outlineColorFactor", Linear(shadeSrgb * 0.35F)},
                 {"outlineLightingMixFactor", 1.0}};
    return json{{"VRMC_materials_mtoon", toon}}.dump();
}

} // namespace quamel::assets::avatar
