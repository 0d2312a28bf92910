/*
 * Serialises one camera preset through a file output stream as a fixed sequence of fields, so a
 * reader must take them in exactly this order; the preset's mode is never written.
 */
#include "zvgen/CamWriter.h"

#include <cstdio>

#include "core/Stream.h"

bool WriteCameraPreset(const SharedName& path, const CameraPreset& preset) {
    FileOutputStream out(path);
    if (!out.IsOpen()) {
        std::fprintf(stderr, "cannot write %s\n", path.CStr());
        return false;
    }
    out.WriteMagic();
    out.WriteInt(0);
    out.WriteFloat(preset.offset.x);
    out.WriteFloat(preset.offset.y);
    out.WriteFloat(preset.offset.z);
    out.WriteFloat(preset.rotation.x);
    out.WriteFloat(preset.rotation.y);
    out.WriteFloat(preset.rotation.z);
    out.WriteFloat(preset.rotation.w);
    out.WriteFloat(preset.distance);
    out.WriteFloat(preset.followRate);
    // View-entity and attached are each narrowed to one signed byte.
    out.WriteChar(static_cast<int8_t>(preset.viewEntity));
    out.WriteChar(static_cast<int8_t>(preset.attached));
    // The result comes from Close, so a failure while closing still reports false.
    return out.Close();
}
