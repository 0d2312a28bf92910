// Particle makers: one client entity per effect kind (fire, smoke, sparks, explosion sprites).
// A maker keeps a pool of particle objects, hands them out to whoever spawns an effect, moves the
// live ones each update, ages them by its own rule and releases the faded ones, and draws all
// visible ones as camera-facing quads through one dynamic vertex buffer, one draw per run of
// particles sharing texture and shader. The client game makes one maker of each kind, adds them
// to its dispatcher and parents their render blocks to the frame's shared parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "game/effects/EffectVertex.h"
#include "game/effects/Particle.h"
#include "render/ParamBlock.h"

class Camera;
class IndexBuffer;
class Shader;
class Texture;
class Video;
class VertexFormat;
struct DynamicBuffer;

// A run of consecutive quads drawn with one texture and one shader.
struct ParticleBatch {
    Texture* texture;
    uint16_t shaderIndex;
    uint32_t quadCount;
};

// Vertices per dynamic buffer; a frame with more visible quads is drawn in several fills.
inline constexpr uint32_t kParticleVertexCapacity = 10000;
inline constexpr uint32_t kParticleQuadCapacity = kParticleVertexCapacity / 4;

// Writes the four vertices of every quad of the particles, in order, facing the camera (right and
// up are its axes), into out (4 per quad), and appends one batch per run of equal texture frame and
// shader index. Returns the quads written.
uint32_t BuildParticleQuads(std::span<Particle* const> particles, const Vec3& right, const Vec3& up,
                            ParticleVertex* out, std::vector<ParticleBatch>& batches);

// The parameter block the makers' shaders read "Tex0" from, with the buffers all makers' draws use.
class ParticleRenderable : public ParamBlock {
public:
    // Without a video device (or a device that makes nothing) there are no buffers and nothing is drawn.
    explicit ParticleRenderable(Video* video);
    ~ParticleRenderable() override;

    bool CanDraw() const;

    Video* video;
    int32_t texId;
    VertexFormat* format = nullptr;
    DynamicBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    std::vector<ParticleBatch> batches;
};

class ParticleMaker : public MessageReceiver {
public:
    // Acquire modes when the pool is exhausted.
    enum AcquireMode : int { kAcquireNone = 0, kAcquireOldest = 1, kAcquireGrow = 2 };

    // poolSize empty slots; one shader per name from the device's cache, parented to the renderable.
    ParticleMaker(Video* video, uint32_t poolSize, std::span<const char* const> shaderNames);
    ~ParticleMaker() override;

    // The messages are handled by each maker class's own map (ParticleMakerEntity).
    bool CanHandle(MessageId) override { return false; }
    uint32_t HandleMessage(MessageId, void*, uint32_t, uint32_t) override { return 0; }

    // A fresh particle, or none (see AcquireMode).
    Particle* Acquire(int mode);
    // Moves active entry index back to the free pool; later entries move down.
    void Release(size_t index);
    void SetAcceleration(const Vec3& a) { acceleration = a; }

    // Moves the moving particles by their velocities (after the acceleration).
    virtual void MoveParticles(float dt);
    virtual Particle* CreateParticle() = 0;
    // Moves, then ages and releases by the maker's rule.
    virtual void Update(float dt);
    virtual void Render(const RenderInfo& info);

    const std::vector<Particle*>& Active() const { return active; }
    size_t FreeCount() const { return freePool.size(); }
    ParticleRenderable& Renderable() { return renderable; }

    Vec3 acceleration{0.0f, 0.0f, 0.0f};

protected:
    // The maker's age rule for one particle; true when it is to be released.
    virtual bool Age(Particle* particle, float dt) = 0;

    uint32_t OnUpdate(float* dt);
    uint32_t OnRender(RenderInfo* info);

    std::vector<std::unique_ptr<Particle>> owned;  // every particle object made
    std::vector<Particle*> freePool;               // null slots are made on first use
    std::vector<Particle*> active;
    ParticleRenderable renderable;
    std::vector<Shader*> shaders;
    std::vector<Particle*> visible;
    Texture* texture = nullptr;  // given to every particle the maker creates; owned
};

// The entity shape of one maker class: the name, type id and the two handlers.
template <typename Derived>
class ParticleMakerEntity : public Receiver<Derived, ParticleMaker> {
public:
    using Receiver<Derived, ParticleMaker>::Receiver;

protected:
    void RegisterHandlers() {
        Receiver<Derived, ParticleMaker>::template RegisterHandler<&Derived::OnUpdate>(zvUpdate);
        Receiver<Derived, ParticleMaker>::template RegisterHandler<&Derived::OnRender>(zvRender);
    }
};

class zvFireMaker : public ParticleMakerEntity<zvFireMaker> {
public:
    static const EntityClassInfo& Info();
    explicit zvFireMaker(Video* video);
    Particle* CreateParticle() override;

protected:
    bool Age(Particle* particle, float dt) override;
};

class zvSmokeMaker : public ParticleMakerEntity<zvSmokeMaker> {
public:
    static const EntityClassInfo& Info();
    zvSmokeMaker(Video* video, const SharedName& textureName);
    Particle* CreateParticle() override;

protected:
    bool Age(Particle* particle, float dt) override;
};

class zvSparkMaker : public ParticleMakerEntity<zvSparkMaker> {
public:
    static const EntityClassInfo& Info();
    explicit zvSparkMaker(Video* video);
    Particle* CreateParticle() override;

protected:
    bool Age(Particle* particle, float dt) override;
};
