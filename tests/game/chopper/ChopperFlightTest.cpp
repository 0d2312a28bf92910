// The chopper's flight model: how a frame's time is cut into steps, pitch and thrust, the speeds
// it settles at, the pitch limit, the gun heat and the server's trigger release, death, the
// wreck's fall and explosion, god mode, the target seeker and the ground probe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ChopperTestSupport.h"
#include "game/chopper/ChopperFlight.h"
#include "game/rules/DamageRules.h"
#include "game/world/SpawnExplosion.h"

namespace {

using choppertest::ChopperRig;
using choppertest::TargetStub;

struct StepCase {
    float dt;
    int count;
    float last;
};

TEST(ChopperFlightRules, FrameTimeIsCutIntoFixedStepsUpToTheCap) {
    const float step = 1.0f / 75.0f;
    const std::vector<StepCase> cases = {
        {0.016f, 1, 0.016f},
        {0.0161f, 2, 0.0161f - step},
        {0.02f, 2, 0.02f - step},
        {0.5f, 38, 0.5f - 37 * step},
        {2.0f, 38, 0.5f - 37 * step},  // treated as 0.5
        {0.0f, 0, 0.0f},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.dt);
        float steps[kMaxFlightSteps];
        const int count = FlightStepLengths(c.dt, steps);
        ASSERT_EQ(count, c.count);
        if (count == 0) continue;
        for (int i = 0; i + 1 < count; ++i) EXPECT_EQ(steps[i], step);
        EXPECT_NEAR(steps[count - 1], c.last, 1e-5f);
    }
}

TEST(ChopperFlightRules, PitchTradesForwardThrust) {
    struct Case {
        float throttle, noseClimb, expected;
    };
    const std::vector<Case> cases = {
        {1.0f, -0.6f, 1.3f},   {1.0f, 0.6f, 0.7f},    {1.0f, 0.707f, 0.6465f}, {1.0f, 0.0f, 1.0f},
        {0.0f, 0.6f, 0.0f},    {0.0f, -0.6f, 0.0f},   {-1.0f, 0.6f, -0.7f},    {-1.0f, -0.6f, -0.7f},
        {0.2f, 0.9f, 0.0f},    {0.2f, -0.9f, 0.4f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EffectiveThrottle(c.throttle, c.noseClimb), c.expected, 1e-5f) << c.throttle << " " << c.noseClimb;
}

struct SettleCase {
    const char* what;
    bool firstType;
    uint32_t button;
    int axis;  // 0 x, 1 y, 2 z of the local velocity
    float speed;
};

// Held long enough, each axis settles where thrust equals drag.
TEST(ChopperFlight, SpeedsSettleWhereThrustMeetsDrag) {
    const std::vector<SettleCase> cases = {
        {"forward, first type", true, kButtonForward, 2, 173.3f},
        {"forward, other types", false, kButtonForward, 2, 279.2f},
        {"strafe, first type", true, kButtonStrafeRight, 0, 100.0f},
        {"climb, other types", false, kButtonClimb, 1, 150.0f},
        {"descend, first type", true, kButtonDescend, 1, -100.0f},
    };
    for (const SettleCase& c : cases) {
        SCOPED_TRACE(c.what);
        ChopperRig rig(c.firstType);
        rig.Input(c.button);
        // Thrust comes once per update and drag in every step, so the settled speed approaches
        // the figure as the frame time shrinks: 99 % of it at 2 ms.
        rig.Update(0.002f, 20000);
        const Vec3 v = rig.chopper->LocalVelocity();
        const float got[3] = {v.x, v.y, v.z};
        EXPECT_NEAR(got[c.axis], c.speed, std::fabs(c.speed) * 0.015f);
        EXPECT_FALSE(rig.chopper->IsDead());
    }
}

TEST(ChopperFlight, PitchIsRefusedBeyondTheLimitOnlyTowardIt) {
    for (float input : {10.0f, -10.0f}) {
        ChopperRig rig;
        // Nose well down (more than 45 degrees below the horizon).
        Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
        q.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, 1.0f);
        if (Matrix4::FromQuaternion(q).m[2][1] > 0.0f) {
            q = {0.0f, 0.0f, 0.0f, 1.0f};
            q.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, -1.0f);
        }
        ASSERT_LT(Matrix4::FromQuaternion(q).m[2][1], -0.707f);
        rig.chopper->SetOrientation(q);
        const float before = Matrix4::FromQuaternion(q).m[2][1];
        rig.Input(0, 0.0f, input);
        rig.Update(0.02f);
        const float after = Matrix4::FromQuaternion(rig.chopper->Orientation()).m[2][1];
        // Which sign of the input lowers the nose: the one whose turn is refused here.
        Quaternion probe{0.0f, 0.0f, 0.0f, 1.0f};
        probe.PreRotateAxisAngle({1.0f, 0.0f, 0.0f}, input * 0.1f * 0.1f);
        const bool lowers = Matrix4::FromQuaternion(probe).m[2][1] < 0.0f;
        if (lowers) {
            EXPECT_FLOAT_EQ(after, before) << input;
        } else {
            EXPECT_GT(after, before + 0.005f) << input;
        }
    }
}

// Axes from the network that are not numbers count as no movement (the buttons still count);
// infinities are held to the turn and pitch limits. The chopper stays finite either way.
TEST(ChopperFlight, NonFiniteAxesLeaveTheChopperFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float axisX, axisY;
        bool turns;  // the heading changes
    };
    const std::vector<Case> cases = {
        {"NaN turn", nan, 0.0f, false},     {"NaN pitch", 0.0f, nan, false},
        {"both NaN", nan, -nan, false},     {"NaN pitch with a turn", 30.0f, nan, true},
        {"infinite turn", inf, 0.0f, true}, {"infinite pitch", 0.0f, -inf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChopperRig rig;
        rig.Input(kButtonClimb, c.axisX, c.axisY);
        EXPECT_FALSE(std::isnan(rig.chopper->Controls().axisX));
        EXPECT_FALSE(std::isnan(rig.chopper->Controls().axisY));
        rig.Update(0.05f);
        const Vec3 nose =
            Matrix4::FromQuaternion(rig.chopper->Orientation()).RotateVector({0.0f, 0.0f, 1.0f});
        EXPECT_EQ(std::fabs(nose.x) > 0.1f, c.turns) << nose.x;
        rig.Update(0.05f, 40);
        const Vec3 p = rig.chopper->Position();
        const Quaternion q = rig.chopper->Orientation();
        const Quaternion v = rig.chopper->VisualOrientation();
        for (float value : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, v.w})
            ASSERT_TRUE(std::isfinite(value));
        // The buttons of the record still count: it climbed.
        EXPECT_GT(p.y, 110.0f);
    }
}

TEST(ChopperFlight, HeldTriggerHeatsUntilTheServerReleasesIt) {
    ChopperRig rig;
    rig.Input(kButtonGun);
    float heat = 0.0f;
    int updates = 0;
    while (heat <= 0.9f) {
        heat += 0.075f * 0.1f * (1.0f + heat * heat);
        ++updates;
    }
    for (int i = 1; i < updates; ++i) {
        rig.Update(0.1f);
        ASSERT_TRUE(rig.chopper->Controls().buttons & kButtonGun) << i;
    }
    rig.Update(0.1f);
    EXPECT_EQ(rig.chopper->GunHeat(), 0.9f);
    EXPECT_FALSE(rig.chopper->Controls().buttons & kButtonGun);
    EXPECT_FLOAT_EQ(rig.chopper->BuildState().gunHeat, 1.0f);
    EXPECT_EQ(rig.chopper->BuildState().gunTrigger, 0);

    // Pressing again is refused until the gun has cooled below 0.75.
    int cooling = 0;
    while (rig.chopper->GunHeat() >= 0.75f) {
        rig.Input(kButtonGun);
        EXPECT_FALSE(rig.chopper->Controls().buttons & kButtonGun);
        rig.Input(0);
        rig.Update(0.1f);
        ++cooling;
    }
    EXPECT_GT(cooling, 1);
    rig.Input(kButtonGun);
    EXPECT_TRUE(rig.chopper->Controls().buttons & kButtonGun);
}

// A hit that kills reports the kill; the wreck loses its pickup bit, falls, and explodes on
// touching the world or when its fuse runs out.
TEST(ChopperFlight, DeathWreckAndExplosion) {
    struct Case {
        const char* what;
        bool touchesWorld;
    };
    for (const Case& c : {Case{"fuse", false}, Case{"world contact", true}}) {
        SCOPED_TRACE(c.what);
        ClearExplosionRequests();
        ChopperRig rig;
        rig.Damage(1000.0f, kDamageBullet, 55);
        ASSERT_TRUE(rig.chopper->IsDead());
        EXPECT_EQ(rig.chopper->Health(), 0.0f);
        const auto kills = rig.mission.With(zvUnitKilled);
        ASSERT_EQ(kills.size(), 1u);
        KillRecord kill;
        std::memcpy(&kill, kills[0].payload.data(), sizeof(kill));
        EXPECT_EQ(kill.killer, 55u);
        EXPECT_EQ(kill.victim, rig.chopper->Handle());
        EXPECT_EQ(kill.score, 5000);
        EXPECT_EQ(rig.chopper->Body().GetCategoryBits() & 0x800u, 0u);

        const float startY = rig.chopper->Position().y;
        if (c.touchesWorld) {
            rig.Update(0.1f);
            rig.Damage(1.0f, kDamageWorldContact, 0);
            EXPECT_TRUE(rig.chopper->IsExploded());
        } else {
            rig.Update(0.1f, 99);  // 9.9 s: not yet past the fuse
            EXPECT_FALSE(rig.chopper->IsExploded());
            EXPECT_LT(rig.chopper->Position().y, startY);
            rig.Update(0.2f);
            EXPECT_TRUE(rig.chopper->IsExploded());
        }
        ASSERT_EQ(ExplosionRequests().size(), 1u);
        EXPECT_EQ(ExplosionRequests()[0].typeId, 0u);
        EXPECT_EQ(ExplosionRequests()[0].source, 7u);  // the owner client

        // An exploded wreck stays where it is.
        const Vec3 at = rig.chopper->Position();
        rig.Update(0.1f, 5);
        EXPECT_EQ(rig.chopper->Position().y, at.y);

        rig.chopper->Respawn({0.0f, 100.0f, 0.0f});
        EXPECT_EQ(rig.chopper->Lives(), 1);
        EXPECT_EQ(rig.chopper->Health(), 250.0f);
        EXPECT_EQ(rig.chopper->Body().GetCategoryBits(), 0x802u);
    }
}

// A wreck's step is capped and sub-stepped: large frame times do not make its motion diverge.
TEST(ChopperFlight, WreckStaysBoundedAtLargeFrameTimes) {
    ChopperRig rig;
    rig.chopper->SetLocalVelocity({100.0f, 0.0f, 50.0f});
    rig.Damage(1000.0f, kDamageBullet, 0);
    ASSERT_TRUE(rig.chopper->IsDead());
    for (int i = 0; i < 4; ++i) {
        rig.Update(2.0f);
        const Vec3 v = rig.chopper->LocalVelocity();
        EXPECT_LE(std::fabs(v.x), 100.0f);
        EXPECT_LE(std::fabs(v.z), 50.0f);
        EXPECT_TRUE(std::isfinite(rig.chopper->Position().y));
    }
    EXPECT_GT(rig.chopper->Position().y, 100.0f - 0.5f * 4 * 5000.0f);
}

TEST(ChopperFlight, GodKeepsHealthButRocketHitsStillExplode) {
    ClearExplosionRequests();
    ChopperRig rig;
    rig.chopper->ToggleGod();
    rig.Damage(1000.0f, kDamageRocket, 9);
    rig.Damage(1000.0f, kDamageBullet, 9);
    EXPECT_EQ(rig.chopper->Health(), 250.0f);
    EXPECT_TRUE(rig.mission.With(zvUnitKilled).empty());
    ASSERT_EQ(ExplosionRequests().size(), 1u);
    EXPECT_EQ(ExplosionRequests()[0].typeId, 5u);
    EXPECT_EQ(ExplosionRequests()[0].source, rig.chopper->Handle());
    EXPECT_EQ(rig.chopper->BuildState().hit, 1);

    rig.chopper->ToggleGod();
    rig.Damage(100.0f, kDamageBullet, 9);
    EXPECT_LT(rig.chopper->Health(), 250.0f);
}

// The seeker picks the nearest live target inside the aim cone ahead.
TEST(ChopperFlight, SeekerPicksTheNearestLiveTargetAhead) {
    ChopperRig rig;
    TargetStub farAhead({0.0f, 100.0f, 800.0f}, 1.0f);
    TargetStub nearAhead({0.0f, 100.0f, 300.0f}, 1.0f);
    TargetStub deadNearer({0.0f, 100.0f, 100.0f}, -1.0f);
    TargetStub behind({0.0f, 100.0f, -50.0f}, 1.0f);
    TargetStub aside({200.0f, 100.0f, 100.0f}, 1.0f);
    for (TargetStub* t : {&farAhead, &nearAhead, &deadNearer, &behind, &aside}) rig.AddToSpace(t, &t->sphere);

    rig.Update(0.01f);
    EXPECT_EQ(rig.chopper->Target(), nearAhead.Handle());
    EXPECT_EQ(rig.chopper->BuildState().target, nearAhead.Handle());

    // Holding the trigger keeps a target while it stays in the cone, even when a nearer one
    // appears; a target that dies is dropped for the next best.
    rig.Input(kButtonGun);
    TargetStub nearest({0.0f, 100.0f, 150.0f}, 1.0f);
    rig.AddToSpace(&nearest, &nearest.sphere);
    rig.Update(0.01f);
    EXPECT_EQ(rig.chopper->Target(), nearAhead.Handle());
    nearAhead.status = -1.0f;
    rig.Update(0.01f);
    EXPECT_EQ(rig.chopper->Target(), nearest.Handle());
}

// The probe finds the ground below: the shadow point 3 above it and the ground frame's up axis
// along the surface normal.
class GroundStub : public MessageReceiver {
public:
    GroundStub() : box({500.0f, 5.0f, 500.0f}) {
        box.SetOwner(this);
        box.SetPosition({0.0f, 15.0f, 0.0f});  // top at 20
        box.SetCategoryBits(1);
        box.SetCollideBits(0);
    }
    SharedName GetName() const override { return "zvTestGround"; }
    uint32_t GetTypeId() const override { return MessageIdFromName("zvTestGround"); }
    bool CanHandle(MessageId) override { return false; }
    uint32_t HandleMessage(MessageId, void*, uint32_t, uint32_t) override { return 0; }
    PhysicsBox box;
};

TEST(ChopperFlight, ProbeSetsTheShadowPointAndGroundFrame) {
    ChopperRig rig;
    GroundStub ground;
    rig.AddToSpace(&ground, &ground.box);
    rig.Update(0.01f);
    const Vec3 shadow = rig.chopper->ShadowPoint();
    EXPECT_NEAR(shadow.y, 23.0f, 1e-3f);
    EXPECT_NEAR(shadow.x, 0.0f, 1e-3f);
    const Matrix4 frame = Matrix4::FromQuaternion(rig.chopper->GroundFrame());
    EXPECT_NEAR(frame.m[1][1], 1.0f, 1e-4f);
    const ChopperState state = rig.chopper->BuildState();
    EXPECT_NEAR(state.shadowPoint.y, 23.0f, 1e-3f);
}

}  // namespace

namespace {

// Descending at full speed, the chopper stops on the ground instead of passing through it
// between two steps.
TEST(ChopperFlight, FastDescentStopsOnTheGround) {
    for (float dt : {0.005f, 0.02f, 0.1f}) {
        SCOPED_TRACE(dt);
        ChopperRig rig(false);
        GroundStub ground;
        rig.AddToSpace(&ground, &ground.box);
        rig.Input(kButtonDescend);
        rig.Update(dt, static_cast<int>(4.0f / dt));
        EXPECT_GT(rig.chopper->Position().y, 20.0f);
        EXPECT_LT(rig.chopper->Position().y, 21.5f);
        EXPECT_GT(rig.chopper->LocalVelocity().y, -1.0f);
    }
}

}  // namespace
