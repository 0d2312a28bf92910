#include "collision/PhysicsTriMesh.h"

#include <utility>

#include "collision/OdeBridge.h"
#include "collision/PhysicsSpace.h"
#include "core/Log.h"
#include "core/MessageReceiver.h"
#include "core/messages/CollisionMessages.h"

namespace {

void IgnoreTriangleArray(dGeomID, dGeomID, const int*, int) {}

int AcceptRayTriangle(dGeomID, dGeomID, int, dReal, dReal) {
    return 1;
}

// What the library still reads while the destruction of a mesh waits for the end of a test.
class MeshKeepAlive : public GeomKeepAlive {
public:
    MeshKeepAlive(std::vector<Vec3> vertices, std::vector<MeshTriangle> triangles, dTriMeshDataID data)
        : vertices_(std::move(vertices)), triangles_(std::move(triangles)), data_(data) {}
    ~MeshKeepAlive() override { dGeomTriMeshDataDestroy(data_); }

private:
    std::vector<Vec3> vertices_;
    std::vector<MeshTriangle> triangles_;
    dTriMeshDataID data_;
};

}  // namespace

PhysicsTriMesh::PhysicsTriMesh() {
    data_ = dGeomTriMeshDataCreate();
    AttachGeom(dCreateTriMesh(nullptr, data_, &PhysicsTriMesh::TriangleCallback, &IgnoreTriangleArray,
                              &AcceptRayTriangle));
}

PhysicsTriMesh::~PhysicsTriMesh() {
    // The geom goes first (now or after the running test), the data and the lists with it.
    ReleaseGeom(std::make_unique<MeshKeepAlive>(std::move(vertices_), std::move(triangles_), data_));
    data_ = nullptr;
}

void PhysicsTriMesh::Build() {
    if (PhysicsSpace::LockingSpace(Geom()) != nullptr) {
        ConsoleHub::Error(EngineLog(), "Collision mesh: Build during a test of its space was ignored");
        return;
    }
    const size_t vertexCount = vertices_.size();
    bool valid = true;
    for (const MeshTriangle& t : triangles_) {
        if (t.vertices[0] >= vertexCount || t.vertices[1] >= vertexCount || t.vertices[2] >= vertexCount) {
            valid = false;
            break;
        }
    }
    if (!valid) {
        ConsoleHub::Error(EngineLog(),
                          "Collision mesh: a triangle names a vertex past the %u vertices, mesh left empty",
                          static_cast<unsigned>(vertexCount));
    }
    if (valid && !triangles_.empty()) {
        dGeomTriMeshDataBuildSingle(data_, &vertices_[0].x, static_cast<int>(sizeof(Vec3)),
                                    static_cast<int>(vertexCount), &triangles_[0].vertices[0],
                                    static_cast<int>(3 * triangles_.size()),
                                    static_cast<int>(sizeof(MeshTriangle)));
        built_ = true;
    } else if (built_) {
        // The library cannot build a mesh without triangles; a data object never built is empty.
        dTriMeshDataID empty = dGeomTriMeshDataCreate();
        dGeomTriMeshSetData(Geom(), empty);
        dGeomTriMeshDataDestroy(data_);
        data_ = empty;
        built_ = false;
    }
    // The geom's bounds come from the data: placing it again makes its space recompute them.
    const dReal* current = EffectivePosition();
    const dReal position[3] = {current[0], current[1], current[2]};
    SetPlacement(position, nullptr);
}

int PhysicsTriMesh::TriangleCallback(dGeomID mesh, dGeomID other, int triangle) {
    PhysicsGeometry* self = WrapperOf(mesh);
    PhysicsGeometry* otherWrapper = WrapperOf(other);
    // A geometry destroyed or removed during this test is reported no more.
    if (self == nullptr || otherWrapper == nullptr || PhysicsSpace::Retired(mesh) ||
        PhysicsSpace::Retired(other)) {
        return 0;
    }
    TriangleContactData data{self, otherWrapper, static_cast<uint32_t>(triangle), 1};
    if (MessageReceiver* owner = self->Owner()) {
        owner->HandleMessage(zvTriangleContact, &data, sizeof(data), 0);
    }
    return data.accept;
}
