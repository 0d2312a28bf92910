// The three particle makers with a texture of their own: fire, smoke and sparks.
#include <algorithm>
#include <array>

#include "game/effects/ParticleMaker.h"
#include "render/Texture.h"
#include "render/Video.h"

namespace {
// A maker takes one shader per name in its list.
constexpr std::array<const char*, 1> kAddShader{"zvParticle_Add.ZVS"};
// Smoke uses two shaders, fire and sparks use one.
constexpr std::array<const char*, 2> kModAddShaders{"zvParticle_Mod.ZVS", "zvParticle_Add.ZVS"};

Texture* MakerTexture(Video* video, const SharedName& name) {
    // With no video device the maker's texture is null, and so is every particle's texture.
    return video != nullptr ? video->GetTexture(name) : nullptr;
}

template <typename Kind>
Particle* NewParticle(Texture* texture) {
    auto* particle = new Kind();
    // The particle is reset before the texture is set, so the reset cannot clear it; the caller
    // puts it into owned.
    particle->Reset();
    particle->texture = texture;
    return particle;
}
}  // namespace

const EntityClassInfo& zvFireMaker::Info() {
    static EntityClassInfo info{"zvFireMaker", MessageIdFromName("zvFireMaker")};
    return info;
}

zvFireMaker::zvFireMaker(Video* video) : ParticleMakerEntity(video, 500, kAddShader) {
    texture = MakerTexture(video, "Fire.ZVT");
    RegisterHandlers();
}

Particle* zvFireMaker::CreateParticle() {
    owned.emplace_back(NewParticle<FireParticle>(texture));
    return owned.back().get();
}

bool zvFireMaker::Age(Particle* particle, float dt) {
    auto* fire = static_cast<FireParticle*>(particle);
    // Alpha falls by fadeRate per second and is clamped at 0: alpha 0.5, fadeRate 2 and dt 0.3
    // give 0, and the fire is released.
    fire->color[3] = std::max(0.0f, fire->color[3] - fire->fadeRate * dt);
    fire->angle += static_cast<float>(fire->spin) * dt;
    return fire->color[3] == 0.0f;
}

const EntityClassInfo& zvSmokeMaker::Info() {
    static EntityClassInfo info{"zvSmokeMaker", MessageIdFromName("zvSmokeMaker")};
    return info;
}

zvSmokeMaker::zvSmokeMaker(Video* video, const SharedName& textureName)
    : ParticleMakerEntity(video, 500, kModAddShaders) {
    texture = MakerTexture(video, textureName);
    RegisterHandlers();
}

Particle* zvSmokeMaker::CreateParticle() {
    owned.emplace_back(NewParticle<SmokeParticle>(texture));
    return owned.back().get();
}

bool zvSmokeMaker::Age(Particle* particle, float dt) {
    auto* smoke = static_cast<SmokeParticle*>(particle);
    // Alpha falls by 3 / n per second without a clamp: n = 6 and dt 0.1 take 0.05, and the last
    // step can go below zero.
    smoke->color[3] -= 3.0f * dt / static_cast<float>(smoke->n);
    smoke->angle += static_cast<float>(smoke->spin) * dt;
    // The threshold is 0.01, so a smoke puff is released without its alpha having to reach exactly
    // zero.
    return smoke->color[3] <= 0.01f;
}

const EntityClassInfo& zvSparkMaker::Info() {
    static EntityClassInfo info{"zvSparkMaker", MessageIdFromName("zvSparkMaker")};
    return info;
}

zvSparkMaker::zvSparkMaker(Video* video) : ParticleMakerEntity(video, 5000, kAddShader) {
    texture = MakerTexture(video, "Spark.ZVT");
    // Pulls sparks along -Y at 19.62 units per second squared; MoveParticles adds it to each
    // velocity before moving.
    acceleration = {0.0f, -19.62f, 0.0f};
    RegisterHandlers();
}

Particle* zvSparkMaker::CreateParticle() {
    owned.emplace_back(NewParticle<SparkParticle>(texture));
    return owned.back().get();
}

bool zvSparkMaker::Age(Particle* particle, float dt) {
    auto* spark = static_cast<SparkParticle*>(particle);
    spark->life -= dt;
    // Alpha is the square of the remaining life: 0.5 seconds left gives 0.25, and a life above 1
    // gives alpha above 1.
    spark->color[3] = spark->life * spark->life;
    return spark->life <= 0.0f;
}
