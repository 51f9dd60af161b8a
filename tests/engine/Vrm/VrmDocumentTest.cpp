/*
 * Reads the VRM description out of small GLB files held in memory and checks the result, without
 * importing any objects. One test reads the sound avatar from SmallVrm1 and compares the parts of
 * its description. The hostile suite takes a fresh copy of the same JSON for each case, spoils one
 * thing in it, packs it and reads it again. A fault then either stops the reading with an error or
 * costs the avatar just the broken part, usually with a warning. The expected numbers depend on
 * the small avatar's layout of nodes, bones and springs, so a change there has to be followed
 * here.
 */
#include "SmallVrm1.h"

#include "Gltf/DocumentReader.h"
#include "Vrm/VrmDocument.h"
#include "support/EngineFixture.h"

#include <gmock/gmock.h>

#include <functional>

using namespace engine;
using testing::HasSubstr;
using vrm_test::json;

namespace {

class VrmDocumentRead : public testing_support::EngineFixture {
protected:
    // Goes through the glTF reader first, so a file can be refused there before the VRM part is
    // looked at. The glTF document is gone when this returns, and the tests use the description
    // without it.
    vrm::VrmDocument Read(const Bytes& glb)
    {
        const gltf::Document document = gltf::ReadDocument(glb);
        return vrm::ReadVrmDocument(document);
    }
};

TEST_F(VrmDocumentRead, ReadsEveryPartOfTheDescription)
{
    const vrm::VrmDocument vrm = Read(vrm_test::GlbOf(vrm_test::SmallVrm1()));

    EXPECT_EQ(vrm.SpecVersion, "1.0");
    EXPECT_EQ(vrm.Meta.Name, "Small");
    EXPECT_THAT(vrm.Meta.Authors, testing::ElementsAre("Someone", "Someone Else"));
    EXPECT_EQ(vrm.Meta.ThumbnailImage, 0);
    EXPECT_EQ(vrm.Meta.AvatarPermission, "everyone");
    EXPECT_EQ(vrm.Meta.CommercialUsage, "corporation");
    EXPECT_EQ(vrm.Meta.CreditNotation, "required");
    EXPECT_TRUE(vrm.Meta.AllowRedistribution);
    EXPECT_EQ(vrm.Meta.Modification, "allowModification");

    // HumanBones is indexed by the bone and holds a node index; -1 stands for a bone that the file
    // does not give, as with the chest below.
    EXPECT_EQ(vrm.HumanBones[static_cast<std::size_t>(vrm::HumanBone::Hips)], 1);
    EXPECT_EQ(vrm.HumanBones[static_cast<std::size_t>(vrm::HumanBone::RightHand)], 15);
    EXPECT_EQ(vrm.HumanBones[static_cast<std::size_t>(vrm::HumanBone::Chest)], -1);

    // Presets in preset order, whatever the file's; custom ones as the file lists them.
    std::vector<std::string> names;
    for (const vrm::Expression& expression : vrm.Expressions)
        names.push_back(expression.Name);
    // "zeta" before "alpha" is deliberate: it would fail if the custom expressions were sorted by
    // name.
    EXPECT_THAT(names, testing::ElementsAre("happy", "blink", "zeta", "alpha"));
    const vrm::Expression& happy = vrm.Expressions[0];
    EXPECT_EQ(happy.Preset, vrm::ExpressionPreset::Happy);
    EXPECT_EQ(happy.OverrideBlink, vrm::ExpressionOverride::Block);
    // An ASSERT, because the next check indexes the list and must not run on an empty one.
    ASSERT_EQ(happy.MaterialColorBinds.size(), 1U);
    EXPECT_EQ(happy.MaterialColorBinds[0].TargetValue, glm::vec4(1, 0.5F, 0.5F, 1));
    EXPECT_TRUE(vrm.Expressions[1].IsBinary);
    EXPECT_EQ(vrm.Expressions[1].MorphTargetBinds[0].Index, 1);
    EXPECT_EQ(vrm.Expressions[2].Preset, vrm::ExpressionPreset::Custom);
    EXPECT_EQ(vrm.Expressions[2].TextureTransformBinds[0].Scale, glm::vec2(2, 1));

    ASSERT_EQ(vrm.FirstPerson.size(), 1U);
    EXPECT_EQ(vrm.FirstPerson[0].Type, vrm::FirstPersonType::ThirdPersonOnly);

    // Vectors come in the engine's axes: x turned over, as the avatar is imported.
    ASSERT_TRUE(vrm.LookAt);
    EXPECT_EQ(vrm.LookAt->OffsetFromHeadBone, glm::vec3(-0.01F, 0.06F, 0.1F));
    EXPECT_EQ(vrm.LookAt->RangeMapHorizontalInner.OutputScale, 8);
    ASSERT_EQ(vrm.SpringColliders.size(), 2U);
    EXPECT_EQ(vrm.SpringColliders[0].Offset, glm::vec3(-0.5F, 0, 0.25F));
    EXPECT_EQ(vrm.SpringColliders[1].Type, vrm::SpringCollider::Shape::Capsule);
    EXPECT_EQ(vrm.SpringColliders[1].Tail, glm::vec3(-0.1F, 0.3F, 0));
    ASSERT_EQ(vrm.Springs.size(), 1U);
    EXPECT_EQ(vrm.Springs[0].Joints.size(), 3U);
    EXPECT_EQ(vrm.Springs[0].Joints[0].GravityDir, glm::vec3(-1, 0, 0));
    EXPECT_EQ(vrm.Springs[0].Joints[1].Stiffness, 1);
    EXPECT_THAT(vrm.Springs[0].ColliderGroups, testing::ElementsAre(1));
}

// The two functions are not inverses for Custom: it has the name "custom", but that name does not
// read back as a preset. A custom expression that happens to be called so is thus not mistaken for
// one.
TEST(ExpressionPresetNames, GoBothWaysAndIgnoreCaseOnTheWayIn)
{
    EXPECT_EQ(vrm::ExpressionPresetName(vrm::ExpressionPreset::BlinkLeft), "blinkLeft");
    EXPECT_EQ(vrm::ExpressionPresetName(vrm::ExpressionPreset::Custom), "custom");
    EXPECT_EQ(vrm::ExpressionPresetFromName("BLINKLEFT"), vrm::ExpressionPreset::BlinkLeft);
    EXPECT_EQ(vrm::ExpressionPresetFromName("neutral"), vrm::ExpressionPreset::Neutral);
    EXPECT_EQ(vrm::ExpressionPresetFromName("custom"), std::nullopt);
    EXPECT_EQ(vrm::ExpressionPresetFromName("smile"), std::nullopt);
}

/// A fault made in the small avatar, and what reading it must say: the error, or, where the avatar still works
/// without the part, a warning and what is left of it.
struct HostileCase {
    // Also becomes the test's name with other characters turned into underscores, so two names
    // must differ in more than their punctuation.
    const char* Name;
    // Changes the JSON tree in place before it is packed.
    std::function<void(json&)> Spoil;
    // Part of the expected message, or null when the reading must succeed. Null and "" differ
    // here: an empty text would still demand an error, with any message.
    const char* Error;
    // Looked for in the log when Error is null; empty means that no warning is asked for.
    const char* Warning = "";
    /// For faults the JSON library cannot write: text of the dumped JSON and what replaces it.
    const char* Replace = "";
    const char* With = "";
    // Compared when Error is null. The small avatar has one spring, so 0 says that the fault costs
    // it that spring.
    std::size_t SpringsLeft = 1;
};

// This and the three helpers below return references into the tree they are given, so assigning
// through them spoils that tree. A key that is not there is added by operator[] instead of being
// reported, so a misspelt one would leave the avatar sound and the case failing.
json& Vrm(json& gltf)
{
    return gltf["extensions"]["VRMC_vrm"];
}
json& Bones(json& gltf)
{
    return Vrm(gltf)["humanoid"]["humanBones"];
}
json& Springs(json& gltf)
{
    return gltf["extensions"]["VRMC_springBone"];
}
json& Happy(json& gltf)
{
    return Vrm(gltf)["expressions"]["preset"]["happy"];
}

// Indexes are tried right at the limit where that matters: with 20 nodes the last is 19, so 20 is
// the first refused, as is material 1 of 1 and morph target 2 of 2. The weight 12345.5 is a marker
// that is easy to find in the dumped text: 1e300 put in its place fits a double but no float,
// while 1e999 already overflows the parser. Faults in the humanoid, expressions or meta mostly
// refuse the file; those in the springs and colliders leave the part out.
const HostileCase HostileCases[] = {
    {"no VRMC_vrm", [](json& g) { g["extensions"].erase("VRMC_vrm"); }, "no VRMC_vrm extension"},
    {"no extensions at all", [](json& g) { g.erase("extensions"); }, "no VRMC_vrm extension"},
    {"another major version", [](json& g) { Vrm(g)["specVersion"] = "2.0"; }, "version \"2.0\" is not supported"},
    {"a required bone missing", [](json& g) { Bones(g).erase("leftHand"); }, "has no leftHand bone"},
    {"two bones on one node", [](json& g) { Bones(g)["jaw"] = {{"node", 3}}; }, "the same node 3"},
    {"a bone past the nodes", [](json& g) { Bones(g)["hips"] = {{"node", 99}}; }, "names node 99, of 20"},
    {"a negative bone node", [](json& g) { Bones(g)["spine"] = {{"node", -2}}; }, "names node -2"},
    {"a bone outside its parent bone", [](json& g) { Bones(g)["leftLowerArm"] = {{"node", vrm_test::LooseNode}}; },
     "puts leftLowerArm on node 19, which is not below"},
    {"an unknown bone", [](json& g) { Bones(g)["tail"] = {{"node", vrm_test::LooseNode}}; }, nullptr,
     "bone \"tail\" that the format does not have"},
    {"a morph bind past the targets", [](json& g) { Happy(g)["morphTargetBinds"][0]["index"] = 2; },
     "names morph target 2, of 2"},
    {"a morph bind on a node without a mesh", [](json& g) { Happy(g)["morphTargetBinds"][0]["node"] = 2; },
     "names node 2, which has no mesh"},
    {"a material bind past the materials", [](json& g) { Happy(g)["materialColorBinds"][0]["material"] = 5; },
     "names material 5, of 1"},
    {"a material bind of no known colour", [](json& g) { Happy(g)["materialColorBinds"][0]["type"] = "glow"; },
     "\"glow\" is not a material colour"},
    {"a texture bind past the materials",
     [](json& g) { Vrm(g)["expressions"]["custom"]["zeta"]["textureTransformBinds"][0]["material"] = 1; },
     "names material 1, of 1"},
    {"a thumbnail past the images", [](json& g) { Vrm(g)["meta"]["thumbnailImage"] = 3; }, "names image 3, of 1"},
    {"an annotation past the nodes", [](json& g) { Vrm(g)["firstPerson"]["meshAnnotations"][0]["node"] = 20; },
     "names node 20, of 20"},
    {"a name that is a number", [](json& g) { Vrm(g)["meta"]["name"] = 5; }, "\"name\" is not a string"},
    {"bones that are a list", [](json& g) { Vrm(g)["humanoid"]["humanBones"] = json::array(); },
     "\"humanBones\" is not an object"},
    {"a bone node that is text", [](json& g) { Bones(g)["head"] = {{"node", "3"}}; }, "\"node\" is not an integer"},
    {"a flag that is text", [](json& g) { Happy(g)["isBinary"] = "yes"; }, "\"isBinary\" is not true or false"},
    {"an expression that is a number", [](json& g) { Happy(g) = 1; }, "the expression happy: is not an object"},
    {"a colour of three numbers", [](json& g) { Happy(g)["materialColorBinds"][0]["targetValue"] = {1, 1, 1}; },
     "does not hold 4 numbers"},
    {"a weight beyond any float", [](json& g) { Happy(g)["morphTargetBinds"][0]["weight"] = 12345.5; },
     "\"weight\" is not a finite number", "", "12345.5", "1e300"},
    {"a weight beyond any double", [](json& g) { Happy(g)["morphTargetBinds"][0]["weight"] = 12345.5; },
     "number overflow", "", "12345.5", "1e999"},
    {"a look-at offset beyond any float", [](json& g) { Vrm(g)["lookAt"]["offsetFromHeadBone"] = {0, 12345.5, 0}; },
     "is not a finite number", "", "12345.5", "-1e39"},
    {"too many morph binds",
     [](json& g) {
         // The list starts with one bind, so 4096 copies make 4097, one more than is allowed. Each
         // copy is built with parentheses, since braces could wrap it in an array.
         json& binds = Happy(g)["morphTargetBinds"];
         for (int i = 0; i < 4096; ++i)
             binds.push_back(json(binds[0]));
     },
     "holds 4097 entries, more than 4096"},
    {"an unknown override", [](json& g) { Happy(g)["overrideMouth"] = "mute"; }, nullptr,
     "\"mute\" is not a known overrideMouth"},
    {"a look-at range that takes no angle",
     [](json& g) { Vrm(g)["lookAt"]["rangeMapVerticalUp"]["inputMaxValue"] = 0; }, nullptr},
    {"a spring joint not below the one before",
     [](json& g) { std::swap(Springs(g)["springs"][0]["joints"][0], Springs(g)["springs"][0]["joints"][2]); }, nullptr,
     "joint 1 (node 17) is not below joint 0 (node 18); it is left out", "", "", 0},
    {"a spring joint past the nodes", [](json& g) { Springs(g)["springs"][0]["joints"][1]["node"] = 40; }, nullptr,
     "names node 40, of 20; it is left out", "", "", 0},
    {"a spring without joints", [](json& g) { Springs(g)["springs"][0]["joints"] = json::array(); }, nullptr,
     "has no joints; it is left out", "", "", 0},
    {"a spring whose stiffness is text", [](json& g) { Springs(g)["springs"][0]["joints"][0]["stiffness"] = "x"; },
     nullptr, "\"stiffness\" is not a number; it is left out", "", "", 0},
    {"a collider without a shape", [](json& g) { Springs(g)["colliders"][0].erase("shape"); }, nullptr,
     "collider 0: has no shape; it is left out"},
    {"a group naming a missing collider", [](json& g) { Springs(g)["colliderGroups"][0]["colliders"] = {7}; }, nullptr,
     "names collider 7, which is missing or left out"},
    {"springs that are not a list", [](json& g) { Springs(g)["springs"] = 3; }, nullptr,
     "\"springs\" is not an array; the avatar goes without spring bones", "", "", 0},
};

class VrmDocumentHostile : public VrmDocumentRead, public testing::WithParamInterface<HostileCase> {};

// Error decides the path: with one the test ends in the catch block, without one the avatar must
// be read and keep its sound parts.
TEST_P(VrmDocumentHostile, IsRefusedOrReadWithoutThePart)
{
    const HostileCase& fault = GetParam();
    json gltf = vrm_test::SmallVrm1();
    fault.Spoil(gltf);
    // The replacement is made in the dumped text, after the tree has been spoilt, because the tree
    // cannot hold numbers such as 1e999.
    const Bytes glb = vrm_test::GlbOf(gltf, fault.Replace, fault.With);
    if (fault.Error) {
        // Caught by hand rather than with EXPECT_THROW, because two exception types are allowed
        // and the message is checked as well.
        try {
            Read(glb);
            FAIL() << "read without complaint";
        } catch (const std::runtime_error& error) {
            // The glTF reader, which parses the whole file first, refuses what no JSON reader takes.
            EXPECT_TRUE(dynamic_cast<const vrm::VrmError*>(&error) || dynamic_cast<const gltf::ImportError*>(&error));
            EXPECT_THAT(error.what(), HasSubstr(fault.Error));
        }
        return;
    }
    const vrm::VrmDocument vrm = Read(glb);
    Step();
    // The look-at range that takes no angle has no warning to look for; there it is enough that
    // the file is read.
    if (*fault.Warning)
        EXPECT_TRUE(Logged(fault.Warning)) << testing::PrintToString(Logs);
    EXPECT_EQ(vrm.Springs.size(), fault.SpringsLeft);
    // The head on its usual node 3 shows that the fault did not spread to the rest of the
    // description.
    EXPECT_EQ(vrm.HumanBones[static_cast<std::size_t>(vrm::HumanBone::Head)], 3);
}

INSTANTIATE_TEST_SUITE_P(Faults, VrmDocumentHostile, testing::ValuesIn(HostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             // GoogleTest takes letters, digits and underscores in a name, so "a
                             // look-at offset beyond any float" becomes
                             // "a_look_at_offset_beyond_any_float". The cast matters because
                             // isalnum is undefined for a negative char.
                             std::string name;
                             for (const char c : std::string_view(info.param.Name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
