// The collision space: the set of collision geometries of the server's entities and of the
// world's collision mesh, kept in one simple space of the collision library, which is used for
// detection only. Testing one geometry against the space (Collide) turns every overlapping pair
// into messages to the geometries' owners, in this order: zvCollisionCull (may refuse the pair),
// zvCollision (may refuse its contacts), then one zvContact per contact point to each interested
// side, the side with the smaller contact-order byte first.
//
// While a test runs, the library forbids changing anything in the space. Geometries added,
// removed or destroyed then, and any change to a geometry of the space, are recorded in the
// pending list and applied at the next flush (the next Collide, Add or Remove outside a test).
// A geometry removed or destroyed during a test is disabled at once and reported no more in it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "collision/PhysicsGeometry.h"

struct dContact;
struct dxSpace;

class PhysicsSpace : public PhysicsGeometry {
public:
    // At most this many contacts of one pair are delivered.
    static constexpr int kMaxContacts = 1024;

    // Flags of a pending entry, applied in the order add, remove, destroy. kPendingUpdate
    // stands for changes kept by the geometry itself (placement, size, bits).
    enum PendingFlag : uint32_t {
        kPendingAdd = 1,
        kPendingRemove = 2,
        kPendingDestroy = 4,
        kPendingUpdate = 8,
    };

    PhysicsSpace();
    ~PhysicsSpace() override;

    void Add(PhysicsGeometry* geometry);
    void Remove(PhysicsGeometry* geometry);
    void FlushPending();
    // Tests the geometry against every enabled geometry of the space. A test asked for while
    // this space is already testing is refused: the library's colliders and the contact
    // buffer serve one test at a time.
    void Collide(PhysicsGeometry* geometry);

    bool IsColliding() const { return colliding_ > 0; }
    bool Contains(const PhysicsGeometry& geometry) const;
    // The number of geoms in the library space, those waiting for removal included.
    int Count() const;
    // The pending flags recorded for the geometry, 0 when it has no entry.
    uint32_t PendingFlags(const PhysicsGeometry& geometry) const;
    int PendingCount() const { return static_cast<int>(pending_.size()); }

private:
    friend class PhysicsGeometry;
    friend class PhysicsTriMesh;

    struct Pending {
        uint32_t flags;
        dxGeom* geom;
        std::unique_ptr<GeomKeepAlive> keep;
    };

    void CreateSpace();
    Pending& Entry(dxGeom* geom);
    uint32_t FlagsOf(dxGeom* geom) const;
    void Forget(dxGeom* geom);
    void Insert(dxGeom* geom);
    void Detach(dxGeom* geom);

    static void NearCallback(void* data, dxGeom* g1, dxGeom* g2);
    void Near(dxGeom* g1, dxGeom* g2);
    void ContactStep(dxGeom* g1, dxGeom* g2, PhysicsGeometry* w1, PhysicsGeometry* w2, bool interested1,
                     bool interested2);
    // True while both geoms still have their wrappers and neither left this test.
    bool PairAlive(dxGeom* g1, dxGeom* g2, const PhysicsGeometry* w1, const PhysicsGeometry* w2) const;

    // Every space of the process, so that a geometry can find the test that holds it.
    static std::vector<PhysicsSpace*>& Spaces();
    // The space whose running test forbids changing the geom now (it sits in that space or is
    // the geom being tested), or 0.
    static PhysicsSpace* LockingSpace(dxGeom* geom);
    // True when a running test has seen the geom removed or destroyed.
    static bool Retired(dxGeom* geom);
    // Destroys the geom now, or hands it to the running test that still holds it.
    static void Dispose(dxGeom* geom, std::unique_ptr<GeomKeepAlive> keep);

    std::vector<Pending> pending_;
    int32_t colliding_ = 0;
    dxSpace* space_ = nullptr;
    dxGeom* tested_ = nullptr;
    std::unique_ptr<dContact[]> contacts_;
};
