/*
 * Checks that materials which lost their base picture get it back from the images embedded in the
 * GLB. The tests put cubes with named materials under one root, hand the file's bytes and that
 * root to Rescue, and then read the materials, the counts and the log. A scene material is tied to
 * its record in the file by name, and Rescue changes it in place.
 */
#include "Worlds/GlbTextureRescue.h"

#include "WorldScene.h"
#include "support/EngineFixture.h"

using namespace quamel;

namespace {

class GlbTextureRescueTest : public testing_support::EngineFixture {
protected:
    // The base class is constructed before this member, so World() can be called in the
    // initializer.
    engine::Object& Root = World().Create("Scene");
};

// Index 0 leads to a valid picture and index 1 to a broken one. The last record has a picture but
// no name to match a scene material by.
constexpr const char* Materials = R"([
    {"name":"leaf","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}},
    {"name":"painted","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}},
    {"name":"broken","pbrMetallicRoughness":{"baseColorTexture":{"index":1}}},
    {"name":"plain"},
    {"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}])";

// Leaf and its hidden namesake are rescued, broken is counted as skipped because its picture
// cannot be decoded, and painted and plain count as neither.
TEST_F(GlbTextureRescueTest, AMaterialThatLostItsPictureGetsItBackAsACutOut)
{
    const auto glb = world_test::GlbWithImages(
        Materials, {world_test::OpaquePng({10, 200, 30}), engine::Bytes{137, 'P', 'N', 'G', 1, 2, 3, 4}});
    auto leaf = world_test::AddCube(Root, "leaf");
    // Rescue sets red, green and blue to 1, so the old colour does not tint the picture, but the
    // alpha of 0.7 has to survive.
    leaf->SetColorLinear("_BaseColor", {0.2F, 0.3F, 0.4F, 0.7F});
    auto painted = world_test::AddCube(Root, "painted");
    const auto own = engine::Texture::White();
    painted->SetTexture("_BaseMap", own);
    auto broken = world_test::AddCube(Root, "broken");
    auto plain = world_test::AddCube(Root, "plain");
    auto hidden = world_test::AddCube(Root, "leaf2");
    // Renaming the material afterwards gives two separate materials called leaf, hence two entries
    // in RescuedNames.
    hidden->Name = "leaf";
    Root.Transform.Children().back()->Owner().SetActive(false);

    const auto result = GlbTextureRescue::Rescue(glb, Root);

    EXPECT_EQ(result.Rescued, 2);
    EXPECT_EQ(result.Skipped, 1);
    EXPECT_EQ(result.RescuedNames, (std::vector<std::string>{"leaf", "leaf"}));
    const auto rescued = std::dynamic_pointer_cast<engine::Texture>(leaf->GetTexture("_BaseMap"));
    ASSERT_NE(rescued, nullptr);
    EXPECT_EQ(rescued->Name, "QUAMEL_TexRescue_leaf");
    EXPECT_EQ(rescued->GetPixel(1, 1), glm::u8vec4(10, 200, 30, 255));
    EXPECT_EQ(rescued->Wrap, engine::WrapMode::Repeat);
    EXPECT_EQ(rescued->Filter, engine::FilterMode::Bilinear);
    EXPECT_TRUE(rescued->Srgb());
    EXPECT_EQ(leaf->GetColorLinear("_BaseColor"), glm::vec4(1, 1, 1, 0.7F));
    // The cut-out settings are applied although this picture is opaque.
    EXPECT_EQ(leaf->RenderQueue(), 2450);
    EXPECT_EQ(leaf->GetFloat("_Cull"), 0);
    EXPECT_EQ(leaf->GetFloat("_AlphaClip"), 1);
    EXPECT_EQ(leaf->GetFloat("_Cutoff"), 0.5F);
    EXPECT_TRUE(leaf->IsKeywordEnabled("_ALPHATEST_ON"));
    EXPECT_NE(hidden->GetTexture("_BaseMap"), nullptr) << "a material on an inactive object is rescued too";

    EXPECT_EQ(painted->GetTexture("_BaseMap"), own) << "a material with a picture of its own keeps it";
    EXPECT_EQ(painted->RenderQueue(), 2000);
    EXPECT_EQ(broken->GetTexture("_BaseMap"), nullptr);
    EXPECT_EQ(plain->GetTexture("_BaseMap"), nullptr);
    EXPECT_TRUE(Logged("[GlbTextureRescue] rescued 2 missing texture binding(s): leaf, leaf"));
}

// Dropping the last 8 bytes leaves the JSON readable and only the picture's view too long, while
// the second record points past the list of textures. Neither counts as skipped, unlike a picture
// that is present but cannot be decoded.
TEST_F(GlbTextureRescueTest, PicturesOutsideTheFileOrTheListAreNotRescued)
{
    auto leaf = world_test::AddCube(Root, "leaf");
    auto glb = world_test::GlbWithImages(
        R"([{"name":"leaf","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}},
            {"name":"lost","pbrMetallicRoughness":{"baseColorTexture":{"index":1}}}])",
        {world_test::OpaquePng({1, 2, 3})});
    // Cut the file inside the picture: its view now runs past the end.
    glb.resize(glb.size() - 8);
    const auto result = GlbTextureRescue::Rescue(glb, Root);
    EXPECT_EQ(result.Rescued + result.Skipped, 0);
    EXPECT_EQ(leaf->GetTexture("_BaseMap"), nullptr);
    EXPECT_TRUE(Logged("[GlbTextureRescue] no rescue needed (1 candidate materials checked)."));
}

// The first file lacks the binary chunk and is dropped without a log line. The second has one, so
// it gets as far as the JSON parser and accounts for the single message.
TEST_F(GlbTextureRescueTest, ABrokenFileRescuesNothing)
{
    auto leaf = world_test::AddCube(Root, "leaf");
    const auto withoutBin = testing_support::MakeGlb(
        R"({"materials":[{"name":"leaf","pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],"textures":[{}]})");
    GlbTextureRescue::Rescue(withoutBin, Root);
    const std::uint8_t bin[] = {0, 0, 0, 0};
    GlbTextureRescue::Rescue(testing_support::MakeGlb(R"({"materials":[{"name":)", bin), Root);
    EXPECT_EQ(leaf->GetTexture("_BaseMap"), nullptr);
    EXPECT_EQ(CountLogged("[GlbTextureRescue]"), 1);
    EXPECT_TRUE(Logged("[GlbTextureRescue] JSON parse failed: "));
}

} // namespace
