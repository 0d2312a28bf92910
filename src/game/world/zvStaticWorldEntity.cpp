/*
 * Places a static scenery mesh in the world and answers three messages for it: the visibility
 * scene's request for its bounds, the camera's visibility test and the draw of one layer. Every
 * world-space value comes from one placement matrix built from the rotation and position, with the
 * mesh box carried through it. Drawing borrows the owning world's chunks and its "World" shader
 * parameter, so the world must set that matrix just before each part is drawn.
 */
#include "game/world/zvStaticWorldEntity.h"

#include <cmath>

#include "game/world/zvWorld_C.h"
#include "render/Camera.h"
#include "render/Shader.h"
#include "render/Video.h"
#include "render/VideoTypes.h"

const EntityClassInfo& zvStaticWorldEntity::Info() {
    static EntityClassInfo info{"zvStaticWorldEntity", MessageIdFromName("zvStaticWorldEntity")};
    return info;
}

zvStaticWorldEntity::zvStaticWorldEntity() {
    RegisterHandler<&zvStaticWorldEntity::OnVisData>(zvVisData);
    RegisterHandler<&zvStaticWorldEntity::OnVisTest>(zvVisTest);
    RegisterHandler<&zvStaticWorldEntity::OnRender>(zvRender);
}

zvStaticWorldEntity::~zvStaticWorldEntity() = default;

// Row 3 takes the translation, so each of rows 0 to 2 is the rotated image of one local axis; the
// scale field plays no part.
Matrix4 zvStaticWorldEntity::PlacementMatrix() const {
    Matrix4 m = Matrix4::FromQuaternion(rotation);
    m.m[3][0] = position.x;
    m.m[3][1] = position.y;
    m.m[3][2] = position.z;
    return m;
}

Vec3 zvStaticWorldEntity::WorldCentre() const {
    // Without a mesh the entity is treated as a point at its position.
    if (mesh == nullptr) return position;
    return PlacementMatrix().TransformPoint(mesh->box.centre);
}

void zvStaticWorldEntity::WorldBounds(Vec3& centre, Vec3& halfExtents) const {
    if (mesh == nullptr) {
        centre = position;
        halfExtents = {0.0f, 0.0f, 0.0f};
        return;
    }
    const Matrix4 m = PlacementMatrix();
    centre = m.TransformPoint(mesh->box.centre);
    const float h[3] = {mesh->box.halfExtents.x, mesh->box.halfExtents.y, mesh->box.halfExtents.z};
    float out[3];
    // Each world half extent is the sum of the local half extents weighted by the absolute share
    // of each rotated axis in that world axis. For example, a quarter turn that swaps local x and
    // z turns h = (2, 1, 3) into (3, 1, 2).
    for (int a = 0; a < 3; ++a) {
        out[a] = 0.0f;
        for (int b = 0; b < 3; ++b) out[a] += std::fabs(m.m[b][a]) * h[b];
    }
    halfExtents = {out[0], out[1], out[2]};
}

uint32_t zvStaticWorldEntity::OnVisData(VisBounds* bounds) {
    WorldBounds(bounds->centre, bounds->halfExtents);
    // Without a mesh the word is -1, that is, all bits set.
    bounds->extra = static_cast<uint32_t>(mesh != nullptr ? mesh->visWord : -1);
    return 1;
}

uint32_t zvStaticWorldEntity::OnVisTest(VisTestInfo* info) {
    Vec3 centre;
    Vec3 half;
    WorldBounds(centre, half);
    info->visible = info->camera->IsBoxVisible(centre, half) ? 1 : 0;
    return 1;
}

uint32_t zvStaticWorldEntity::OnRender(RenderInfo* info) {
    // Returns 1 even when nothing is drawn, so a missing world, mesh or video is never an error
    // here.
    if (!IsDrawn() || world == nullptr || mesh == nullptr) return 1;
    Video* video = world->GetVideo();
    if (video == nullptr) return 1;
    world->SetWorldMatrix(PlacementMatrix());
    std::vector<WorldChunk>& chunks = world->Chunks();
    for (const WorldMeshPart& part : mesh->parts) {
        // A part is drawn only if its shader has a pass in this layer: for layer 2 the mask must
        // have bit 4 set.
        if (part.shader == nullptr || (part.shader->GetPassMask() & (1u << info->layer)) == 0) continue;
        if (part.chunk < 0 || static_cast<size_t>(part.chunk) >= chunks.size()) continue;
        const WorldChunk& chunk = chunks[static_cast<size_t>(part.chunk)];
        if (chunk.format == nullptr || chunk.indices == nullptr) continue;
        // The whole chunk is skipped unless it has at least one vertex buffer and none of them is
        // null.
        bool buffersMade = !chunk.buffers.empty();
        for (VertexBuffer* buffer : chunk.buffers) buffersMade = buffersMade && buffer != nullptr;
        if (!buffersMade) continue;
        // Stream s is bound to slot s, in the same order as the buffers were made from the file's
        // streams.
        for (size_t s = 0; s < chunk.buffers.size(); ++s) video->SetVertexBuffer(static_cast<uint32_t>(s), chunk.buffers[s]);
        video->SetIndexBuffer(chunk.indices);
        video->SetVertexFormat(chunk.format);
        video->SetShader(part.shader, info->layer);
        video->DrawIndexed({static_cast<uint32_t>(part.firstIndex), static_cast<uint32_t>(part.indexCount)},
                           {static_cast<uint32_t>(part.firstVertex), static_cast<uint32_t>(part.vertexCount)},
                           kPrimTriangleList);
    }
    return 1;
}
