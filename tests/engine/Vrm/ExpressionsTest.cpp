/*
 * Follows the weights set on facial expressions through to morph weights and material values. The
 * fixture describes a face with eight expressions, and the first call of Face() builds the
 * Expressions object from them. Tests set weights with SetWeight and call Apply, which works out
 * the actual weights and writes them to the renderer and the materials, where the tests read them
 * back. Morph targets add up the shares of their expressions, while colours and texture transforms
 * move from the material's own value towards the bind's.
 */
#include "support/AllocationCounter.h"
#include "support/EngineFixture.h"

#include "Render/Material.h"
#include "Render/Mesh.h"
#include "Render/Shader.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/Expressions.h"

#include <cmath>
#include <limits>

using namespace engine;
using namespace engine::vrm;
using testing_support::AllocationCounter;

namespace {

/// The face's morph targets.
enum Morph { MouthOpen, Smile, EyesShut, Frown, MorphCount };

const ExpressionKey Happy = ExpressionKey::CreateFromPreset(ExpressionPreset::Happy);
const ExpressionKey Angry = ExpressionKey::CreateFromPreset(ExpressionPreset::Angry);
const ExpressionKey Sad = ExpressionKey::CreateFromPreset(ExpressionPreset::Sad);
const ExpressionKey Relaxed = ExpressionKey::CreateFromPreset(ExpressionPreset::Relaxed);
const ExpressionKey Aa = ExpressionKey::CreateFromPreset(ExpressionPreset::Aa);
const ExpressionKey Blink = ExpressionKey::CreateFromPreset(ExpressionPreset::Blink);
const ExpressionKey Yawn = ExpressionKey::CreateCustom("Yawn");
const ExpressionKey Scroll = ExpressionKey::CreateCustom("Scroll");

// The name counts only for a custom expression. A preset takes the name its key has, so that a key
// made from the same preset finds it.
Expression Described(ExpressionPreset preset, std::string name = {})
{
    Expression expression;
    expression.Preset = preset;
    expression.Name = preset == ExpressionPreset::Custom ? std::move(name)
                                                         : std::string(ExpressionKey::CreateFromPreset(preset).Name);
    return expression;
}

// Compares by component within 1e-6, since blended values are rounded.
void ExpectNear(glm::vec4 actual, glm::vec4 expected)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6F) << "component " << i;
}

/// A face of one mesh with four morph targets on node 1 (node 0 is a bare head), one material with the toon
/// colours, and expressions that show each kind of bind and override.
class ExpressionsTest : public testing_support::EngineFixture {
protected:
    ExpressionsTest()
    {
        auto& head = World().Create("head");
        auto& face = World().Create("face", &head.Transform);
        Renderer = &face.AddComponent<SkinnedMeshRenderer>();
        auto mesh = std::make_shared<Mesh>();
        mesh->Positions = {glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)};
        // The targets hold no offsets, because the tests read only their weights. With four of
        // them, MorphCount itself is the first index out of range.
        mesh->Morphs.resize(MorphCount);
        Renderer->SharedMesh = mesh;
        // Morph binds name their node by its index here: 0 is the head, which has no renderer, and
        // 1 is the face.
        Nodes = {Ref<Object>(&head), Ref<Object>(&face)};

        const auto property = [](std::string_view name, glm::vec4 value) {
            return Shader::Property{ShaderProperty::Id(name), Shader::PropertyType::Vector, value};
        };
        auto shader = std::make_shared<Shader>("Test/Toon", ShaderKind::Lit,
                                               std::vector{property("_BaseColor", glm::vec4(1)),
                                                           property("_ShadeColor", glm::vec4(0.2F, 0.2F, 0.2F, 1)),
                                                           property("_BaseMap_ST", glm::vec4(1, 1, 0, 0)),
                                                           property("_BaseMap_Rotation", glm::vec4(1, 0, 0, 1))},
                                               2000);
        Skin = std::make_shared<Material>(shader, "skin");
        // As the importer leaves a material whose map the file scales by 1/8: the scale in the rotation, and the
        // offset that keeps the file's top-left corner there.
        Skin->SetVector("_BaseMap_Rotation", glm::vec4(0.125F, 0, 0, 0.125F));
        // The engine's v runs up, so the top eighth of the map starts at 1 - 1/8 = 0.875.
        Skin->SetVector("_BaseMap_ST", glm::vec4(1, 1, 0, 0.875F));
        // A shader that only scales and offsets its UVs.
        Flat = std::make_shared<Material>(std::make_shared<Shader>("Test/Flat", ShaderKind::Text,
                                                                   std::vector{property("_BaseMap_ST", glm::vec4(1))},
                                                                   3000),
                                          "flat");
        Flat->SetVector("_BaseMap_ST", glm::vec4(2, 2, 0.1F, 0.1F));
        // Colour and texture binds name their material by its index here: 0 is Skin, 1 is Flat.
        Materials = {Skin, Flat};

        Expression happy = Described(ExpressionPreset::Happy);
        // A bind gives the node, the morph target and the target's weight when the expression is
        // fully on.
        happy.MorphTargetBinds = {{1, Smile, 1}};
        happy.OverrideMouth = ExpressionOverride::Block;
        happy.OverrideBlink = ExpressionOverride::Blend;
        Expression angry = Described(ExpressionPreset::Angry);
        angry.MorphTargetBinds = {{1, Frown, 1}};
        angry.IsBinary = true;
        Expression sad = Described(ExpressionPreset::Sad);
        // The bind's colour is the one reached at weight 1; smaller weights stop on the way from
        // the material's own.
        sad.MaterialColorBinds = {{0, MaterialColorType::ShadeColor, glm::vec4(0, 0, 1, 1)}};
        Expression relaxed = Described(ExpressionPreset::Relaxed);
        relaxed.OverrideMouth = ExpressionOverride::Blend;
        Expression aa = Described(ExpressionPreset::Aa);
        aa.MorphTargetBinds = {{1, MouthOpen, 1}};
        Expression blink = Described(ExpressionPreset::Blink);
        blink.MorphTargetBinds = {{1, EyesShut, 1}};
        Expression yawn = Described(ExpressionPreset::Custom, "Yawn");
        yawn.MorphTargetBinds = {{1, MouthOpen, 0.8F}};
        Expression scroll = Described(ExpressionPreset::Custom, "Scroll");
        // Each bind gives the material, the scale and the offset as the file counts them, with v
        // running down from the top.
        scroll.TextureTransformBinds = {{0, glm::vec2(0.125F), glm::vec2(0.875F, 0)},
                                        {1, glm::vec2(1), glm::vec2(0.25F, 0.5F)}};
        // The order matters to the test of the keys, which expects Yawn at index 6.
        Document.Expressions = {happy, angry, sad, relaxed, aa, blink, yawn, scroll};
    }

    // Builds the object at the first call and returns the same one afterwards. A test that changes
    // Document, Nodes or Materials has to do so before that call.
    Expressions& Face()
    {
        if (!_face)
            _face = std::make_unique<Expressions>(Document, Nodes, Materials);
        return *_face;
    }

    float MorphWeight(Morph morph) const { return Renderer->GetBlendShapeWeight(morph); }

    VrmDocument Document;
    SkinnedMeshRenderer* Renderer = nullptr;
    std::shared_ptr<Material> Skin;
    std::shared_ptr<Material> Flat;
    std::vector<Ref<Object>> Nodes;
    std::vector<std::shared_ptr<Material>> Materials;

private:
    std::unique_ptr<Expressions> _face;
};

TEST_F(ExpressionsTest, KeysNamePresetsByTheirPresetAndCustomOnesByTheirOwnName)
{
    const auto& keys = Face().Keys();
    ASSERT_EQ(keys.size(), 8U);
    EXPECT_EQ(keys[0].Name, "happy");
    EXPECT_EQ(keys[6], Yawn);
    EXPECT_EQ(ExpressionKey::CreateFromPreset(ExpressionPreset::BlinkLeft).Name, "blinkLeft");
    EXPECT_EQ(ExpressionKey::CreateFromPreset(ExpressionPreset::LookRight).Name, "lookRight");
    // Names are compared with their case, so "yawn" is another key than "Yawn".
    EXPECT_FALSE(Yawn == ExpressionKey::CreateCustom("yawn"));

    struct Case {
        ExpressionPreset Preset;
        bool Blink, Mouth, LookAt;
    };
    // The cases take members of each group and two keys that belong to none, one of them custom.
    for (const Case& c :
         {Case{ExpressionPreset::BlinkRight, true, false, false}, Case{ExpressionPreset::Oh, false, true, false},
          Case{ExpressionPreset::Ih, false, true, false}, Case{ExpressionPreset::LookDown, false, false, true},
          Case{ExpressionPreset::Surprised, false, false, false},
          Case{ExpressionPreset::Custom, false, false, false}}) {
        const ExpressionKey key = ExpressionKey::CreateFromPreset(c.Preset);
        EXPECT_EQ(key.IsBlink(), c.Blink) << key.Name;
        EXPECT_EQ(key.IsMouth(), c.Mouth) << key.Name;
        EXPECT_EQ(key.IsLookAt(), c.LookAt) << key.Name;
    }
}

TEST_F(ExpressionsTest, MorphTargetsFollowOneExpressionAndAddUpForTwo)
{
    Face().SetWeight(Aa, 0.5F);
    Face().Apply();
    EXPECT_FLOAT_EQ(MorphWeight(MouthOpen), 0.5F);
    EXPECT_FLOAT_EQ(MorphWeight(Smile), 0);

    Face().SetWeight(Yawn, 0.25F);
    Face().Apply();
    // Each expression adds its weight times its bind's: 0.5 * 1 + 0.25 * 0.8 = 0.7.
    EXPECT_FLOAT_EQ(MorphWeight(MouthOpen), 0.5F + 0.25F * 0.8F);

    Face().SetWeight(Yawn, 1);
    Face().Apply();
    // Unclamped, the sum would be 0.5 + 0.8 = 1.3.
    EXPECT_FLOAT_EQ(MorphWeight(MouthOpen), 1) << "the sum is clamped";

    // With both expressions off, Apply still has to write the zero, or the mouth would stay open.
    Face().SetWeight(Aa, 0);
    Face().SetWeight(Yawn, 0);
    Face().Apply();
    EXPECT_FLOAT_EQ(MorphWeight(MouthOpen), 0);
}

TEST_F(ExpressionsTest, BinaryExpressionShowsFullyOrNotAtAll)
{
    // A weight of 0.4 rounds down to off and 0.6 up to on. GetWeight still returns what was set;
    // only ActualWeight shows the rounding.
    Face().SetWeight(Angry, 0.4F);
    Face().Apply();
    EXPECT_FLOAT_EQ(Face().GetWeight(Angry), 0.4F);
    EXPECT_FLOAT_EQ(Face().ActualWeight(Angry), 0);
    EXPECT_FLOAT_EQ(MorphWeight(Frown), 0);

    Face().SetWeight(Angry, 0.6F);
    Face().Apply();
    EXPECT_FLOAT_EQ(Face().ActualWeight(Angry), 1);
    EXPECT_FLOAT_EQ(MorphWeight(Frown), 1);
}

TEST_F(ExpressionsTest, OverridesHoldBackMouthAndBlinkWhileTheirExpressionIsOn)
{
    // Happy and Relaxed are the weights to set, Aa and Blink the actual weights expected when both
    // are set to 1.
    struct Case {
        float Happy, Relaxed;
        float Aa, Blink;
    };
    // Happy blocks the mouth and blends the blink; relaxed blends the mouth; the strongest hold wins.
    for (const Case& c : {Case{0, 0, 1, 1}, Case{0.3F, 0, 0, 0.7F}, Case{0, 0.4F, 0.6F, 1}, Case{0.3F, 0.4F, 0, 0.7F},
                          Case{1, 0, 0, 0}}) {
        // The same face serves every case, so each one sets all four weights anew.
        Face().SetWeight(Happy, c.Happy);
        Face().SetWeight(Relaxed, c.Relaxed);
        Face().SetWeight(Aa, 1);
        Face().SetWeight(Blink, 1);
        Face().Apply();
        SCOPED_TRACE(testing::Message() << "happy " << c.Happy << ", relaxed " << c.Relaxed);
        // A block holds the mouth shut at any weight above zero, while a blend leaves 1 minus the
        // holder's weight. Happy at 0.3 gives mouth 0 and blink 1 - 0.3 = 0.7; relaxed at 0.4
        // gives mouth 0.6 and leaves the blink at 1. With both on, the mouth takes the smaller of
        // 0 and 0.6.
        EXPECT_FLOAT_EQ(Face().ActualWeight(Aa), c.Aa);
        EXPECT_FLOAT_EQ(MorphWeight(MouthOpen), c.Aa);
        EXPECT_FLOAT_EQ(Face().ActualWeight(Blink), c.Blink);
        EXPECT_FLOAT_EQ(MorphWeight(EyesShut), c.Blink);
        EXPECT_FLOAT_EQ(Face().GetWeight(Aa), 1) << "the weight set is kept";
        EXPECT_FLOAT_EQ(MorphWeight(Smile), c.Happy) << "the holder shows itself";
    }
}

TEST_F(ExpressionsTest, ColourAndTextureBindsMoveFromTheMaterialsOwnValue)
{
    Face().SetWeight(Sad, 0.5F);
    Face().SetWeight(Scroll, 1);
    Face().Apply();
    // Halfway from the material's 0.2 grey to the bind's blue: red and green (0.2 + 0) / 2 = 0.1,
    // blue (0.2 + 1) / 2 = 0.6.
    ExpectNear(Skin->GetColorLinear("_ShadeColor"), glm::vec4(0.1F, 0.1F, 0.6F, 1));
    EXPECT_EQ(Skin->GetColorLinear("_BaseColor"), glm::vec4(1)) << "a colour nothing binds stays";
    // The bind moves the map to the file's top-right eighth, u from 7/8 and v (down) from 0: in the engine's v-up
    // space v from 7/8 too.
    ExpectNear(Skin->GetVector("_BaseMap_Rotation"), glm::vec4(0.125F, 0, 0, 0.125F));
    // The scale sits in the first two components and the offset in the last two. For v the offset
    // is turned over: 1 - 0.125 - 0 = 0.875.
    ExpectNear(Skin->GetVector("_BaseMap_ST"), glm::vec4(1, 1, 0.875F, 0.875F));
    // There the bind's scale 1 and v offset 0.5 become v' = v - 0.5.
    ExpectNear(Flat->GetVector("_BaseMap_ST"), glm::vec4(1, 1, 0.25F, -0.5F));

    // The blend has to start from the material's own value, not from what the last Apply wrote: u
    // is already at 0.875, and a blend from there would never come back to 0.4375.
    Face().SetWeight(Scroll, 0.5F);
    Face().Apply();
    ExpectNear(Skin->GetVector("_BaseMap_ST"), glm::vec4(1, 1, 0.4375F, 0.875F));
    // Halfway between (2, 2, 0.1, 0.1) and (1, 1, 0.25, -0.5), component by component.
    ExpectNear(Flat->GetVector("_BaseMap_ST"), glm::vec4(1.5F, 1.5F, 0.175F, -0.2F));

    Face().SetWeight(Sad, 0);
    Face().SetWeight(Scroll, 0);
    Face().Apply();
    // At weight zero the materials show their own values again, with nothing left of the earlier
    // blends.
    ExpectNear(Skin->GetColorLinear("_ShadeColor"), glm::vec4(0.2F, 0.2F, 0.2F, 1));
    ExpectNear(Skin->GetVector("_BaseMap_ST"), glm::vec4(1, 1, 0, 0.875F));
    ExpectNear(Flat->GetVector("_BaseMap_ST"), glm::vec4(2, 2, 0.1F, 0.1F));
}

TEST_F(ExpressionsTest, WeightsAreClampedNanIsZeroAndUnknownKeysAreIgnored)
{
    struct Case {
        float Set, Kept;
    };
    // NaN needs a case of its own, because each comparison with it is false and an ordinary clamp
    // would let it through to the renderer.
    for (const Case& c : {Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{1.7F, 1}, Case{-2, 0},
                          Case{std::numeric_limits<float>::infinity(), 1}, Case{0.25F, 0.25F}}) {
        Face().SetWeight(Aa, c.Set);
        Face().Apply();
        EXPECT_EQ(Face().GetWeight(Aa), c.Kept) << c.Set;
        EXPECT_EQ(MorphWeight(MouthOpen), c.Kept) << c.Set;
    }

    // Three ways to miss: a name in the wrong case, a name nobody uses, and a real preset that
    // this avatar does not describe.
    for (const ExpressionKey& unknown : {ExpressionKey::CreateCustom("yawn"), ExpressionKey::CreateCustom("Nope"),
                                         ExpressionKey::CreateFromPreset(ExpressionPreset::Oh)}) {
        Face().SetWeight(unknown, 1);
        Face().Apply();
        EXPECT_EQ(Face().GetWeight(unknown), 0) << unknown.Name;
        EXPECT_EQ(Face().ActualWeight(unknown), 0) << unknown.Name;
    }
    // The last case above left Aa at 0.25, and the unknown keys must not have disturbed it.
    EXPECT_FLOAT_EQ(MorphWeight(MouthOpen), 0.25F);
}

TEST_F(ExpressionsTest, BindsToNothingAreLeftOutWithAWarning)
{
    Expression broken = Described(ExpressionPreset::Surprised);
    // Four of these lead nowhere: the head has no renderer, the face has no target MorphCount, and
    // nodes 7 and -1 do not exist. The last bind is good.
    broken.MorphTargetBinds = {{0, 0, 1}, {1, MorphCount, 1}, {7, 0, 1}, {-1, 0, 1}, {1, Smile, 1}};
    // Two more lead nowhere, as Flat's shader declares no colour and Skin's declares no rim
    // colour.
    broken.MaterialColorBinds = {{1, MaterialColorType::Color, glm::vec4(1)},
                                 {0, MaterialColorType::RimColor, glm::vec4(1)}};
    // Material -1 makes the seventh, the number the warning gives.
    broken.TextureTransformBinds = {{-1, glm::vec2(1), glm::vec2(0)}};
    Document.Expressions.push_back(broken);
    // No bind points at this empty slot; it checks that a null in the list does no harm.
    Materials.push_back(nullptr);

    Face().SetWeight(ExpressionKey::CreateFromPreset(ExpressionPreset::Surprised), 1);
    Face().Apply();
    EXPECT_FLOAT_EQ(MorphWeight(Smile), 1) << "the usable bind still works";
    EXPECT_TRUE(Logged("[Vrm] expression 'surprised': 7 of its binds change nothing on this avatar"));
}

TEST_F(ExpressionsTest, ApplyingWritesOnlyWhatChangedAndAllocatesNothing)
{
    Face().SetWeight(Sad, 0.5F);
    Face().Apply();
    // Read after the first Apply, whose colour change is a write that has to happen.
    const std::uint64_t version = Skin->Version();
    // Setting the same weight again must not count as a change, and Aa moves only a morph target,
    // so the material has nothing to take.
    Face().SetWeight(Sad, 0.5F);
    Face().SetWeight(Aa, 0.3F);
    Face().Apply();
    EXPECT_EQ(Skin->Version(), version) << "the colour did not change, so the material is left alone";

    if (!AllocationCounter::Available())
        GTEST_SKIP() << "no allocation counter under this sanitizer";
    // Face() has been built and applied by now, so the allocations of its construction stay out of
    // the count.
    AllocationCounter::Start();
    for (int frame = 0; frame < 50; ++frame) {
        // The weight runs from 0 to 0.9 and over again, so each frame differs from the one before
        // and Apply has morphs, overrides, colours and texture transforms to work out.
        const float w = static_cast<float>(frame % 10) / 10.0F;
        Face().SetWeight(Aa, w);
        Face().SetWeight(Happy, 1 - w);
        Face().SetWeight(Blink, w);
        Face().SetWeight(Yawn, w);
        Face().SetWeight(Sad, w);
        Face().SetWeight(Scroll, w);
        Face().Apply();
    }
    EXPECT_EQ(AllocationCounter::Stop(), 0);
}

} // namespace
