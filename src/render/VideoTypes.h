// Small records shared by the video interface and its resources: spans of vertices or indices,
// primitive kinds, and the access bits of buffer locks.
#pragma once

#include <cstdint>

// A span of vertices, indices or shader-constant registers.
struct Range {
    uint32_t first;
    uint32_t count;
};

enum PrimitiveType : uint32_t {
    kPrimPointList = 1,
    kPrimLineList = 2,
    kPrimLineStrip = 3,
    kPrimTriangleList = 4,
    kPrimTriangleStrip = 5,
    kPrimTriangleFan = 6,
};

// Access bits of buffer locks. No-overwrite is ignored together with discard; without the read
// bit the lock also asks the system not to take its global lock.
enum LockAccess : uint32_t {
    kLockAccessDiscard = 1,
    kLockAccessNoOverwrite = 2,
    kLockAccessRead = 4,
};

// Primitives drawn from n vertices (or indices) of a kind: points n, lines n / 2, a line strip
// n − 1, triangles n / 3, strips and fans n − 2; 0 for an unknown kind or too few vertices.
uint32_t PrimitiveCount(uint32_t type, uint32_t n);
