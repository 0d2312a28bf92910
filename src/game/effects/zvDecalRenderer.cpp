/*
 * Draws one frame's decals for the client. DecalList keeps a single process-wide array of decal
 * records; each Add also appends that record's index to the decal's group. The renderer owns a
 * vertex format, a dynamic vertex buffer and an index buffer filled once with quad indices. On
 * layer 1, Render writes four vertices per decal, group by group, and on every layer it makes one
 * indexed draw per group with that group's texture and shader. The update message empties the list
 * and every registered group, so decals must be added again each frame before layer 1 is drawn.
 */
#include "game/effects/zvDecalRenderer.h"

#include <algorithm>

#include "game/effects/EffectVertex.h"
#include "render/IndexBuffer.h"
#include "render/Shader.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"

void DecalList::Add(const DecalRequest* request) {
    std::vector<DecalRecord>& records = Records();
    // The index is the list's size before the record is pushed, so it is exactly the position that
    // record takes.
    request->group->indices.push_back(static_cast<uint32_t>(records.size()));
    DecalRecord record;
    std::copy(request->corners, request->corners + 4, record.corners);
    for (int k = 0; k < 4; ++k) {
        record.uv[k][0] = request->uv[k][0];
        record.uv[k][1] = request->uv[k][1];
    }
    std::copy(request->color, request->color + 4, record.color);
    records.push_back(record);
}

std::vector<DecalRecord>& DecalList::Records() {
    // A function-local static, so every renderer and every caller shares this one list.
    static std::vector<DecalRecord> records;
    return records;
}

const EntityClassInfo& zvDecalRenderer::Info() {
    static EntityClassInfo info{"zvDecalRenderer", MessageIdFromName("zvDecalRenderer")};
    return info;
}

zvDecalRenderer::zvDecalRenderer(Video* video) : video_(video) {
    // The counter only grows, so the first renderer gets 1 and no value is ever given out twice in
    // a process.
    static uint64_t made = 0;
    serial_ = ++made;
    if (video_ != nullptr) {
        format_ = video_->CreateVertexFormat(kEffectVertexElements);
        vertices_ = video_->CreateDynamicVertexBuffer(sizeof(EffectVertex), kVertexCapacity, true);
        indices_ = video_->CreateIndexBuffer(kMaxDecals * 6, kVertexCapacity, false, true);
        if (indices_ != nullptr) {
            auto* out = static_cast<uint16_t*>(indices_->Lock({0, kMaxDecals * 6}, 0));
            if (out != nullptr) {
                // There are 16384 quads, which is 65536 vertices, so the highest index, 65535,
                // still fits the 16-bit entries.
                FillQuadIndices(out, kMaxDecals);
                indices_->Unlock();
            }
        }
    }
    // texId_ is the slot that SetTexture fills per group, and where this renderer's shaders find
    // "Tex0".
    texId_ = Add("Tex0", kParamTexture, false);
    RegisterHandler<&zvDecalRenderer::OnUpdate>(zvUpdate);
    RegisterHandler<&zvDecalRenderer::OnRender>(zvRender);
}

zvDecalRenderer::~zvDecalRenderer() {
    for (Shader* shader : shaders_) delete shader;
    // The inner vertex buffer is deleted before the DynamicBuffer that holds it.
    if (vertices_ != nullptr) delete vertices_->vertices;
    delete vertices_;
    delete indices_;
    delete format_;
}

void zvDecalRenderer::AddGroup(DecalGroup* group) { groups_.push_back(group); }

Shader* zvDecalRenderer::CreateShaderWithParent(const SharedName& name) {
    if (video_ == nullptr) return nullptr;
    Shader* shader = video_->CreateShader(name);
    if (shader != nullptr) {
        shader->SetParent(this);
        shaders_.push_back(shader);
    }
    return shader;
}

void zvDecalRenderer::Update() {
    // Only groups added with AddGroup are emptied here.
    DecalList::Records().clear();
    for (DecalGroup* group : groups_) group->indices.clear();
    builtDecals_ = 0;
}

void zvDecalRenderer::Render(const RenderInfo& info) {
    if (video_ == nullptr || format_ == nullptr || vertices_ == nullptr || vertices_->vertices == nullptr ||
        indices_ == nullptr)
        return;
    const std::vector<DecalRecord>& records = DecalList::Records();
    // Vertices are built only on layer 1; other layers draw from what that pass built, using
    // builtDecals_.
    if (info.layer == 1) {
        uint32_t n = 0;
        for (const DecalGroup* group : groups_) n += static_cast<uint32_t>(group->indices.size());
        // More decals than the index buffer's quads: the later ones are left out of the frame.
        n = std::min(n, kMaxDecals);
        builtDecals_ = 0;
        if (n == 0) return;
        // Reserves 4 vertices per decal in the ring for this frame.
        auto* out = static_cast<EffectVertex*>(DynamicBufferLock(vertices_, 4 * n));
        if (out == nullptr) return;
        for (const DecalGroup* group : groups_) {
            for (uint32_t index : group->indices) {
                // Once n decals are written, this check ends the inner loop for every later group
                // as well.
                if (builtDecals_ == n) break;
                // An index outside the list (a group not emptied with it) draws nothing visible.
                DecalRecord record = index < records.size() ? records[index] : DecalRecord{};
                if (index >= records.size()) record.color[3] = 0.0f;
                uint32_t color = PackVertexColor(record.color);
                for (int k = 0; k < 4; ++k) {
                    const Vec3& p = record.corners[k];
                    *out++ = {p.x, p.y, p.z, color, record.uv[k][0], record.uv[k][1]};
                }
                ++builtDecals_;
            }
        }
        vertices_->vertices->Unlock();
        // Setting the base to this fill's start makes a group's vertex offset 4 * s relative to
        // this frame's vertices; the cursor then moves past them.
        vertices_->vertices->SetBase(vertices_->cursor);
        vertices_->cursor += 4 * n;
    }
    uint32_t s = 0;
    for (DecalGroup* group : groups_) {
        auto count = static_cast<uint32_t>(group->indices.size());
        // Only decals whose vertices were built this frame are drawn.
        uint32_t c = std::min(count, builtDecals_ > s ? builtDecals_ - s : 0u);
        if (c > 0 && group->shader != nullptr && (group->shader->GetPassMask() & info.layerBit)) {
            video_->SetVertexBuffer(0, vertices_->vertices);
            video_->SetIndexBuffer(indices_);
            video_->SetVertexFormat(format_);
            SetTexture(texId_, group->texture);
            video_->SetShader(group->shader, info.layer);
            // Each quad takes 6 indices and 4 vertices, so the group's slice starts at quad s in
            // both buffers.
            video_->DrawIndexed({6 * s, 6 * c}, {4 * s, 4 * c}, kPrimTriangleList);
        }
        s += count;
    }
}

uint32_t zvDecalRenderer::OnUpdate(float*) {
    Update();
    return 1;
}

uint32_t zvDecalRenderer::OnRender(RenderInfo* info) {
    Render(*info);
    return 1;
}
