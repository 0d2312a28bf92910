/*
 * Small writers shared by the mesh and world file writers. Vectors and quaternions go out as
 * consecutive floats in x, y, z (then w) order, and counts as 32-bit ints. The open and close
 * checks name the path on stderr when they fail.
 */
#include "zvgen/RecordWriting.h"

#include <cstdio>

namespace zvgen {

void WriteVec3(FileOutputStream& out, const Vec3& v) {
    out.WriteFloat(v.x);
    out.WriteFloat(v.y);
    out.WriteFloat(v.z);
}

void WriteQuaternion(FileOutputStream& out, const Quaternion& q) {
    out.WriteFloat(q.x);
    out.WriteFloat(q.y);
    out.WriteFloat(q.z);
    out.WriteFloat(q.w);
}

void WriteCount(FileOutputStream& out, size_t n) {
    out.WriteInt(static_cast<int32_t>(n));
}

bool CheckOpen(const FileOutputStream& out, const SharedName& path) {
    if (out.IsOpen()) return true;
    std::fprintf(stderr, "%s: cannot open for writing\n", path.CStr());
    return false;
}

bool CloseWritten(FileOutputStream& out, const SharedName& path) {
    if (out.Close()) return true;
    std::fprintf(stderr, "%s: write failed\n", path.CStr());
    return false;
}

}  // namespace zvgen
