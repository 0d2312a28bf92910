// A triangle-mesh collision geometry over its own vertex and triangle lists, used for the
// world's collision mesh. Each triangle carries a word that the mesh's owner interprets (the
// world maps it to the building the triangle belongs to). For every triangle another geometry
// touches, the mesh's owner hears zvTriangleContact and may refuse that triangle.
//
// The library reads the two lists in place: fill them, call Build, and leave them unchanged
// until the next Build.
#pragma once

#include <cstdint>
#include <vector>

#include "collision/PhysicsGeometry.h"

struct dxTriMeshData;

struct MeshTriangle {
    uint32_t vertices[3];
    uint32_t part;  // interpreted by the mesh's owner
};
static_assert(sizeof(MeshTriangle) == 16);
static_assert(sizeof(Vec3) == 12);

class PhysicsTriMesh : public PhysicsGeometry {
public:
    PhysicsTriMesh();
    ~PhysicsTriMesh() override;

    std::vector<Vec3>& Vertices() { return vertices_; }
    std::vector<MeshTriangle>& Triangles() { return triangles_; }
    const std::vector<Vec3>& Vertices() const { return vertices_; }
    const std::vector<MeshTriangle>& Triangles() const { return triangles_; }

    // Hands both lists to the library. A mesh without triangles collides with nothing. A
    // triangle naming a vertex past the end of the vertex list would make the library read past
    // it: such a mesh is logged and left without triangles. Not to be called while a test of
    // the mesh's space runs (logged and ignored).
    void Build();

private:
    // The library's per-triangle callback: asks the mesh's owner about the triangle.
    static int TriangleCallback(dxGeom* mesh, dxGeom* other, int triangle);

    std::vector<Vec3> vertices_;
    std::vector<MeshTriangle> triangles_;
    dxTriMeshData* data_ = nullptr;
    bool built_ = false;
};
