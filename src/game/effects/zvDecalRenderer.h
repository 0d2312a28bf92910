// Decals: textured quads laid on the ground for one frame (the helicopter's shadow). Client
// entities add their decals while they are drawn; the decal renderer draws all decals of the frame,
// one indexed draw per group (a texture and a shader), and its next update empties the list. The
// client game makes the one renderer, adds it to its dispatcher and parents its parameters to the
// frame's shared block.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/MessageReceiver.h"
#include "core/messages/GameMessages.h"
#include "render/ParamBlock.h"

class IndexBuffer;
class Shader;
class Texture;
class Video;
class VertexFormat;
struct DynamicBuffer;

struct DecalRecord {
    Vec3 corners[4];
    float uv[4][2];
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(DecalRecord) == 96);

// What is drawn with: owned by the entity that draws with it; indices are its decals this frame.
struct DecalGroup {
    Texture* texture = nullptr;
    Shader* shader = nullptr;
    std::vector<uint32_t> indices;
};

struct DecalRequest {
    DecalGroup* group;
    Vec3 corners[4];
    float uv[4][2];
    float color[4];
};

// The process-wide list of this frame's decals, in the order they were added.
class DecalList {
public:
    // The new decal's index goes to the request's group, then its record to the list.
    static void Add(const DecalRequest* request);
    static std::vector<DecalRecord>& Records();
};

class zvDecalRenderer : public ParamBlock, public Receiver<zvDecalRenderer> {
public:
    // Decals one frame can show: the quads of the index buffer.
    static constexpr uint32_t kMaxDecals = 16384;
    static constexpr uint32_t kVertexCapacity = kMaxDecals * 4;

    static const EntityClassInfo& Info();

    explicit zvDecalRenderer(Video* video);
    ~zvDecalRenderer() override;

    void AddGroup(DecalGroup* group);
    // A shader from the device's cache that finds "Tex0" in this renderer. The renderer owns it and
    // deletes it with its buffers, while the device that made them still exists.
    Shader* CreateShaderWithParent(const SharedName& name);
    // Tells this renderer from every other one made in the process, even one that took the
    // memory of a renderer deleted before it.
    uint64_t Serial() const { return serial_; }

    // Empties the decal list and every group's decals.
    void Update();
    void Render(const RenderInfo& info);

    DynamicBuffer* VertexRing() const { return vertices_; }

private:
    uint32_t OnUpdate(float* dt);
    uint32_t OnRender(RenderInfo* info);

    Video* video_;
    VertexFormat* format_ = nullptr;
    DynamicBuffer* vertices_ = nullptr;
    IndexBuffer* indices_ = nullptr;
    int32_t texId_;
    std::vector<DecalGroup*> groups_;
    std::vector<Shader*> shaders_;
    uint64_t serial_;
    // Decals whose vertices were written in this frame's layer 1, group by group.
    uint32_t builtDecals_ = 0;
};
