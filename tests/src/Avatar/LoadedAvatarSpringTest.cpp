#include "LoadedAvatarFixture.h"
#include "Worlds/WorldElementBinder.h"

#include <algorithm>

using avatar_testing::LoadedAvatarFixture;

namespace {

class LoadedAvatarSpringTest : public LoadedAvatarFixture {
protected:
    /// The ponytail's tip where the body carries it: in the avatar root's frame.
    glm::vec3 TipOnBody() const { return Avatar->Transform.InverseTransformPoint(_tip->Transform.Position()); }

    /// From behind the body, a little above the head.
    engine::ReadbackResult Behind(const std::string& name)
    {
        const engine::Transform& body = Avatar->Transform;
        const glm::vec3 target = body.Position() + glm::vec3(0, 1.35F, 0);
        return Look(target, target + body.Rotation() * glm::vec3(0, 0.25F, -1.6F), 36, name);
    }

    engine::Object* _tip = nullptr;
};

TEST_F(LoadedAvatarSpringTest, ThePonytailLagsBehindAQuickTurnAndSettlesWhereItHung)
{
    ASSERT_NE(Load(BundledAvatarPath()), nullptr);
    ASSERT_NE(Adapter, nullptr);
    _tip = quamel::WorldElementBinder::FindByNameRecursive(&Avatar->Transform, "ponytail5");
    ASSERT_NE(_tip, nullptr);
    Stand(2);
    const glm::vec3 rest = TipOnBody();

    // A quarter turn to the left in a fifth of a second, and the body goes with the head.
    float lag = 0;
    for (int frame = 1; frame <= 15; ++frame)
        Stand(Frame, -90.0F * static_cast<float>(frame) / 15);
    for (int frame = 0; frame < 10; ++frame) {
        Stand(Frame, -90);
        lag = std::max(lag, glm::distance(TipOnBody(), rest));
    }
    EXPECT_LT((Avatar->Transform.Rotation() * glm::vec3(0, 0, 1)).x, -0.7F) << "the body has turned left";
    EXPECT_GT(lag, 0.04F) << "the tip is left behind";
    const auto swung = Behind("loaded-avatar-ponytail-in-the-turn");

    Stand(4, -90);
    const glm::vec3 settled = TipOnBody();
    const auto after = Behind("loaded-avatar-ponytail-settled");
    Stand(0.25, -90);
    EXPECT_LT(glm::distance(TipOnBody(), settled), 0.001F) << "it comes to rest";
    EXPECT_LT(glm::distance(settled, rest), 0.01F) << "where it hung before";
    // Seen from behind in the same light, the swing shows, and the settled tail keeps still.
    const auto later = Behind("loaded-avatar-ponytail-later");
    EXPECT_GT(Difference(swung, after), 0.5);
    EXPECT_LT(Difference(later, after), Difference(swung, after) / 10);
}

} // namespace
