/*
 * Pools, moves, culls and draws camera-facing particles for one maker. Acquire moves particles
 * into the active list. Update steps them by the shared acceleration and returns the ones Age
 * reports to the pool. Render culls the active list against the camera, writes the visible quads
 * into the dynamic buffer and draws one indexed call per batch of equal texture frame and shader,
 * with index ranges taken from an index buffer filled once.
 */
#include "game/effects/ParticleMaker.h"

#include <algorithm>
#include <cmath>

#include "core/SharedName.h"
#include "render/Camera.h"
#include "render/IndexBuffer.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"

namespace {

// Outside the frustum when the centre lies at least the radius behind one of the six sides.
bool SphereVisible(const Camera& camera, const Vec3& p, float radius) {
    for (const FrustumPlane& plane : camera.planes) {
        // A distance of -3 with radius 2 gives -3 ≤ -2, so the sphere is culled; with radius 4 it
        // still reaches inside and is kept.
        if (plane.a * p.x + plane.b * p.y + plane.c * p.z - plane.w <= -radius) return false;
    }
    return true;
}

Vec3 Along(const Vec3& p, const Vec3& right, const Vec3& up, float x, float y) {
    return {p.x + right.x * x + up.x * y, p.y + right.y * x + up.y * y, p.z + right.z * x + up.z * y};
}

}  // namespace

uint32_t BuildParticleQuads(std::span<Particle* const> particles, const Vec3& right, const Vec3& up,
                            ParticleVertex* out, std::vector<ParticleBatch>& batches) {
    uint32_t written = 0;
    Texture* lastTexture = nullptr;
    int32_t lastShader = -1;
    for (Particle* particle : particles) {
        Texture* frame = particle->texture != nullptr ? particle->texture->Current() : nullptr;
        // A batch starts whenever the frame or the shader changes: A (frame T, shader 0, 2 quads),
        // B (T, 0, 1 quad) and C (T, 1, 1 quad) give {T, 0, 3} and {T, 1, 1}, and 4 is returned.
        if (batches.empty() || frame != lastTexture || particle->shaderIndex != lastShader) {
            batches.push_back({frame, particle->shaderIndex, 0});
            lastTexture = frame;
            lastShader = particle->shaderIndex;
        }
        uint32_t color = PackVertexColor(particle->color);
        float c = 1.0f;
        float s = 0.0f;
        if (particle->angle != 0.0f) {
            c = std::cos(particle->angle);
            s = std::sin(particle->angle);
        }
        for (const ParticleQuad& q : particle->quads) {
            // Top-left, top-right, bottom-left, bottom-right: the triangles (0, 1, 2) and
            // (1, 3, 2) turn clockwise as the camera sees them, so back-face culling keeps them.
            const float corners[4][4] = {
                {q.xOffset, q.yOffset + q.height, q.left, q.top},
                {q.xOffset + q.width, q.yOffset + q.height, q.right, q.top},
                {q.xOffset, q.yOffset, q.left, q.bottom},
                {q.xOffset + q.width, q.yOffset, q.right, q.bottom},
            };
            for (const auto& corner : corners) {
                // Turns the corner by angle in the camera plane: at π/2 the corner (1, 0) moves to
                // (0, 1).
                float x = corner[0] * c - corner[1] * s;
                float y = corner[0] * s + corner[1] * c;
                Vec3 p = Along(particle->position, right, up, x, y);
                *out++ = {p.x, p.y, p.z, color, corner[2], corner[3]};
            }
            ++written;
        }
        batches.back().quadCount += static_cast<uint32_t>(particle->quads.size());
    }
    return written;
}

ParticleRenderable::ParticleRenderable(Video* video) : video(video) {
    // Added even without a device so texId is set; the buffers then stay null and CanDraw is
    // false.
    texId = Add("Tex0", kParamTexture, false);
    if (video == nullptr) return;
    format = video->CreateVertexFormat(kEffectVertexElements);
    vertices = video->CreateDynamicVertexBuffer(sizeof(ParticleVertex), kParticleVertexCapacity, true);
    indices = video->CreateIndexBuffer(kParticleQuadCapacity * 6, kParticleVertexCapacity, false, true);
    if (indices == nullptr) return;
    // Filled once for the whole capacity; each draw picks its range by offset.
    auto* out = static_cast<uint16_t*>(indices->Lock({0, kParticleQuadCapacity * 6}, 0));
    if (out == nullptr) return;
    FillQuadIndices(out, kParticleQuadCapacity);
    indices->Unlock();
}

ParticleRenderable::~ParticleRenderable() {
    if (vertices != nullptr) delete vertices->vertices;
    delete vertices;
    delete indices;
    delete format;
}

bool ParticleRenderable::CanDraw() const {
    return video != nullptr && format != nullptr && vertices != nullptr && vertices->vertices != nullptr &&
           indices != nullptr;
}

ParticleMaker::ParticleMaker(Video* video, uint32_t poolSize, std::span<const char* const> shaderNames)
    : freePool(poolSize, nullptr), renderable(video) {
    if (video == nullptr) return;
    for (const char* name : shaderNames) {
        Shader* shader = video->CreateShader(name);
        if (shader != nullptr) shader->SetParent(&renderable);
        // A failed shader is still pushed as null, so each shader index keeps the position of its
        // name.
        shaders.push_back(shader);
    }
}

ParticleMaker::~ParticleMaker() {
    for (Shader* shader : shaders) delete shader;
    delete texture;
}

Particle* ParticleMaker::Acquire(int mode) {
    Particle* particle = nullptr;
    // A free slot comes first, then a new particle under kAcquireGrow, then under kAcquireOldest
    // the active front, the earliest still active; otherwise null.
    if (!freePool.empty()) {
        particle = freePool.back();
        freePool.pop_back();
        if (particle == nullptr) {
            particle = CreateParticle();
        } else {
            particle->Reset();
        }
    } else if (mode == kAcquireGrow) {
        particle = CreateParticle();
    } else if (mode == kAcquireOldest && !active.empty()) {
        particle = active.front();
        active.erase(active.begin());
        particle->Reset();
    } else {
        return nullptr;
    }
    active.push_back(particle);
    return particle;
}

void ParticleMaker::Release(size_t index) {
    // An index past the end is ignored; erase keeps the order, so the front stays the oldest.
    if (index >= active.size()) return;
    freePool.push_back(active[index]);
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(index));
}

void ParticleMaker::MoveParticles(float dt) {
    if (active.empty()) return;
    // Velocity changes before position: with acceleration (0, -10, 0), dt 0.1 and a particle at
    // rest, velocity becomes (0, -1, 0) and the particle drops 0.1.
    bool accelerate = acceleration.x != 0.0f || acceleration.y != 0.0f || acceleration.z != 0.0f;
    Vec3 a = Vec3::Scale(acceleration, dt);
    for (Particle* p : active) {
        if (!(p->flags & kParticleMoving)) continue;
        if (accelerate) p->velocity = Vec3::Add(p->velocity, a);
        p->position = Vec3::Add(p->position, Vec3::Scale(p->velocity, dt));
        // A move-once particle takes one step, then stays until Reset sets kParticleMoving again.
        if (p->flags & kParticleMoveOnce) p->flags = static_cast<uint16_t>(p->flags & ~kParticleMoving);
    }
}

// A released particle's slot is taken by the next one, which is aged in the next update.
void ParticleMaker::Update(float dt) {
    MoveParticles(dt);
    for (size_t i = 0; i < active.size(); ++i) {
        if (Age(active[i], dt)) Release(i);
    }
}

void ParticleMaker::Render(const RenderInfo& info) {
    // Shader 0's pass mask decides for the whole maker whether this layer draws; without a device
    // there are no shaders.
    if (shaders.empty() || shaders[0] == nullptr || !(shaders[0]->GetPassMask() & info.layerBit)) return;
    if (!renderable.CanDraw() || info.camera == nullptr) return;
    const Camera& camera = *info.camera;
    visible.clear();
    for (Particle* p : active) {
        if (SphereVisible(camera, p->position, p->radius)) {
            p->flags = static_cast<uint16_t>(p->flags | kParticleVisible);
            visible.push_back(p);
        } else {
            p->flags = static_cast<uint16_t>(p->flags & ~kParticleVisible);
        }
    }
    renderable.batches.clear();
    if (visible.empty()) return;

    // Rows 0 and 1 of the camera's rotation give the right and up axes.
    Matrix4 axes = Matrix4::FromQuaternion(camera.orientation);
    Vec3 right{axes.m[0][0], axes.m[0][1], axes.m[0][2]};
    Vec3 up{axes.m[1][0], axes.m[1][1], axes.m[1][2]};
    Video* video = renderable.video;
    DynamicBuffer* ring = renderable.vertices;

    // The buffer holds 2,500 quads: larger frames are filled and drawn in several rounds, a
    // particle never split across two.
    size_t next = 0;
    while (next < visible.size()) {
        size_t end = next;
        uint32_t quads = 0;
        // Whole particles are taken while they fit: with 1500, 1500 and 10 quads, the first round
        // holds the first particle and the second the other two (1510).
        while (end < visible.size() && quads + visible[end]->quads.size() <= kParticleQuadCapacity) {
            quads += static_cast<uint32_t>(visible[end]->quads.size());
            ++end;
        }
        if (end == next) {
            ++next;  // a single particle with more quads than the buffer holds is not drawn
            continue;
        }
        std::span<Particle* const> round(visible.data() + next, end - next);
        next = end;
        if (quads == 0) continue;
        auto* out = static_cast<ParticleVertex*>(DynamicBufferLock(ring, quads * 4));
        // A failed lock ends this round and every later one for the frame.
        if (out == nullptr) return;
        // Rebuilt per round, so after several rounds only the last round's batches remain.
        renderable.batches.clear();
        BuildParticleQuads(round, right, up, out, renderable.batches);
        ring->vertices->Unlock();
        ring->vertices->SetBase(ring->cursor);
        uint32_t q0 = 0;
        for (const ParticleBatch& batch : renderable.batches) {
            Shader* shader = batch.shaderIndex < shaders.size() ? shaders[batch.shaderIndex] : nullptr;
            if (shader != nullptr && batch.quadCount > 0) {
                renderable.SetTexture(renderable.texId, batch.texture);
                video->SetVertexBuffer(0, ring->vertices);
                video->SetIndexBuffer(renderable.indices);
                video->SetVertexFormat(renderable.format);
                video->SetShader(shader, info.layer);
                video->DrawIndexed({q0 * 6, batch.quadCount * 6}, {q0 * 4, batch.quadCount * 4}, kPrimTriangleList);
            }
            // q0 advances past batches skipped for a null shader too, so later batches still find
            // their quads.
            q0 += batch.quadCount;
        }
        ring->cursor += quads * 4;
    }
}

uint32_t ParticleMaker::OnUpdate(float* dt) {
    Update(*dt);
    return 1;
}

uint32_t ParticleMaker::OnRender(RenderInfo* info) {
    Render(*info);
    return 1;
}
