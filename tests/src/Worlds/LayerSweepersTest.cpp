/*
 * Checks two components that move objects between layers by name: one puts its own tree and
 * ray-like lines on layer 11, the other puts hand and controller visuals on layer 7. Both run a
 * pass as soon as they are added and further passes at intervals. The tests therefore build a
 * scene and read its layers right after AddComponent, or add objects later and step the clock
 * until another pass is due.
 */
#include "Render/LineRenderer.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Worlds/AfterPostFXLayerEnforcer.h"
#include "Worlds/NoMirrorVisualSweeper.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace engine;
using quamel::AfterPostFXLayerEnforcer;
using quamel::NoMirrorVisualSweeper;

namespace {

class LayerSweepersTest : public testing_support::EngineFixture {
protected:
    Object& Node(const char* name, Object* parent = nullptr, int layer = 0)
    {
        Object& node = World().Create(name, parent ? &parent->Transform : nullptr);
        node.SetLayer(layer);
        return node;
    }
    Object& Line(const char* name, Object* parent = nullptr)
    {
        Object& node = Node(name, parent);
        node.AddComponent<LineRenderer>();
        return node;
    }
};

// A word may sit inside a longer name, as in LaserPOINTER, but it must be unbroken, so a space
// inside Ray spoils the match.
TEST(RayVisualNames, AreTheFiveWordsInAnyCase)
{
    struct Case {
        const char* Name;
        bool Expected;
    };
    const Case cases[] = {{"Ray", true},        {"LaserPOINTER", true}, {"cursor", true},
                          {"HandVisual", true}, {"guideline", true},    {"", false},
                          {"Beam", false},      {"Controller", false},  {"Ra y", false}};
    for (const Case& c : cases)
        EXPECT_EQ(AfterPostFXLayerEnforcer::NameLooksLikeRayVisual(c.Name), c.Expected) << c.Name;
}

// LeftPointer has no line renderer and stays on 7, though its name qualifies the line below it.
// The three lines are the two Beams and the hidden Ray. The Beam without a parent has nothing to
// match, hence 2 of 3 relocated.
TEST_F(LayerSweepersTest, TheEnforcerMovesItsTreeAndRayLikeLinesButNotTheirChildren)
{
    Object& holder = Node("RigRoot");
    Object& inside = Node("Anything", &holder, 3);
    Object& pointer = Node("LeftPointer", nullptr, 7);
    Object& byParent = Line("Beam", &pointer);
    Object& child = Node("Tip", &byParent, 7);
    Object& plain = Line("Beam");
    Object& hiddenRay = Line("Ray");
    hiddenRay.SetActive(false);

    holder.AddComponent<AfterPostFXLayerEnforcer>();
    EXPECT_EQ(holder.Layer(), 11);
    EXPECT_EQ(inside.Layer(), 11);
    EXPECT_EQ(byParent.Layer(), 11) << "its parent's name looks like a pointer";
    EXPECT_EQ(child.Layer(), 7) << "a line's children stay";
    EXPECT_EQ(pointer.Layer(), 7);
    EXPECT_EQ(plain.Layer(), 0);
    EXPECT_EQ(hiddenRay.Layer(), 11) << "inactive ones too";
    EXPECT_TRUE(Logged("[AfterPostFXLayerEnforcer] first scan: LineRenderers in scene = 3, relocated to layer 11 = 2; "
                       "rig root layer = 11"));
    EXPECT_TRUE(Logged("[AfterPostFXLayerEnforcer] LineRenderer[0]: path=LeftPointer/Beam layer=11 mat="));
}

TEST_F(LayerSweepersTest, TheEnforcerTakesUpALineMadeAfterAPassAtTheNextOne)
{
    Step(); // the clock's first frame
    Node("RigRoot").AddComponent<AfterPostFXLayerEnforcer>();
    Step(0.2);
    Object& late = Line("LateRay");
    Step(0.2);
    EXPECT_EQ(late.Layer(), 0) << "not before the next pass";
    Step(0.2);
    EXPECT_EQ(late.Layer(), 11);
}

// Entries 0 to 20 are listed, and a single truncation line covers the other nine.
TEST_F(LayerSweepersTest, TheFirstScanListsAtMost21LinesAndOnlyOnceInTheComponentsLife)
{
    for (int i = 0; i < 30; ++i)
        Line("Ray");
    auto& enforcer = Node("RigRoot").AddComponent<AfterPostFXLayerEnforcer>();
    EXPECT_EQ(CountLogged("[AfterPostFXLayerEnforcer] LineRenderer["), 21);
    EXPECT_TRUE(Logged("[AfterPostFXLayerEnforcer] LineRenderer[20]: path=Ray layer=11"));
    EXPECT_EQ(CountLogged("[AfterPostFXLayerEnforcer] ...(truncated)"), 1);
    // Switching the component off and on must not repeat the report, which belongs to its whole
    // life and not to each activation.
    enforcer.SetEnabled(false);
    enforcer.SetEnabled(true);
    EXPECT_EQ(CountLogged("[AfterPostFXLayerEnforcer] first scan"), 1);
}

// Moving a node takes its subtree along, so Stick goes from 4 to 7. A node already on 7 is not
// walked again; otherwise the Ray below it would be pulled from 11 to 7. HandModel keeps its layer
// in spite of its name because it hangs below the avatar holder.
TEST_F(LayerSweepersTest, TheSweeperHidesHandAndControllerVisualsFromMirrors)
{
    Object& rig = Node("PlayerRig");
    Object& space = Node("TrackingSpace", &rig);
    Object& head = Node("CenterEyeAnchor", &space);
    Object& controller = Node("LeftControllerAnchor", &space);
    Object& controllerPart = Node("Stick", &controller, 4);
    Object& hand = Node("R_HandMesh", &space);
    Object& marked = Node("ControllerVisual", &space, 7);
    Object& keptChild = Node("Ray", &marked, 11);
    Object& holder = Node("LocalAvatarHolder", &space);
    Object& avatarHand = Node("HandModel", &holder, 11);

    rig.AddComponent<NoMirrorVisualSweeper>();
    EXPECT_EQ(controller.Layer(), 7);
    EXPECT_EQ(controllerPart.Layer(), 7) << "with all its children";
    EXPECT_EQ(hand.Layer(), 7);
    EXPECT_EQ(space.Layer(), 0);
    EXPECT_EQ(head.Layer(), 0);
    EXPECT_EQ(keptChild.Layer(), 11) << "a marked node already hidden keeps its children's layers";
    EXPECT_EQ(avatarHand.Layer(), 11) << "avatars keep their own layers";
}

// The visual is made after the pass on adding: at 0.3 it is still untouched, and by 0.6 another
// pass has moved it.
TEST_F(LayerSweepersTest, TheSweeperTakesUpVisualsMadeLater)
{
    Step(); // the clock's first frame
    Object& rig = Node("PlayerRig");
    rig.AddComponent<NoMirrorVisualSweeper>();
    Object& late = Node("RightHandVisual", &rig);
    Step(0.3);
    EXPECT_EQ(late.Layer(), 0);
    Step(0.3);
    EXPECT_EQ(late.Layer(), 7);
}

} // namespace
