/*
 * Writes the two sky files field by field. Each writer opens the stream, reports a failed open on
 * stderr, writes the magic and a zero word, then its records, and returns whether Close succeeded.
 */
#include "zvgen/McsWriter.h"

#include <cstdio>

#include "core/Stream.h"

namespace {
void WriteColour(FileOutputStream& out, const float colour[4]) {
    for (int i = 0; i < 4; ++i) out.WriteFloat(colour[i]);
}
}  // namespace

bool WriteSkyLighting(const SharedName& path, const SkyLight lights[3]) {
    FileOutputStream out(path);
    if (!out.IsOpen()) {
        std::fprintf(stderr, "cannot write %s\n", path.CStr());
        return false;
    }
    out.WriteMagic();
    out.WriteInt(0);
    // Each light is 17 floats: the quaternion, the intensity, then ambient, diffuse and specular
    // as four floats each.
    for (int i = 0; i < 3; ++i) {
        const SkyLight& light = lights[i];
        out.WriteFloat(light.orientation.x);
        out.WriteFloat(light.orientation.y);
        out.WriteFloat(light.orientation.z);
        out.WriteFloat(light.orientation.w);
        out.WriteFloat(light.intensity);
        WriteColour(out, light.ambient);
        WriteColour(out, light.diffuse);
        WriteColour(out, light.specular);
    }
    // A failed close is only returned, not printed.
    return out.Close();
}

bool WriteSkyFlare(const SharedName& path, const Vec3& flare) {
    FileOutputStream out(path);
    if (!out.IsOpen()) {
        std::fprintf(stderr, "cannot write %s\n", path.CStr());
        return false;
    }
    out.WriteMagic();
    out.WriteInt(0);
    out.WriteFloat(flare.x);
    out.WriteFloat(flare.y);
    out.WriteFloat(flare.z);
    return out.Close();
}
