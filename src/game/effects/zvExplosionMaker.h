// The explosion particle maker: the flashes of explosions, one camera-facing sprite per
// explosion playing an animation of its own, drawn added to what lies behind. A sprite ages with
// its animation and is released once the animation has finished.
#pragma once

#include "game/effects/ParticleMaker.h"

class zvExplosionMaker : public ParticleMakerEntity<zvExplosionMaker> {
public:
    static const EntityClassInfo& Info();
    static constexpr uint32_t kPoolSize = 500;

    explicit zvExplosionMaker(Video* video);
    Particle* CreateParticle() override;
    Video* GetVideo() const { return renderable.video; }

protected:
    // Advances the particle's animation; true once it has finished (or when it has none).
    bool Age(Particle* particle, float dt) override;
};
