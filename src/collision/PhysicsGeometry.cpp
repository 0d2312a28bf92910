/*
 * Wraps one collision-library geom for an entity and keeps the latest placement, category and
 * collide bits, and sizes on the wrapper whenever a running space test forbids touching the geom.
 * Each setter calls DeferChange. If a test holds the geom, the value is stored in the wrapper's
 * fields, a flag is set and the space's pending entry gets kPendingUpdate, so that FlushPending
 * later calls ApplyDeferred. Otherwise older kept values are applied first and the new one goes
 * straight to the library. Getters read the kept values through EffectivePosition,
 * EffectiveRotation or the kept sizes, so they return what was last asked for. Destruction goes
 * through ReleaseGeom to PhysicsSpace::Dispose.
 */
#include "collision/PhysicsGeometry.h"

#include <cmath>
#include <cstring>

#include "collision/OdeBridge.h"
#include "collision/PhysicsSpace.h"
#include "core/Log.h"

namespace {

// The library aborts on a negative or non-numeric size; such a size becomes 0.
dReal SafeSize(double value, const char* what) {
    // A NaN fails the first comparison and an infinity fails the second, so both land here. For
    // example, a radius of -2.5 is logged and becomes 0.
    if (value >= 0.0 && std::isfinite(value)) return value;
    ConsoleHub::Error(EngineLog(), "Collision geometry: invalid %s %f, using 0", what, value);
    return 0.0;
}

}  // namespace

PhysicsGeometry::PhysicsGeometry() {
    // The library is set up before the first library call. rotation_ starts as identity, so
    // GetRotation without a geom answers the identity.
    InitCollisionLibrary();
    dRSetIdentity(rotation_);
}

PhysicsGeometry::~PhysicsGeometry() {
    // No keep object is passed: a plain geom holds nothing else that the library reads.
    ReleaseGeom();
}

// The part index is ignored; subclasses may override this and use it.
MessageReceiver* PhysicsGeometry::GetOwner(uint32_t) const {
    return owner_;
}

void PhysicsGeometry::AttachGeom(dGeomID geom) {
    geom_ = geom;
    // WrapperOf in the space and mesh callbacks finds this wrapper through the geom's data. Both
    // bit fields still hold their initial 0 here unless a subclass set them first.
    dGeomSetData(geom, this);
    // The library starts a geom with every bit set; it holds the wrapper's bits from the start.
    dGeomSetCategoryBits(geom, categoryBits_);
    dGeomSetCollideBits(geom, collideBits_);
}

void PhysicsGeometry::ReleaseGeom(std::unique_ptr<GeomKeepAlive> keep) {
    // A second call, or a call after the geom was handed on, does nothing.
    if (geom_ == nullptr) return;
    dGeomID geom = geom_;
    // The wrapper lets go before Dispose, so nothing later reaches the geom through this wrapper.
    geom_ = nullptr;
    PhysicsSpace::Dispose(geom, std::move(keep));
}

bool PhysicsGeometry::DeferChange() {
    // This is non-null while the geom is the one being tested or sits in a space whose test is
    // running.
    PhysicsSpace* space = PhysicsSpace::LockingSpace(geom_);
    if (space == nullptr) {
        // Anything kept from an earlier test goes first, so that this change wins.
        ApplyDeferred();
        return false;
    }
    // Entry finds or appends this geom's single entry, so the flag joins any add or remove flags
    // already recorded.
    space->Entry(geom_).flags |= PhysicsSpace::kPendingUpdate;
    return true;
}

void PhysicsGeometry::ApplyDeferred() {
    // Position, rotation and bits are kept separately, so a flush overwrites only what was changed
    // during the test.
    if (deferredPosition_) dGeomSetPosition(geom_, position_[0], position_[1], position_[2]);
    if (deferredRotation_) dGeomSetRotation(geom_, rotation_);
    if (deferredBits_) {
        dGeomSetCategoryBits(geom_, categoryBits_);
        dGeomSetCollideBits(geom_, collideBits_);
    }
    // Clearing the flags makes the getters read the library again.
    deferredPosition_ = deferredRotation_ = deferredBits_ = false;
}

const double* PhysicsGeometry::EffectivePosition() const {
    // This returns either the wrapper's kept copy or the library's own array, whichever holds the
    // newer value.
    return deferredPosition_ ? position_ : dGeomGetPosition(geom_);
}

const double* PhysicsGeometry::EffectiveRotation() const {
    return deferredRotation_ ? rotation_ : dGeomGetRotation(geom_);
}

// A null pointer leaves that part of the placement unchanged. The rotation is the library's
// 12-value matrix of three rows of four.
void PhysicsGeometry::SetPlacement(const double* position, const double* rotation) {
    if (DeferChange()) {
        if (position != nullptr) {
            // Three values are copied; the fourth slot of position_ stays 0.
            std::memcpy(position_, position, 3 * sizeof(double));
            deferredPosition_ = true;
        }
        if (rotation != nullptr) {
            std::memcpy(rotation_, rotation, 12 * sizeof(double));
            deferredRotation_ = true;
        }
        return;
    }
    if (position != nullptr) dGeomSetPosition(geom_, position[0], position[1], position[2]);
    if (rotation != nullptr) dGeomSetRotation(geom_, rotation);
}

void PhysicsGeometry::Collide() {
    if (geom_ == nullptr) return;
    dSpaceID holder = dGeomGetSpace(geom_);
    if (holder == nullptr) return;
    // The PhysicsSpace is found by matching its library space against the geom's holder. A holder
    // that no PhysicsSpace owns gives no test.
    for (PhysicsSpace* space : PhysicsSpace::Spaces()) {
        if (space->space_ == holder) {
            space->Collide(this);
            return;
        }
    }
}

void PhysicsGeometry::SetPosition(const Vec3& position) {
    if (geom_ == nullptr) return;
    dReal p[3];
    ToReals(position, p);
    SetPlacement(p, nullptr);
}

Vec3 PhysicsGeometry::GetPosition() const {
    if (geom_ == nullptr) return Vec3{0.0f, 0.0f, 0.0f};
    return ToVec3(EffectivePosition());
}

void PhysicsGeometry::SetOrientation(const Quaternion& q) {
    if (geom_ == nullptr) return;
    // The engine order x, y, z, w becomes the library order w, x, y, z. For example, engine
    // {0,0,0,1} becomes library {1,0,0,0}.
    dQuaternion libraryQ = {q.w, q.x, q.y, q.z};
    dMatrix3 r;
    dRfromQ(r, libraryQ);
    SetPlacement(nullptr, r);
}

void PhysicsGeometry::GetOrientation(Quaternion& out) const {
    if (geom_ == nullptr) {
        // Without a geom, the identity is given in engine order, with w last.
        out = Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    dQuaternion q;
    dQfromR(q, EffectiveRotation());
    // The library's w in q[0] moves to the last place.
    out = Quaternion{static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3]),
                     static_cast<float>(q[0])};
}

void PhysicsGeometry::GetRotation(float (&out)[12]) const {
    // With no geom, rotation_ is used: the identity, or the last rotation kept.
    const double* r = geom_ != nullptr ? EffectiveRotation() : rotation_;
    for (int i = 0; i < 3; ++i) {
        // This is a transpose: out[i*4+j] takes r[j*4+i]. For example, out[1] is r[4] and out[4]
        // is r[1], so column i of the library matrix becomes row i.
        for (int j = 0; j < 3; ++j) out[i * 4 + j] = static_cast<float>(r[j * 4 + i]);
        out[i * 4 + 3] = 0.0f;
    }
}

void* PhysicsGeometry::GetBodyOwner() const {
    if (geom_ == nullptr) return nullptr;
    dBodyID body = dGeomGetBody(geom_);
    return body != nullptr ? dBodyGetData(body) : nullptr;
}

void PhysicsGeometry::Enable() {
    // Enable and Disable reach the library at once and are never deferred.
    if (geom_ != nullptr) dGeomEnable(geom_);
}

void PhysicsGeometry::Disable() {
    if (geom_ != nullptr) dGeomDisable(geom_);
}

bool PhysicsGeometry::IsEnabled() const {
    return geom_ != nullptr && dGeomIsEnabled(geom_) != 0;
}

void PhysicsGeometry::SetCategoryBits(uint32_t bits) {
    // The value is stored before the null check, so AttachGeom or a later PhysicsSpace::Add hands
    // it to the library.
    categoryBits_ = bits;
    if (geom_ == nullptr) return;
    if (DeferChange()) {
        deferredBits_ = true;
        return;
    }
    dGeomSetCategoryBits(geom_, bits);
}

void PhysicsGeometry::SetCollideBits(uint32_t bits) {
    collideBits_ = bits;
    if (geom_ == nullptr) return;
    if (DeferChange()) {
        deferredBits_ = true;
        return;
    }
    dGeomSetCollideBits(geom_, bits);
}

// ---- Sphere

PhysicsSphere::PhysicsSphere(float radius) {
    AttachGeom(dCreateSphere(nullptr, SafeSize(radius, "radius")));
}

// ---- Box

PhysicsBox::PhysicsBox(const Vec3& halfExtents) {
    // The library takes full side lengths, so each half extent is doubled. For example, half
    // extents (0.5, 1, 2) give lengths (1, 2, 4).
    AttachGeom(dCreateBox(nullptr, 2.0 * SafeSize(halfExtents.x, "half extent"),
                          2.0 * SafeSize(halfExtents.y, "half extent"),
                          2.0 * SafeSize(halfExtents.z, "half extent")));
}

void PhysicsBox::SetHalfExtents(const Vec3& halfExtents) {
    double lengths[3] = {2.0 * SafeSize(halfExtents.x, "half extent"),
                         2.0 * SafeSize(halfExtents.y, "half extent"),
                         2.0 * SafeSize(halfExtents.z, "half extent")};
    if (DeferChange()) {
        // lengths_ keeps full lengths; GetHalfExtents halves them again.
        std::memcpy(lengths_, lengths, sizeof(lengths));
        deferredLengths_ = true;
        return;
    }
    dGeomBoxSetLengths(Geom(), lengths[0], lengths[1], lengths[2]);
}

void PhysicsBox::GetHalfExtents(Vec3& out) const {
    dVector3 lengths;
    if (deferredLengths_) {
        std::memcpy(lengths, lengths_, sizeof(lengths_));
    } else {
        dGeomBoxGetLengths(Geom(), lengths);
    }
    out = Vec3{static_cast<float>(lengths[0] * 0.5), static_cast<float>(lengths[1] * 0.5),
               static_cast<float>(lengths[2] * 0.5)};
}

void PhysicsBox::ApplyDeferred() {
    PhysicsGeometry::ApplyDeferred();
    // The base class runs first, so placement, bits and size all land in the same flush.
    if (deferredLengths_) dGeomBoxSetLengths(Geom(), lengths_[0], lengths_[1], lengths_[2]);
    deferredLengths_ = false;
}

void PhysicsBox::GetWireframe(Vec3 (&corners)[8], uint32_t (&indices)[24]) const {
    Vec3 half;
    GetHalfExtents(half);
    float rotation[12];
    GetRotation(rotation);
    const Vec3 p = GetPosition();
    // Rows 0, 1 and 2 from GetRotation are the box's own axes, scaled here to reach the faces.
    const Vec3 a = Vec3::Scale(Vec3{rotation[0], rotation[1], rotation[2]}, half.x);
    const Vec3 b = Vec3::Scale(Vec3{rotation[4], rotation[5], rotation[6]}, half.y);
    const Vec3 c = Vec3::Scale(Vec3{rotation[8], rotation[9], rotation[10]}, half.z);
    // Signs of a, b and c for each corner.
    static const float kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                       {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    for (int i = 0; i < 8; ++i) {
        Vec3 corner = p;
        // Each corner is p ± a ± b ± c. For an unrotated box at the origin with half extents
        // (1,2,3), corner 0 is (-1,-2,-3) and corner 6 is (1,2,3).
        corner = Vec3::Add(corner, Vec3::Scale(a, kSigns[i][0]));
        corner = Vec3::Add(corner, Vec3::Scale(b, kSigns[i][1]));
        corner = Vec3::Add(corner, Vec3::Scale(c, kSigns[i][2]));
        corners[i] = corner;
    }
    // The first eight indices loop the b=-1 face (0,1,5,4), the next eight loop the b=+1 face
    // (3,2,6,7), and the last eight join the two faces.
    static const uint32_t kEdges[24] = {0, 1, 1, 5, 5, 4, 4, 0, 3, 2, 2, 6,
                                        6, 7, 7, 3, 3, 0, 2, 1, 6, 5, 7, 4};
    for (int i = 0; i < 24; ++i) indices[i] = kEdges[i];
}

// ---- Ray

PhysicsRay::PhysicsRay(float length) {
    AttachGeom(dCreateRay(nullptr, length));
}

void PhysicsRay::SetLength(float length) {
    if (DeferChange()) {
        length_ = length;
        deferredLength_ = true;
        return;
    }
    dGeomRaySetLength(Geom(), length);
}

float PhysicsRay::GetLength() const {
    return static_cast<float>(deferredLength_ ? length_ : dGeomRayGetLength(Geom()));
}

void PhysicsRay::Set(const Vec3& origin, const Vec3& direction) {
    // The library keeps the direction as the third column of the rotation, normalised; the
    // other columns stay as they are. It aborts on a zero direction, which keeps the old one.
    dReal p[3];
    ToReals(origin, p);
    dMatrix3 r;
    // This starts from the effective rotation, so the first two columns and any rotation kept
    // during a test are preserved.
    std::memcpy(r, EffectiveRotation(), sizeof(r));
    // The fourth element is the padding of dVector3.
    dVector3 d = {direction.x, direction.y, direction.z, 0.0};
    if (dSafeNormalize3(d)) {
        // Column 2 of the row-major 3x4 matrix sits at r[2], r[6] and r[10]. For example, a
        // direction of (0,0,2) is stored as (0,0,1).
        r[0 * 4 + 2] = d[0];
        r[1 * 4 + 2] = d[1];
        r[2 * 4 + 2] = d[2];
    } else {
        ConsoleHub::Error(EngineLog(), "Collision ray: zero direction, keeping the previous one");
    }
    // Origin and direction are set or kept together in one step.
    SetPlacement(p, r);
}

void PhysicsRay::Get(Vec3& origin, Vec3& direction) const {
    const double* p = EffectivePosition();
    const double* r = EffectiveRotation();
    origin = ToVec3(p);
    // The direction is read back from the same column 2 that Set writes.
    direction = Vec3{static_cast<float>(r[2]), static_cast<float>(r[6]), static_cast<float>(r[10])};
}

void PhysicsRay::ApplyDeferred() {
    PhysicsGeometry::ApplyDeferred();
    // Any length kept during the test is applied after the placement.
    if (deferredLength_) dGeomRaySetLength(Geom(), length_);
    deferredLength_ = false;
}
