// libFuzzer target for the world-file reader. The input is taken as a whole .ZVW file: the
// reader must refuse it or return records whose every index, range and byte count holds
// inside the arrays it refers to. Every byte of the kept render data is read, so the sanitizer
// sees a record reaching past its buffer.
#include <cstddef>
#include <cstdint>

#include "game/world/WorldFile.h"

namespace {

void Require(bool condition) {
    if (!condition) __builtin_trap();
}

uint32_t Check(const WorldFile& w) {
    uint32_t sum = 0;
    for (const WorldTriangle& t : w.triangles) {
        for (int32_t v : t.vertices) Require(v >= 0 && static_cast<size_t>(v) < w.vertices.size());
    }
    for (const WorldChunkRecord& c : w.chunks) {
        Require(c.indices.size() == static_cast<size_t>(c.indexCount));
        for (const WorldVertexElement& e : c.elements) Require(e.stream < c.streams.size());
        for (const WorldStreamRecord& s : c.streams) {
            Require(s.vertices.size() == static_cast<size_t>(s.vertexCount) * static_cast<size_t>(c.stride));
            for (uint8_t b : s.vertices) sum += b;
            for (int32_t i : c.indices) Require(i >= 0 && i < s.vertexCount && i < 65536);
        }
    }
    for (const WorldMaterialRecord& m : w.materials) {
        for (const WorldMaterialParamRecord& p : m.params) {
            for (uint8_t b : p.value) sum += b;
            sum += static_cast<uint32_t>(p.name.Length() + p.texture.Length());
        }
    }
    for (const WorldMeshRecord& m : w.meshes) {
        for (const WorldPartRecord& p : m.parts) {
            Require(p.chunk >= 0 && static_cast<size_t>(p.chunk) < w.chunks.size());
            Require(p.material >= -1 && p.material < static_cast<int32_t>(w.materials.size()));
            const WorldChunkRecord& c = w.chunks[static_cast<size_t>(p.chunk)];
            Require(p.firstIndex >= 0 && p.indexCount >= 0 &&
                    static_cast<int64_t>(p.firstIndex) + p.indexCount <= c.indexCount);
            for (const WorldStreamRecord& s : c.streams)
                Require(p.firstVertex >= 0 && p.vertexCount >= 0 &&
                        static_cast<int64_t>(p.firstVertex) + p.vertexCount <= s.vertexCount);
        }
    }
    for (const WorldObjectRecord& o : w.objects) {
        Require(o.mesh >= 0 && static_cast<size_t>(o.mesh) < w.meshes.size());
        Require(o.firstTriangle >= 0 && o.triangleCount >= 0 &&
                static_cast<int64_t>(o.firstTriangle) + o.triangleCount <=
                    static_cast<int64_t>(w.triangles.size()));
        ClassifyWorldObject(o.name);
    }
    for (const WorldPlacementRecord& p : w.placements)
        Require(p.mesh >= 0 && static_cast<size_t>(p.mesh) < w.meshes.size());
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WorldFile world;
    if (ParseWorldFile("Fuzz.ZVW", data, size, world, WorldReadMode::KeepRenderData)) {
        volatile uint32_t sink = Check(world);
        (void)sink;
    } else {
        Require(world.vertices.empty() && world.objects.empty() && world.chunks.empty());
    }
    return 0;
}
