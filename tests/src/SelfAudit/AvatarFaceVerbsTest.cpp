#include "../Avatar/TinyVrmAvatar.h"
#include "Audio/AudioClip.h"
#include "Audio/AudioOutput.h"
#include "Audio/AudioSource.h"
#include "Avatar/EmoteApplier.h"
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"
#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Text.h"
#include "Home/LocalAvatarMirror.h"
#include "InRoom/Events/EmoteSync.h"
#include "SelfAudit/DebugControlChannel.h"
#include "VerbResults.h"
#include "support/EngineFixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace quamel;
using avatar_test::TinyVrmAvatar;
using engine::vrm::ExpressionPreset;

namespace {

using enum engine::vrm::ExpressionPreset;

/// The debug channel and an avatar with the five mouth shapes, a blink, a happy face and a custom "smug" one. The
/// verbs are run straight, as the poll would run them.
class AvatarFaceVerbsTest : public testing_support::EngineFixture {
protected:
    AvatarFaceVerbsTest()
    {
        engine::Env::Set(LocalAvatarMirror::AvatarDefaultVariable, "robot");
        Avatar = TinyVrmAvatar::Make(World(), {{Aa}, {Ih}, {Ou}, {Ee}, {Oh}, {Blink}, {Happy}, {Custom, "smug"}});
        Avatar.Root->Name = "Rezi";
    }

    std::vector<std::string> Run(const std::string& command) { return verb_testing::RunVerb(Debug, command); }

    /// Wears the avatar as the local user's, as the Home scene and the room do.
    void WearAsLocal(engine::Object* root)
    {
        World().Create(LocalAvatarMirror::HolderName).AddComponent<LocalAvatarMirror>().AvatarRoot = root;
        Step();
    }

    std::string Playing() const
    {
        const auto* applier = Avatar.Root->GetComponent<EmoteApplier>();
        return applier ? applier->CurrentEmoteName().value_or("") : "";
    }

    DebugControlChannel& Debug = World().Create("DebugControlChannel").AddComponent<DebugControlChannel>();
    TinyVrmAvatar Avatar;
};

TEST_F(AvatarFaceVerbsTest, VowelsMapToTheirMouthShapesAndAnythingElseToAa)
{
    struct Case {
        const char* Vowel;
        ExpressionPreset Shape;
    };
    const Case cases[] = {{"a", Aa},  {"AA", Aa}, {"i", Ih},  {"Ih", Ih}, {"u", Ou}, {"OU", Ou}, {"e", Ee},
                          {"ee", Ee}, {"O", Oh},  {"oh", Oh}, {"x", Aa},  {"", Aa},  {"ahh", Aa}};
    for (const Case& c : cases)
        EXPECT_EQ(DebugControlChannel::MapViseme(c.Vowel), c.Shape) << c.Vowel;
}

TEST_F(AvatarFaceVerbsTest, VisemeListsTheMouthAndHoldsOneShapeWithTheAvatarsLipSyncSwitchedOff)
{
    engine::Object& lips = World().Create("LocalLipSync", &Avatar.Root->Transform);
    auto& bridge = lips.AddComponent<Vrm10LipSyncBridge>();
    bridge.Vrm = Avatar.Vrm;
    Avatar.Expressions().SetWeight(engine::vrm::ExpressionKey::CreateFromPreset(Aa), 0.7F);

    EXPECT_EQ(Run("viseme"), std::vector<std::string>{
                                 "viseme catalogue: avatar='Rezi' mouth_visemes=5 |viseme mouth-keys: aa ih ou ee oh"});
    EXPECT_TRUE(bridge.Enabled()) << "the catalogue alone changes nothing";

    const std::vector<std::string> set = Run("viseme O 2");
    ASSERT_EQ(set.size(), 2U);
    EXPECT_EQ(set[1], "viseme set O(oh)=2.00 readback=1.00 (disabled 2 lipsync driver(s)) on 'Rezi'")
        << "the bridge and the analyser it put beside itself";
    EXPECT_FALSE(bridge.Enabled());
    EXPECT_EQ(Avatar.Weight(Oh), 1);
    EXPECT_EQ(Avatar.Weight(Aa), 0) << "the other mouth shapes close";
    Step(0.1, 10);
    EXPECT_EQ(Avatar.Weight(Oh), 1) << "the switched-off lip sync no longer writes the mouth";

    EXPECT_EQ(Run("viseme x 0.25").at(1),
              "viseme set x(aa)=0.25 readback=0.25 (disabled 0 lipsync driver(s)) on 'Rezi'");
    EXPECT_EQ(Avatar.Weight(Oh), 0);
    EXPECT_EQ(Run("viseme e -3").at(1),
              "viseme set e(ee)=-3.00 readback=0.00 (disabled 0 lipsync driver(s)) on 'Rezi'");
}

TEST_F(AvatarFaceVerbsTest, WithoutAVrmAvatarTheFaceVerbsSaySo)
{
    engine::Destroy(Avatar.Root);
    Step();
    EXPECT_EQ(Run("viseme o"), std::vector<std::string>{"viseme: no VrmInstance/Expression in scene"});
    EXPECT_EQ(Run("blendshapes"), std::vector<std::string>{"blendshapes: no VRM"});
    EXPECT_EQ(Run("lipclip"), std::vector<std::string>{"lipclip: no VRM"});
    EXPECT_EQ(Run("emote"), std::vector<std::string>{"emote: no VrmInstance in scene"});
    EXPECT_EQ(World().FindObject("LipClipTest"), nullptr);
}

TEST_F(AvatarFaceVerbsTest, BlendshapesListsTheDeformedShapesUpToFourteen)
{
    // A second mesh of twenty shapes, under the avatar, switched off: inactive meshes are read too.
    engine::Object& body = World().Create("body", &Avatar.Root->Transform);
    auto& renderer = body.AddComponent<engine::SkinnedMeshRenderer>();
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->Positions = {glm::vec3(0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)};
    mesh->Morphs.resize(20);
    for (std::size_t i = 0; i < mesh->Morphs.size(); ++i)
        mesh->Morphs[i].Name = fmt::format("shape{}", i);
    renderer.SharedMesh = mesh;
    body.SetActive(false);

    EXPECT_EQ(Run("blendshapes"), std::vector<std::string>{"blendshapes: ALL ZERO (no mesh deformation active)"});

    Avatar.Face->SharedMesh->Morphs[6].Name = "Fcl_ALL_Joy";
    Avatar.Face->SetBlendShapeWeight(6, 0.425F);
    Avatar.Face->SetBlendShapeWeight(0, 0.005F);
    renderer.SetBlendShapeWeight(3, 1);
    EXPECT_EQ(Run("blendshapes"),
              (std::vector<std::string>{"blendshape 'face'.Fcl_ALL_Joy = 42.5", "blendshape 'body'.shape3 = 100.0",
                                        "blendshapes: 2 non-zero shape(s) \u2192 mesh IS deforming"}))
        << "half a percent and less counts as still";

    for (std::size_t i = 0; i < 20; ++i)
        renderer.SetBlendShapeWeight(i, 0.5F);
    const std::vector<std::string> lines = Run("blendshapes");
    ASSERT_EQ(lines.size(), 15U);
    EXPECT_EQ(lines[0], "blendshape 'face'.Fcl_ALL_Joy = 42.5");
    EXPECT_EQ(lines[13], "blendshape 'body'.shape12 = 50.0");
    EXPECT_EQ(lines[14], "blendshapes: (truncated)");
}

TEST_F(AvatarFaceVerbsTest, EachLipClipAddsALoopingVowelThatMovesTheAvatarsMouth)
{
    engine::AudioOutput::StartOffline();
    EXPECT_EQ(Run("lipclip"), std::vector<std::string>{"lipclip: playing vowel-formant clip via Vrm10LipSyncBridge on "
                                                       "'Rezi' \u2014 run 'blendshapes' to read driven visemes"});
    Run("lipclip");

    std::vector<engine::Object*> speakers;
    for (engine::Object* object : World().ActiveObjects())
        if (object->Name == "LipClipTest")
            speakers.push_back(object);
    ASSERT_EQ(speakers.size(), 2U);
    for (engine::Object* speaker : speakers) {
        const auto* source = speaker->GetComponent<engine::AudioSource>();
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_TRUE(source->Loop);
        EXPECT_EQ(source->SpatialBlend, 0);
        EXPECT_EQ(source->Clip->Name(), "lipclip");
        EXPECT_EQ(source->Clip->Samples(), 48000);
        EXPECT_EQ(source->Clip->Channels(), 1);
        EXPECT_EQ(speaker->GetComponent<Vrm10LipSyncBridge>()->Vrm.Get(), Avatar.Vrm);
    }

    // Two seconds of mixing: the loop goes round, and the mouth opens on the vowels it hears.
    float opened = 0;
    std::vector<float> block(static_cast<std::size_t>(engine::AudioOutput::BufferFrames()) * 2 * 2);
    for (int frame = 0; frame < 96; ++frame) {
        Step();
        engine::AudioOutput::RenderOffline(block);
        for (ExpressionPreset shape : {Aa, Ih, Ou, Ee, Oh})
            opened = std::max(opened, Avatar.Weight(shape));
    }
    EXPECT_GT(speakers[0]->GetComponent<Vrm10LipSyncBridge>()->LastVolume(), 0.01F);
    EXPECT_GT(opened, 0.3F);
}

TEST_F(AvatarFaceVerbsTest, AtHomeAnEmotePlaysOnTheLocalAvatarAlone)
{
    WearAsLocal(Avatar.Root);
    EXPECT_EQ(Run("emote"),
              std::vector<std::string>{"emote catalogue: avatar='Rezi' \u2192 happy smug | gestures: wave (count=3)"});
    EXPECT_EQ(Run("emote happy 1500"), std::vector<std::string>{"emote 'happy' ms=1500 via=applier(local)"});
    EXPECT_EQ(Playing(), "happy");

    EXPECT_EQ(Run("emote CLEAR"), std::vector<std::string>{"emote 'CLEAR' ms=0 via=applier(local)"})
        << "only the lower-case word clears";
    EXPECT_TRUE(Logged("[EmoteApplier] no expression 'CLEAR'"));
    EXPECT_EQ(Playing(), "happy");

    EXPECT_EQ(Run("emote smug"), std::vector<std::string>{"emote 'smug' ms=0 via=applier(local)"});
    Step(5);
    EXPECT_EQ(Playing(), "smug") << "without a duration the emote is held";
    EXPECT_EQ(Run("emote clear"), std::vector<std::string>{"emote clear"});
    Step(0.5);
    EXPECT_EQ(Playing(), "");
}

TEST_F(AvatarFaceVerbsTest, InARoomAnEmoteGoesThroughTheSynchroniser)
{
    WearAsLocal(Avatar.Root);
    World().Create("RoomSession").AddComponent<EmoteSync>();
    EXPECT_EQ(Run("emote happy 2000.5"), std::vector<std::string>{"emote 'happy' ms=2000.5 via=EmoteSync(broadcast)"});
    EXPECT_EQ(Playing(), "happy");
    EXPECT_TRUE(Logged("[EmoteSync] Trigger key='happy' ms=2000.5 peer='self' channelOpen=False"));

    EXPECT_EQ(Run("emote clear"), std::vector<std::string>{"emote clear"});
    EXPECT_TRUE(Logged("[EmoteSync] Clear peer='self'"));
    Step(0.5);
    EXPECT_EQ(Playing(), "");
}

TEST_F(AvatarFaceVerbsTest, TheRobotAsLocalAvatarHasNoFaceEvenWhenAnotherAvatarHasOne)
{
    engine::Object& robot = World().Create("Robot");
    WearAsLocal(&robot);
    EXPECT_EQ(Run("emote happy"), std::vector<std::string>{"emote: no VrmInstance in scene"});
    EXPECT_EQ(Playing(), "") << "someone else's face is left alone";
    EXPECT_EQ(robot.GetComponent<EmoteApplier>(), nullptr);
}

TEST_F(AvatarFaceVerbsTest, WithoutALocalAvatarTheScenesFirstAvatarListsItsEmotesButPlaysNone)
{
    EXPECT_EQ(Run("emote"),
              std::vector<std::string>{"emote catalogue: avatar='Rezi' \u2192 | gestures: wave (count=1)"});
    EXPECT_EQ(Run("emote happy 900"), std::vector<std::string>{"emote 'happy' ms=900 via=applier(local)"});
    EXPECT_EQ(Avatar.Root->GetComponent<EmoteApplier>(), nullptr);
}

} // namespace
