/*
 * Tests the particle makers' pools and each particle kind's update rule, plus BuildParticleQuads,
 * which turns particles into camera-facing quads and batches. The makers are built with a null
 * video, so only acquiring, releasing and updating run. FramesUntilReleased steps a maker until
 * its active list is empty. The quad tests call BuildParticleQuads directly with right and up
 * vectors and read back the vertices and the batch quad counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/effects/ParticleMaker.h"
#include "render/Texture.h"

namespace {

// Steps a maker in equal frames until the particle is released; returns the frames taken.
int FramesUntilReleased(ParticleMaker& maker, float dt, int limit = 100000) {
    // Counts frames from 1 and returns the first frame after which nothing is active. Returns -1
    // if that has not happened within the limit.
    for (int frame = 1; frame <= limit; ++frame) {
        maker.Update(dt);
        if (maker.Active().empty()) return frame;
    }
    return -1;
}

// A bare texture whose only use here is as a distinct pointer for splitting batches.
class FakeTexture : public Texture {
public:
    FakeTexture() : Texture(0) {}
    uint32_t GetFormat() const override { return 0; }
};

}  // namespace

TEST(ParticleMaker, PoolsHandOutReuseAndGrowByMode) {
    zvSmokeMaker maker(nullptr, "Smoke.ZVT");
    EXPECT_EQ(maker.FreeCount(), 500u);
    std::vector<Particle*> first;
    for (int i = 0; i < 500; ++i) first.push_back(maker.Acquire(ParticleMaker::kAcquireGrow));
    EXPECT_EQ(maker.FreeCount(), 0u);
    // With the free list empty, kAcquireNone gives null, while kAcquireGrow goes past the
    // 500-particle pool and makes a 501st.
    EXPECT_EQ(maker.Acquire(ParticleMaker::kAcquireNone), nullptr);

    Particle* extra = maker.Acquire(ParticleMaker::kAcquireGrow);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(maker.Active().size(), 501u);

    // The oldest active particle comes back reset and moves to the end of the list.
    first[0]->position = {5.0f, 5.0f, 5.0f};
    first[0]->color[3] = 0.2f;
    // kAcquireOldest recycles the front of the active list instead of growing, so the active count
    // stays at 501.
    Particle* oldest = maker.Acquire(ParticleMaker::kAcquireOldest);
    EXPECT_EQ(oldest, first[0]);
    EXPECT_EQ(maker.Active().back(), first[0]);
    EXPECT_EQ(maker.Active().front(), first[1]);
    EXPECT_EQ(maker.Active().size(), 501u);
    EXPECT_EQ(oldest->position.x, 0.0f);
    EXPECT_EQ(oldest->color[3], 1.0f);

    // A released particle object is handed out again, reset.
    maker.Release(0);
    EXPECT_EQ(maker.FreeCount(), 1u);
    first[1]->velocity = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(maker.Acquire(ParticleMaker::kAcquireNone), first[1]);
    EXPECT_EQ(first[1]->velocity.y, 0.0f);
}

TEST(ParticleMaker, SparkFadesWithLifeSquaredFallsAndLivesOneSecond) {
    zvSparkMaker maker(nullptr);
    EXPECT_EQ(maker.FreeCount(), 5000u);
    Particle* spark = maker.Acquire(ParticleMaker::kAcquireGrow);
    // After 4 × 0.125 = 0.5 s, alpha is (1 − 0.5)² = 0.25.
    for (int i = 0; i < 4; ++i) maker.Update(0.125f);
    EXPECT_NEAR(spark->color[3], 0.25f, 1e-6f);
    // Four steps of 0.125 s at 19.62 per second²: v = −9.81, y = −19.62 × 0.125² × (1+2+3+4).
    EXPECT_NEAR(spark->velocity.y, -9.81f, 1e-4f);
    EXPECT_NEAR(spark->position.y, -19.62f * 0.015625f * 10.0f, 1e-4f);
    // The remaining half second takes 4 more frames of 0.125 s, one second in all.
    EXPECT_EQ(FramesUntilReleased(maker, 0.125f), 4);
}

TEST(ParticleMaker, FireAndSmokeFadeByTheirDivisors) {
    struct Case {
        const char* name;
        bool smoke;
        int n;
        float lifetime;  // seconds until released
    };
    // Fire with fadeRate 1.5/n lives n × 2/3 s: 4/3 for n = 2 and 8/3 for n = 4. Smoke loses 3/n
    // alpha per second and lasts n × 0.99/3 s, which is 0.99 s for n = 3 and 8.25 s for n = 25.
    const Case cases[] = {
        {"fire n 2", false, 2, 4.0f / 3.0f},
        {"fire n 4", false, 4, 8.0f / 3.0f},
        {"smoke n 3", true, 3, 0.99f},
        {"wreck smoke n 25", true, 25, 25.0f * 0.99f / 3.0f},
    };
    const float dt = 0.001f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvFireMaker fire(nullptr);
        zvSmokeMaker smoke(nullptr, "Smoke.ZVT");
        // The cast to the base class gives both branches of the conditional one type.
        ParticleMaker& maker = c.smoke ? static_cast<ParticleMaker&>(smoke) : fire;
        Particle* p = maker.Acquire(ParticleMaker::kAcquireGrow);
        if (c.smoke) {
            static_cast<SmokeParticle*>(p)->n = static_cast<uint8_t>(c.n);
        } else {
            static_cast<FireParticle*>(p)->fadeRate = 1.5f / static_cast<float>(c.n);
        }
        int frames = FramesUntilReleased(maker, dt);
        // Allows up to 3 steps of slack for where the release falls.
        EXPECT_NEAR(frames * dt, c.lifetime, 3 * dt);
    }
}

TEST(ParticleMaker, SmokeKeepsItsDivisorWhenReused) {
    zvSmokeMaker maker(nullptr, "Smoke.ZVT");
    auto* wreck = static_cast<SmokeParticle*>(maker.Acquire(ParticleMaker::kAcquireGrow));
    wreck->n = 25;
    // Zero alpha makes the next update release it.
    wreck->color[3] = 0.0f;
    maker.Update(0.01f);
    ASSERT_TRUE(maker.Active().empty());
    auto* trail = static_cast<SmokeParticle*>(maker.Acquire(ParticleMaker::kAcquireGrow));
    // The released object is handed out again with n still 25. Over 1 s its alpha drops by 3/25,
    // not by 3/3.
    ASSERT_EQ(trail, wreck);
    maker.Update(1.0f);
    EXPECT_NEAR(trail->color[3], 1.0f - 3.0f / 25.0f, 1e-6f);
}

TEST(ParticleMaker, MoveOnceMovesExactlyOneStep) {
    zvSmokeMaker maker(nullptr, "Smoke.ZVT");
    Particle* once = maker.Acquire(ParticleMaker::kAcquireGrow);
    Particle* always = maker.Acquire(ParticleMaker::kAcquireGrow);
    static_cast<SmokeParticle*>(once)->n = 25;
    static_cast<SmokeParticle*>(always)->n = 25;
    // With velocity 2, three 0.5 s updates leave the flagged particle at x = 1, one step, and the
    // other at x = 3.
    once->flags |= kParticleMoveOnce;
    once->velocity = always->velocity = {2.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) maker.Update(0.5f);
    EXPECT_FLOAT_EQ(once->position.x, 1.0f);
    EXPECT_FLOAT_EQ(always->position.x, 3.0f);
}

TEST(ParticleMaker, ReleaseDuringUpdateAgesTheMovedParticleNextTime) {
    zvSparkMaker maker(nullptr);
    auto* dying = static_cast<SparkParticle*>(maker.Acquire(ParticleMaker::kAcquireGrow));
    auto* next = static_cast<SparkParticle*>(maker.Acquire(ParticleMaker::kAcquireGrow));
    // Life 0.05 runs out within the 0.1 s update. The particle after it is moved into the freed
    // slot and keeps life 1 until the next update.
    dying->life = 0.05f;
    maker.Update(0.1f);
    ASSERT_EQ(maker.Active().size(), 1u);
    EXPECT_FLOAT_EQ(next->life, 1.0f);  // moved into the released slot: skipped this update
}

TEST(ParticleQuads, RadiusAndCornersFaceTheCamera) {
    SparkParticle spark;
    spark.Reset();
    // The side must lie between 1.25 and 3.75. The radius is half the quad's diagonal, side / 2 ×
    // √2.
    float side = spark.quads[0].width;
    EXPECT_GE(side, 1.25f);
    EXPECT_LE(side, 3.75f);
    EXPECT_NEAR(spark.radius, side / 2.0f * std::sqrt(2.0f), 1e-5f);

    ExplosionParticle boom;
    boom.Init(40.0f);
    boom.position = {10.0f, 20.0f, 30.0f};
    boom.color[0] = 1.0f;
    boom.color[1] = 0.5f;
    boom.color[2] = 0.0f;
    boom.color[3] = -0.2f;  // faded past zero: held at 0, never a wrapped byte
    Particle* list[] = {&boom};
    ParticleVertex v[4];
    std::vector<ParticleBatch> batches;
    // The camera looks along +x: its right is −z, its up +y.
    ASSERT_EQ(BuildParticleQuads(list, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, v, batches), 1u);
    EXPECT_FLOAT_EQ(v[0].z, 50.0f);  // top-left: x offset −20 along −z, y offset +20
    EXPECT_FLOAT_EQ(v[0].y, 40.0f);
    EXPECT_FLOAT_EQ(v[3].z, 10.0f);  // bottom-right
    EXPECT_FLOAT_EQ(v[3].y, 0.0f);
    // Red 255, green 0.5 × 255 truncated to 127, blue 0, and alpha −0.2 held at 0.
    EXPECT_EQ(v[0].color, 0x00FF7F00u);
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[0].v, 0.0f);  // the top of the quad takes the top of the texture
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_EQ(v[3].v, 1.0f);

    // A quarter turn about the view direction puts the corner (−20, 20) at (−20, −20).
    boom.angle = static_cast<float>(M_PI / 2.0);
    batches.clear();
    // With right now +x, the rotated top-left offset (−20, −20) puts the corner at x = 10 − 20 =
    // −10 and y = 20 − 20 = 0.
    BuildParticleQuads(list, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, v, batches);
    EXPECT_NEAR(v[0].x, -10.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, 0.0f, 1e-4f);
}

TEST(ParticleQuads, BatchesFollowRunsOfTextureAndShader) {
    FakeTexture a;
    FakeTexture b;
    std::vector<SmokeParticle> particles(4);
    std::vector<Particle*> list;
    for (SmokeParticle& p : particles) {
        p.Reset();
        list.push_back(&p);
    }
    std::vector<ParticleVertex> v(16);
    struct Case {
        const char* name;
        Texture* textures[4];
        uint16_t shaders[4];
        std::vector<uint32_t> runs;
    };
    // A batch ends wherever the texture or shader differs from the previous particle's. Particles
    // are not reordered, so alternating textures give four runs of one.
    const Case cases[] = {
        {"alternating textures", {&a, &b, &a, &b}, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {"sorted by texture", {&a, &a, &b, &b}, {0, 0, 0, 0}, {2, 2}},
        {"shader change splits a run", {&a, &a, &a, &a}, {0, 1, 1, 0}, {1, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 4; ++i) {
            particles[i].texture = c.textures[i];
            particles[i].shaderIndex = c.shaders[i];
        }
        std::vector<ParticleBatch> batches;
        BuildParticleQuads(list, {1, 0, 0}, {0, 1, 0}, v.data(), batches);
        std::vector<uint32_t> runs;
        for (const ParticleBatch& batch : batches) runs.push_back(batch.quadCount);
        EXPECT_EQ(runs, c.runs);
    }
}
