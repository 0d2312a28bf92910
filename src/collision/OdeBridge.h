// What the collision classes share about the collision library (ODE): its one-time start-up
// and the conversions between the engine's floats and the library's double-precision reals.
// Only the collision subsystem's own sources include this header.
#pragma once

#include <ode/ode.h>

#include "core/Math3D.h"

class PhysicsGeometry;

// Starts the library once per process; every geometry constructor calls it first.
void InitCollisionLibrary();

inline void ToReals(const Vec3& v, dReal (&out)[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

inline Vec3 ToVec3(const dReal* v) {
    return Vec3{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// The wrapper of a library geom; 0 once the wrapper is gone (its geom waits for destruction).
inline PhysicsGeometry* WrapperOf(dGeomID geom) {
    return static_cast<PhysicsGeometry*>(dGeomGetData(geom));
}
