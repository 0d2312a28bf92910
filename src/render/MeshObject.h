// Mesh objects: one drawable instance of a shared mesh (Mesh.h) with its own copies of the
// mesh's nodes and named points, so gameplay code can hide, move or turn the nodes of one object
// without touching the others. The object is a parameter block holding "World": before each part
// is drawn it sets "World" to the node's world matrix and becomes the parent of the part's
// shader, so the shader reads the matrix from the object and the frame's shared parameters
// through the object's own parent.
//
// Entities own their mesh objects, give them the frame's shared block as parent and draw them
// from their render handlers with their world matrix and the layer being drawn. Without a video
// device an object still has its nodes, points and box; it draws nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/SharedName.h"
#include "render/Mesh.h"
#include "render/ParamBlock.h"

class Video;

class MeshObject : public ParamBlock {
public:
    // The mesh of a model name through the mesh cache.
    explicit MeshObject(const SharedName& name);
    // The same; the first argument is not used.
    MeshObject(int32_t unused, const SharedName& name);
    // Shares the other object's mesh; nodes and points are copied from the mesh, not from the
    // other object. The video argument is not used.
    MeshObject(Video* video, const MeshObject& other);
    // Detaches from the mesh's shaders that still have it as their parent, then releases the
    // mesh (the last holder destroys it).
    ~MeshObject() override;

    // Recomputes the pass masks of the groups and parts the nodes use and returns the object's.
    uint32_t UpdatePassMask();
    // Draws every shown node's parts whose shaders have a pass in the layer, placed by the
    // object's world matrix.
    void Render(const Matrix4* world, uint32_t layer);

    // Index of the first node / point whose name starts with the prefix at or after `from`;
    // -1 when there is none.
    int32_t FindNode(const SharedName& prefix, int32_t from = 0) const;
    int32_t FindPoint(const SharedName& prefix, int32_t from = 0) const;

    Mesh* GetMesh() const { return mesh_; }

    std::vector<MeshNode> nodes;
    std::vector<MeshPoint> points;
    uint32_t passMask = 0;
    // Model-space box around every node's box; an object without nodes has a zero box at the origin.
    MeshBox box{};

private:
    void Attach(Mesh* mesh);

    Mesh* mesh_ = nullptr;
    int32_t worldId_ = -1;
    // The transposed world matrix of the node being drawn: "World" points at it.
    Matrix4 nodeWorld_{};
};

// The node's matrix: its rotation and position, without its scale.
Matrix4 NodeMatrix(const MeshNode& node);
