// libFuzzer target for the sky description readers: any bytes are refused (outputs untouched) or
// read, without reading past the input; read lights always carry the fixed specular colours.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/sky/SkyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so a read past it is seen by the sanitizer.
    std::vector<uint8_t> bytes(data, data + size);
    SkyLight lights[3];
    for (SkyLight& light : lights) light = DefaultSkyLight();
    lights[0].intensity = -7.0f;
    if (ParseSkyLighting(bytes.data(), bytes.size(), lights)) {
        if (lights[1].specular[1] != 0.7f || lights[2].specular[2] != 1.0f) __builtin_trap();
    } else if (lights[0].intensity != -7.0f) {
        __builtin_trap();
    }
    Vec3 flare{0.0f, 0.0f, -1.0f};
    if (!ParseSkyFlare(bytes.data(), bytes.size(), flare) && flare.z != -1.0f) __builtin_trap();
    return 0;
}
