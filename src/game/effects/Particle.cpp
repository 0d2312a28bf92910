/*
 * Resets the particle kinds to their starting state for each life in the maker's pool. The base
 * Reset clears the shared record; each kind then adds its own quad, draws its random values and
 * recomputes the radius from its quads.
 */
#include "game/effects/Particle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/SharedName.h"
#include "render/AnimatedTexture.h"

void Particle::Reset() {
    position = {0.0f, 0.0f, 0.0f};
    velocity = {0.0f, 0.0f, 0.0f};
    radius = 0.0f;
    angle = 0.0f;
    color[0] = color[1] = color[2] = color[3] = 1.0f;
    shaderIndex = 0;
    // Sets bits 0 to 2, kParticleMoving among them, and clears kParticleMoveOnce and bit 4;
    // kParticleVisible keeps its value.
    flags = static_cast<uint16_t>((flags | 0x7u) & ~(kParticleMoveOnce | (1u << 4)));
    quads.clear();
}

void Particle::UpdateRadius() {
    float largest = 0.0f;
    for (const ParticleQuad& q : quads) {
        // Only the corner at offset plus size counts: the 3-wide quad at (-1.5, -1.5) gives (1.5,
        // 1.5) and a radius of √4.5 ≈ 2.12.
        float x = q.xOffset + q.width;
        float y = q.yOffset + q.height;
        largest = std::max(largest, x * x + y * y);
    }
    radius = std::sqrt(largest);
}

ParticleQuad SquareQuad(float x, float y, float size) { return {0.0f, 0.0f, 1.0f, 1.0f, x, y, size, size}; }

ExplosionParticle::ExplosionParticle() = default;
ExplosionParticle::~ExplosionParticle() = default;

void ExplosionParticle::SetAnimation(AnimatedTexture* animation) {
    animation_.reset(animation);
    texture = animation;
}

void ExplosionParticle::Reset() {
    Particle::Reset();
    quads.push_back(SquareQuad(-50.0f, -50.0f, 100.0f));
    UpdateRadius();
}

void ExplosionParticle::Init(float size, float anchorX, float anchorY) {
    Reset();
    quads.clear();
    // Replaces the 100-wide quad Reset added: size 10 with anchor (0.5, 0) gives a quad from (0,
    // -5) to (10, 5).
    quads.push_back(SquareQuad(-size / 2.0f + size * anchorX, -size / 2.0f + size * anchorY, size));
    UpdateRadius();
}

void FireParticle::Reset() {
    Particle::Reset();
    // n is 2, 3 or 4, so fadeRate is 0.75, 0.5 or 0.375; spin lies from -10 to 9.
    int n = EngineRand() % 3 + 2;
    fadeRate = 1.5f / static_cast<float>(n);
    spin = static_cast<int8_t>(EngineRand() % 20 - 10);
    angle = RandomFloat(0.0f, 1.0f) * 2.0f * std::numbers::pi_v<float>;
    quads.push_back(SquareQuad(-1.5f, -1.5f, 3.0f));
    UpdateRadius();
}

// Smoke starts every life at angle 0; its spin turns it.
SmokeParticle::SmokeParticle()
    : n(static_cast<uint8_t>(EngineRand() % 3 + 2)), spin(static_cast<int8_t>(EngineRand() % 20 - 10)) {}

void SmokeParticle::Reset() {
    Particle::Reset();
    quads.push_back(SquareQuad(-1.5f, -1.5f, 3.0f));
    UpdateRadius();
}

void SparkParticle::Reset() {
    Particle::Reset();
    life = 1.0f;
    // side runs from 1.25 to 3.75.
    float side = (RandomFloat(0.0f, 1.0f) * 0.5f + 0.25f) * 5.0f;
    quads.push_back(SquareQuad(-side / 2.0f, -side / 2.0f, side));
    UpdateRadius();
}
