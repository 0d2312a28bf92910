// The particles of the client's short-lived effects: a common record (position, velocity, colour,
// camera-facing quads) and the four kinds the particle makers hand out. A particle object lives in
// its maker's pool and is reset whenever it is handed out again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Math3D.h"

class Texture;

// One camera-facing rectangle of a particle: texture rectangle, then the rectangle in world
// distances relative to the particle's position (x to the camera's right, y up).
struct ParticleQuad {
    float left, top, right, bottom;
    float xOffset, yOffset, width, height;
};

enum ParticleFlags : uint16_t {
    kParticleMoving = 1u << 0,
    kParticleMoveOnce = 1u << 3,
    kParticleVisible = 1u << 5,
};

class Particle {
public:
    Particle() = default;
    virtual ~Particle() = default;
    Particle(const Particle&) = delete;
    Particle& operator=(const Particle&) = delete;

    // Back to a fresh particle: at the origin, at rest, white and opaque, no quads, moving; the
    // texture stays.
    virtual void Reset();

    // radius = the largest distance of a quad's far corner from the particle's position.
    void UpdateRadius();

    Vec3 position{0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    Vec3 velocity{0.0f, 0.0f, 0.0f};
    float angle = 0.0f;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Texture* texture = nullptr;
    uint16_t shaderIndex = 0;
    uint16_t flags = 0;
    std::vector<ParticleQuad> quads;
};

// One quad of side `size` with the whole texture, its lower-left corner at (x, y).
ParticleQuad SquareQuad(float x, float y, float size);

class AnimatedTexture;

class ExplosionParticle : public Particle {
public:
    ExplosionParticle();
    ~ExplosionParticle() override;
    void Reset() override;
    // The particle draws and owns this animation (a copy made for it); the one it had is deleted.
    void SetAnimation(AnimatedTexture* animation);
    AnimatedTexture* Animation() const { return animation_.get(); }
    // Reset, then one quad of side size, centred on the particle shifted by (anchorX, anchorY)
    // times the size.
    void Init(float size, float anchorX = 0.0f, float anchorY = 0.0f);

private:
    std::unique_ptr<AnimatedTexture> animation_;
};

class FireParticle : public Particle {
public:
    void Reset() override;
    float fadeRate = 0.0f;  // alpha lost per second
    int8_t spin = 0;        // radians per second
};

class SmokeParticle : public Particle {
public:
    // Draws the fade divisor and spin once; they stay with the object through its later lives.
    SmokeParticle();
    void Reset() override;
    uint8_t n = 2;  // fade divisor: alpha falls by 3 ÷ n per second
    int8_t spin = 0;
};

class SparkParticle : public Particle {
public:
    void Reset() override;
    float life = 1.0f;
};
