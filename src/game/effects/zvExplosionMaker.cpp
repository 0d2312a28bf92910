/*
 * Implements the explosion-sprite maker on the shared particle base, with a pool of kPoolSize and
 * the one additive shader. It sets no maker texture, so the sprites get none here. Each new
 * particle is reset and kept in owned, which holds it for the maker's life. Aging hands the
 * frame's time to the sprite's animation and releases the sprite once that animation reports it
 * has finished.
 */
#include "game/effects/zvExplosionMaker.h"

#include <array>

#include "render/AnimatedTexture.h"

namespace {
constexpr std::array<const char*, 1> kAddShader{"zvParticle_Add.ZVS"};
}  // namespace

const EntityClassInfo& zvExplosionMaker::Info() {
    static EntityClassInfo info{"zvExplosionMaker", MessageIdFromName("zvExplosionMaker")};
    return info;
}

zvExplosionMaker::zvExplosionMaker(Video* video) : ParticleMakerEntity(video, kPoolSize, kAddShader) {
    RegisterHandlers();
}

Particle* zvExplosionMaker::CreateParticle() {
    auto* particle = new ExplosionParticle();
    particle->Reset();
    owned.emplace_back(particle);
    return particle;
}

bool zvExplosionMaker::Age(Particle* particle, float dt) {
    AnimatedTexture* animation = static_cast<ExplosionParticle*>(particle)->Animation();
    // A sprite with no animation is released at its first aging step.
    if (animation == nullptr) return true;
    animation->Advance(dt);
    return animation->Finished();
}
