// The collision geometry of a server entity: a thin wrapper over one geom of the collision
// library (ODE) that adds the receiver told about its collisions, cached category and collide
// bits and a contact-order byte. Entities place their geometry every update, test it against
// the collision space with Collide and hear the results as messages (see PhysicsSpace).
//
// A geometry that sits in a space which is running a test, or that is itself being tested,
// cannot be changed in the library until the test ends: such changes (placement, size, bits,
// destruction) are kept by the wrapper and the space and applied when the space next flushes
// its pending list. The getters always answer with the latest value asked for.
//
// The library works in double precision; the wrapper converts at this boundary. Quaternions
// are in the engine's x, y, z, w order.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Math3D.h"

class MessageReceiver;
class PhysicsSpace;
struct dxGeom;

// Something that must outlive a geom whose destruction had to wait for the end of a test.
class GeomKeepAlive {
public:
    virtual ~GeomKeepAlive() = default;
};

class PhysicsGeometry {
public:
    PhysicsGeometry(const PhysicsGeometry&) = delete;
    PhysicsGeometry& operator=(const PhysicsGeometry&) = delete;
    virtual ~PhysicsGeometry();

    // The receiver responsible for the given part (triangle) of the geometry; the plain
    // geometry has one owner whatever the index.
    virtual MessageReceiver* GetOwner(uint32_t part) const;
    void SetOwner(MessageReceiver* owner) { owner_ = owner; }
    MessageReceiver* Owner() const { return owner_; }

    // Of two geometries in contact, the one with the smaller byte hears of each contact first.
    void SetContactOrder(uint8_t order) { contactOrder_ = order; }
    uint8_t GetContactOrder() const { return contactOrder_; }

    // Tests this geometry against the space that holds it; nothing happens outside a space.
    void Collide();

    void SetPosition(const Vec3& position);
    Vec3 GetPosition() const;
    void SetOrientation(const Quaternion& q);
    void GetOrientation(Quaternion& out) const;
    // The library's rotation transposed, three rows of four with the fourth element 0: row i is
    // the geometry's own axis i.
    void GetRotation(float (&out)[12]) const;
    // The user data of the geom's body; 0 when it has none (nothing here creates bodies).
    void* GetBodyOwner() const;

    // A disabled geometry is skipped when another geometry is tested against its space, but can
    // still be tested itself.
    void Enable();
    void Disable();
    bool IsEnabled() const;

    void SetCategoryBits(uint32_t bits);
    void SetCollideBits(uint32_t bits);
    uint32_t GetCategoryBits() const { return categoryBits_; }
    uint32_t GetCollideBits() const { return collideBits_; }

    // The library geom (0 for a space); for the space and for inspection.
    dxGeom* Geom() const { return geom_; }

protected:
    PhysicsGeometry();

    // Takes the new geom and makes this wrapper its user data.
    void AttachGeom(dxGeom* geom);
    // Destroys the geom now, or, while a test may still reach it, detaches it from this wrapper
    // and leaves its destruction (and `keep`) to the space that runs the test.
    void ReleaseGeom(std::unique_ptr<GeomKeepAlive> keep = nullptr);
    // True when the geom may not be changed in the library now; the change is then recorded
    // with the space that runs the test and applied by ApplyDeferred at its next flush.
    bool DeferChange();
    // Applies the changes kept while a test ran. Subclasses add their sizes.
    virtual void ApplyDeferred();

    // The placement as it will be once every kept change is applied.
    const double* EffectivePosition() const;
    const double* EffectiveRotation() const;
    void SetPlacement(const double* position, const double* rotation);

private:
    friend class PhysicsSpace;

    MessageReceiver* owner_ = nullptr;
    uint32_t categoryBits_ = 0;
    uint32_t collideBits_ = 0;
    uint8_t contactOrder_ = 128;
    dxGeom* geom_ = nullptr;

    // Changes waiting for the end of a test.
    bool deferredPosition_ = false;
    bool deferredRotation_ = false;
    bool deferredBits_ = false;
    double position_[4] = {0.0, 0.0, 0.0, 0.0};
    double rotation_[12] = {};
};

class PhysicsSphere : public PhysicsGeometry {
public:
    explicit PhysicsSphere(float radius);
};

class PhysicsBox : public PhysicsGeometry {
public:
    explicit PhysicsBox(const Vec3& halfExtents);

    void SetHalfExtents(const Vec3& halfExtents);
    void GetHalfExtents(Vec3& out) const;
    // For debug drawing: the eight corners and the twelve edges as 24 corner indices.
    void GetWireframe(Vec3 (&corners)[8], uint32_t (&indices)[24]) const;

protected:
    void ApplyDeferred() override;

private:
    bool deferredLengths_ = false;
    double lengths_[3] = {0.0, 0.0, 0.0};
};

class PhysicsRay : public PhysicsGeometry {
public:
    explicit PhysicsRay(float length);

    void SetLength(float length);
    float GetLength() const;
    // Origin and direction; the library keeps the direction normalised.
    void Set(const Vec3& origin, const Vec3& direction);
    void Get(Vec3& origin, Vec3& direction) const;

protected:
    void ApplyDeferred() override;

private:
    bool deferredLength_ = false;
    double length_ = 0.0;
};
