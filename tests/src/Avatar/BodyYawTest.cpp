/*
 * Checks the smoothing function against its closed formula, then feeds a body yaw tracker five
 * seconds of steady walking and checks the offset it settles at. Each walk reports the head
 * position with its time, updates with the head's yaw, and only then moves the head on.
 */
#include "Avatar/BodyYaw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using quamel::BodyYaw;

constexpr float Frame = 1.0F / 72;

TEST(SmoothDampTest, EasesLikeACriticallyDampedSpringAndNeverOvershoots)
{
    constexpr float SmoothTime = 0.18F;
    // The exact answer to a step from 0 to 10 is 10 * (1 - (1 + omega * t) * e^(-omega * t)). At t
    // = 0.18 s omega * t is 2, which gives about 5.94.
    const float omega = 2 / SmoothTime;
    float value = 0;
    float velocity = 0;
    float previous = 0;
    for (int frame = 1; frame <= 144; ++frame) {
        value = quamel::SmoothDamp(value, 10, velocity, SmoothTime, Frame);
        const float t = frame * Frame;
        EXPECT_NEAR(value, 10 * (1 - (1 + omega * t) * std::exp(-omega * t)), 0.1F) << "at " << t << " s";
        EXPECT_GE(value, previous);
        EXPECT_LE(value, 10);
        previous = value;
    }
}

struct WalkCase {
    const char* Name;
    glm::vec3 Velocity;
    float HeadYaw;
    float Offset;
};

void PrintTo(const WalkCase& c, std::ostream* out)
{
    *out << c.Name;
}

class BodyYawTest : public testing::TestWithParam<WalkCase> {};

TEST_P(BodyYawTest, TheBodyTurnsUpToAQuarterTowardsTheWayTheHeadWalks)
{
    const WalkCase& c = GetParam();
    BodyYaw body;
    glm::vec3 head{0, 1.6F, 0};
    for (int frame = 0; frame < 5 * 72; ++frame) {
        body.TrackHead(head, frame * static_cast<double>(Frame));
        body.Update(c.HeadYaw, Frame);
        head += c.Velocity * Frame;
    }
    EXPECT_NEAR(body.OffsetDegrees(), c.Offset, 0.05F);
}

// Offsets are signed degrees from the head's yaw, positive to the right. Walking along (-0.5, 0,
// 0.5) heads for 315, so against a head at 300 the body turns 15, not -345. Straight back would be
// 180 and stops at 90.
INSTANTIATE_TEST_SUITE_P(Walks, BodyYawTest,
                         testing::Values(WalkCase{"SidewaysSlowly", {0.3F, 0, 0}, 0, 0.7407F * 90},
                                         WalkCase{"SidewaysToTheLeft", {-0.5F, 0, 0}, 0, -90},
                                         WalkCase{"Forwards", {0.3F, 0, 0}, 90, 0},
                                         WalkCase{"BackwardsOnlyAQuarter", {0, 0, -0.5F}, 0, 90},
                                         WalkCase{"ALittleRightOfTheFaceAcrossNorth", {-0.5F, 0, 0.5F}, 300, 15},
                                         WalkCase{"Standing", {0.04F, 0, 0}, 0, 0},
                                         WalkCase{"UpAndDownIsNoWalk", {0, 1, 0}, 0, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
