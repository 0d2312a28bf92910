// The client half of the world. It reads the world file named in the login answer and owns the
// render data of the whole world: render chunks (vertex format, vertex buffers, index buffer),
// materials (one shader each, with its parameters and textures) and meshes (a box and draw
// parts). For every object of the file it creates a scene entity that draws a mesh through this
// shared data: a zvBuilding_C for target objects, a zvStaticWorldEntity for the rest. The world
// is also the parent parameter block of every material's shader: its "World" parameter carries
// the world matrix of whichever entity is drawing. Loading also creates the sky.
//
// Objects whose names begin with "NOVIS" are never filed or drawn. They are still buildings on
// the server, which numbers them, so each one advances the building handle counter here too:
// both sides then agree on every later building's handle. The world keeps and frees them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/MessageReceiver.h"
#include "core/SharedName.h"
#include "game/world/WorldFile.h"
#include "render/ParamBlock.h"

class IndexBuffer;
class Shader;
class Texture;
class Video;
class VertexBuffer;
class VertexFormat;
class zvSky;
class zvStaticWorldEntity;

// One render chunk; owns its format and buffers.
struct WorldChunk {
    WorldChunk() = default;
    WorldChunk(WorldChunk&& other) noexcept;
    WorldChunk& operator=(WorldChunk&& other) noexcept;
    ~WorldChunk();

    VertexFormat* format = nullptr;
    std::vector<VertexBuffer*> buffers;
    IndexBuffer* indices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

struct WorldMaterialParam {
    SharedName name;
    int32_t kind = 0;             // 1 = texture
    std::vector<uint8_t> value;   // empty for textures; the shader's entry points into it
};

// One material; owns its shader (the video's texture cache keeps the textures).
struct WorldMaterial {
    WorldMaterial() = default;
    WorldMaterial(WorldMaterial&& other) noexcept;
    WorldMaterial& operator=(WorldMaterial&& other) noexcept;
    ~WorldMaterial();

    SharedName name;
    std::vector<WorldMaterialParam> params;
    std::vector<Texture*> textures;
    Shader* shader = nullptr;
};

struct WorldMeshPart {
    int32_t chunk = 0;
    Shader* shader = nullptr;  // null: the part is not drawn
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t unused = -1;
};

struct WorldMesh {
    WorldBox box{};
    std::vector<WorldMeshPart> parts;
    int32_t visWord = -1;
};

// A placement of the file; kept, not drawn.
struct WorldPlacement {
    SharedName name;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{0.0f, 0.0f, 0.0f};
    SharedName secondName;
    const WorldMesh* mesh = nullptr;
};

class zvWorld_C : public ParamBlock, public Receiver<zvWorld_C> {
public:
    static const EntityClassInfo& Info();

    zvWorld_C();
    ~zvWorld_C() override;

    // Creates the sky (folder "Skies\1") and the "World" parameter, then reads the file and makes
    // the render data and the entities. The world must already be in its dispatcher. A file that
    // is missing or invalid leaves the world empty (no chunks, materials, meshes or entities, an
    // all-zero box) and returns false.
    bool Load(Video* video, const SharedName& fileName);

    // Sets "World" to the transpose of the entity's matrix, for the draw that follows.
    void SetWorldMatrix(const Matrix4& matrix);

    void SetNextBuildingHandle(uint32_t handle) { nextBuildingHandle_ = handle; }
    uint32_t NextBuildingHandle() const { return nextBuildingHandle_; }
    Video* GetVideo() const { return video_; }
    zvSky* Sky() const { return sky_; }
    const WorldBox& Box() const { return box_; }
    std::vector<WorldChunk>& Chunks() { return chunks_; }
    const std::vector<WorldMaterial>& Materials() const { return materials_; }
    const std::vector<WorldMesh>& Meshes() const { return meshes_; }
    const std::vector<WorldPlacement>& Placements() const { return placements_; }
    // The entities that were never handed to a dispatcher (objects named "NOVIS…").
    size_t UnfiledCount() const { return unfiled_.size(); }

private:
    void BuildChunks(WorldFile& file);
    void BuildMaterials(const WorldFile& file);
    void BuildMeshes(const WorldFile& file);
    void CreateEntities(const WorldFile& file);

    Video* video_ = nullptr;
    SharedName name_;
    zvSky* sky_ = nullptr;
    int32_t worldId_ = -1;
    Matrix4 worldMatrix_{};
    std::vector<WorldChunk> chunks_;
    std::vector<WorldMaterial> materials_;
    std::vector<WorldMesh> meshes_;
    std::vector<WorldPlacement> placements_;
    WorldBox box_{};
    uint32_t nextBuildingHandle_ = 0;
    std::vector<std::unique_ptr<zvStaticWorldEntity>> unfiled_;
};
