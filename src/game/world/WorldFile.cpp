/*
 * Turns a world file's bytes into a WorldFile, checking as it goes. ParseWorldFile checks the
 * magic, kind and header, then runs the section readers in file order over one ByteCursor, each
 * stopping at its first failure. Later readers check their indices against what earlier ones
 * produced: the collision triangles, the chunk limits, the material count and the meshes. The
 * result is built in a local WorldFile and moved into the caller's only when every section reads.
 * ReadWorldFile loads the whole file and hands it to the same parser; ClassifyWorldObject works
 * only on an object's name.
 */
#include "game/world/WorldFile.h"

#include <cstring>
#include <string_view>

#include "core/ByteCursor.h"
#include "core/Log.h"
#include "core/Stream.h"

namespace {

// Three magic bytes plus three 4-byte header words: 3 + 12 = 15.
constexpr size_t kHeaderSize = 15;
constexpr size_t kMinimumFileSize = 10;

// Smallest possible record of each section, so that a count can be checked against the bytes
// left before anything is allocated for it.
constexpr size_t kChunkMinBytes = 16;      // element, stream and index counts and the stride
constexpr size_t kStreamMinBytes = 5;      // dynamic flag and vertex count
constexpr size_t kMaterialMinBytes = 8;    // empty effect name and parameter count
constexpr size_t kParamMinBytes = 8;       // empty name and the kind
constexpr size_t kMeshMinBytes = 32;       // box, reserved word, part count
constexpr size_t kObjectMinBytes = 60;     // two empty names, placement, mesh and triangle run
constexpr size_t kPlacementMinBytes = 56;  // two empty names, placement, mesh and box flag
constexpr size_t kHelperMinBytes = 28;     // empty name and two vectors
constexpr int64_t kMaxIndexValue = 65536;  // the client keeps indices in 16 bits

// The sum is taken in 64 bits, so first + count cannot overflow; the range must end at or before
// limit, e.g. first 10 and count 5 fit a limit of 15, first 11 does not.
bool InRange(int64_t first, int64_t count, int64_t limit) {
    return first >= 0 && count >= 0 && first + count <= limit;
}

// What the parts of section 6 are checked against.
struct ChunkLimits {
    int64_t vertices;  // the smallest vertex count of the chunk's streams
    int64_t indices;
};

// Sections 1 to 3. Every triangle's three indices must lie in 0..vertexCount-1, checked once all
// triangles are in; the triangles' extra word is not checked.
bool ReadCollision(ByteCursor& in, WorldFile& out) {
    const int32_t vertexCount = in.Count(sizeof(Vec3));
    out.vertices.resize(static_cast<size_t>(vertexCount));
    if (!in.Take(out.vertices.data(), out.vertices.size() * sizeof(Vec3))) return false;

    const int32_t triangleCount = in.Count(sizeof(WorldTriangle));
    out.triangles.resize(static_cast<size_t>(triangleCount));
    if (!in.Take(out.triangles.data(), out.triangles.size() * sizeof(WorldTriangle))) return false;
    for (const WorldTriangle& t : out.triangles) {
        for (int32_t v : t.vertices) {
            if (v < 0 || v >= vertexCount) return in.Fail("a collision triangle names a missing vertex");
        }
    }
    out.box = in.Read<WorldBox>();
    return in.Ok();
}

// Section 4. Besides filling the chunks, records for each chunk the vertex count of its smallest
// stream and its index count, which ReadMeshes checks draw parts against. Chunks, strides and
// counts are kept in both modes; only vertex bytes and indices depend on keep.
bool ReadChunks(ByteCursor& in, WorldFile& out, bool keep, std::vector<ChunkLimits>& limits) {
    const int32_t chunkCount = in.Count(kChunkMinBytes);
    out.chunks.resize(static_cast<size_t>(chunkCount));
    limits.resize(static_cast<size_t>(chunkCount));
    for (int32_t c = 0; c < chunkCount; ++c) {
        WorldChunkRecord& chunk = out.chunks[static_cast<size_t>(c)];
        const int32_t elementCount = in.Count(sizeof(WorldVertexElement));
        chunk.elements.resize(static_cast<size_t>(elementCount));
        if (!in.Take(chunk.elements.data(), chunk.elements.size() * sizeof(WorldVertexElement))) return false;
        chunk.stride = in.I32();
        if (chunk.stride < 0) return in.Fail("a chunk has a negative stride");
        const int32_t streamCount = in.Count(kStreamMinBytes);
        // The elements come before the stream count in the file, so they can only be checked here:
        // an element naming stream 2 needs at least three streams.
        for (const WorldVertexElement& e : chunk.elements) {
            if (e.stream >= streamCount) return in.Fail("a vertex element names a missing stream");
        }
        chunk.streams.resize(static_cast<size_t>(streamCount));
        // With no streams the limit is 0, so such a chunk can hold no indices and its draw parts
        // no vertices.
        int64_t fewestVertices = streamCount > 0 ? INT64_MAX : 0;
        for (WorldStreamRecord& stream : chunk.streams) {
            stream.dynamic = in.U8();
            stream.vertexCount = in.I32();
            if (!in.Ok()) return false;
            if (stream.vertexCount < 0) return in.Fail("a stream has a negative vertex count");
            // Multiplied in 64 bits, so a large count times a large stride cannot wrap before it
            // is compared with the bytes left.
            const uint64_t bytes =
                static_cast<uint64_t>(stream.vertexCount) * static_cast<uint64_t>(chunk.stride);
            // Checked before the buffer is sized or skipped, so a huge count cannot cause a huge
            // allocation.
            if (bytes > in.Remaining()) return in.Fail("vertex data runs past the end of the file");
            if (keep) {
                stream.vertices.resize(static_cast<size_t>(bytes));
                in.Take(stream.vertices.data(), stream.vertices.size());
            } else {
                in.Skip(static_cast<size_t>(bytes));
            }
            if (stream.vertexCount < fewestVertices) fewestVertices = stream.vertexCount;
        }
        chunk.indexCount = in.Count(sizeof(int32_t));
        if (!in.Ok()) return false;
        // Indices are bounded by the smallest stream and by 16 bits: with 300 vertices the limit
        // is 300; with 70000 it is 65536, so index 65535 passes and 65536 fails.
        const int64_t indexLimit = fewestVertices < kMaxIndexValue ? fewestVertices : kMaxIndexValue;
        if (keep) chunk.indices.resize(static_cast<size_t>(chunk.indexCount));
        // Indices are read one by one even when they are dropped, because each still has to be
        // checked.
        for (int32_t i = 0; i < chunk.indexCount; ++i) {
            const int32_t index = in.I32();
            if (index < 0 || index >= indexLimit) return in.Fail("an index names a missing vertex");
            if (keep) chunk.indices[static_cast<size_t>(i)] = index;
        }
        limits[static_cast<size_t>(c)] = {fewestVertices, chunk.indexCount};
    }
    return in.Ok();
}

// Section 5. The count goes back through materialCount in both modes, because out.materials stays
// empty when render data is skipped and ReadMeshes still needs the count to check material
// indices.
bool ReadMaterials(ByteCursor& in, WorldFile& out, bool keep, int32_t& materialCount) {
    materialCount = in.Count(kMaterialMinBytes);
    if (keep) out.materials.resize(static_cast<size_t>(materialCount));
    for (int32_t m = 0; m < materialCount; ++m) {
        WorldMaterialRecord material;
        material.effect = in.String();
        const int32_t paramCount = in.Count(kParamMinBytes);
        if (keep) material.params.resize(static_cast<size_t>(paramCount));
        for (int32_t p = 0; p < paramCount; ++p) {
            WorldMaterialParamRecord param;
            param.name = in.String();
            param.kind = in.I32();
            // A texture parameter carries a file name; every other kind carries a byte block, kept
            // only with render data and otherwise passed over.
            if (param.kind == kWorldParamTexture) {
                param.texture = in.String();
            } else {
                in.Bytes(keep ? &param.value : nullptr);
            }
            // The cursor is checked after each parameter, so a failure ends the section at once.
            if (!in.Ok()) return false;
            if (keep) material.params[static_cast<size_t>(p)] = std::move(param);
        }
        if (!in.Ok()) return false;
        if (keep) out.materials[static_cast<size_t>(m)] = std::move(material);
    }
    return in.Ok();
}

// Section 6. out.meshes is sized in both modes so later sections can check mesh indices, but the
// parts are kept only with render data.
bool ReadMeshes(ByteCursor& in, WorldFile& out, bool keep, const std::vector<ChunkLimits>& chunks,
                int32_t materialCount) {
    const int32_t meshCount = in.Count(kMeshMinBytes);
    out.meshes.resize(static_cast<size_t>(meshCount));
    for (WorldMeshRecord& mesh : out.meshes) {
        mesh.box = in.Read<WorldBox>();
        mesh.reserved = in.I32();
        const int32_t partCount = in.Count(sizeof(WorldPartRecord));
        std::vector<WorldPartRecord> parts(static_cast<size_t>(partCount));
        if (!in.Take(parts.data(), parts.size() * sizeof(WorldPartRecord))) return false;
        for (const WorldPartRecord& part : parts) {
            // Each part is checked against the limits from ReadChunks: material -1 means none, so
            // -1..materialCount-1 are allowed, and a part with first vertex 250 and 50 vertices
            // needs at least 300 vertices in its chunk's smallest stream.
            if (part.chunk < 0 || static_cast<size_t>(part.chunk) >= chunks.size())
                return in.Fail("a draw part names a missing chunk");
            if (part.material < -1 || part.material >= materialCount)
                return in.Fail("a draw part names a missing material");
            const ChunkLimits& limits = chunks[static_cast<size_t>(part.chunk)];
            if (!InRange(part.firstVertex, part.vertexCount, limits.vertices))
                return in.Fail("a draw part's vertex range lies outside its chunk");
            if (!InRange(part.firstIndex, part.indexCount, limits.indices))
                return in.Fail("a draw part's index range lies outside its chunk");
        }
        if (keep) mesh.parts = std::move(parts);
    }
    return in.Ok();
}

bool ReadObjects(ByteCursor& in, WorldFile& out) {
    const int32_t objectCount = in.Count(kObjectMinBytes);
    out.objects.resize(static_cast<size_t>(objectCount));
    for (WorldObjectRecord& object : out.objects) {
        object.name = in.String();
        object.secondName = in.String();
        object.position = in.Read<Vec3>();
        object.rotation = in.Read<Quaternion>();
        object.scale = in.Read<Vec3>();
        object.mesh = in.I32();
        object.firstTriangle = in.I32();
        object.triangleCount = in.I32();
        // Checked before the indices, so a failed read is logged with the cursor's own reason
        // rather than as a missing mesh.
        if (!in.Ok()) return false;
        if (object.mesh < 0 || static_cast<size_t>(object.mesh) >= out.meshes.size())
            return in.Fail("an object names a missing mesh");
        if (!InRange(object.firstTriangle, object.triangleCount, static_cast<int64_t>(out.triangles.size())))
            return in.Fail("an object's triangle run lies outside the collision triangles");
    }
    return in.Ok();
}

// Section 8. Records come in two sizes: the box and extra word follow only when boxFlag is
// non-zero, otherwise they keep their defaults. Only the mesh index is checked.
bool ReadPlacements(ByteCursor& in, WorldFile& out) {
    const int32_t placementCount = in.Count(kPlacementMinBytes);
    out.placements.resize(static_cast<size_t>(placementCount));
    for (WorldPlacementRecord& placement : out.placements) {
        placement.name = in.String();
        placement.secondName = in.String();
        placement.position = in.Read<Vec3>();
        placement.rotation = in.Read<Quaternion>();
        placement.scale = in.Read<Vec3>();
        placement.mesh = in.I32();
        placement.boxFlag = in.I32();
        if (placement.boxFlag != 0) {
            placement.box = in.Read<WorldBox>();
            placement.extra = in.I32();
        }
        if (!in.Ok()) return false;
        if (placement.mesh < 0 || static_cast<size_t>(placement.mesh) >= out.meshes.size())
            return in.Fail("a placement names a missing mesh");
    }
    return in.Ok();
}

// Section 9, the last; nothing in it refers to other sections, so only the cursor's state is
// checked.
bool ReadHelpers(ByteCursor& in, WorldFile& out) {
    const int32_t helperCount = in.Count(kHelperMinBytes);
    out.helpers.resize(static_cast<size_t>(helperCount));
    for (MissionHelper& helper : out.helpers) {
        helper.name = in.String();
        helper.position = in.Read<Vec3>();
        helper.aim = in.Read<Vec3>();
    }
    return in.Ok();
}

// Always logs the error line; the warning with the reason follows only when there is one, so a bad
// magic or a missing file logs just the error.
void LogInvalid(const SharedName& fileName, const char* reason) {
    ConsoleHub::Error(EngineLog(), "%s is not a valid world", fileName.CStr());
    if (reason) ConsoleHub::Warning(EngineLog(), "%s: %s", fileName.CStr(), reason);
}

}  // namespace

bool ParseWorldFile(const SharedName& fileName, const uint8_t* bytes, size_t size, WorldFile& out,
                    WorldReadMode mode) {
    // Reset first so the caller's WorldFile is empty on every failure path below.
    out = WorldFile();
    if (bytes == nullptr || size < kMinimumFileSize || bytes[0] != 'Z' || bytes[1] != 'V' ||
        bytes[2] != '2') {
        LogInvalid(fileName, nullptr);
        return false;
    }
    // A header cut short reads its missing bytes as zeros, as the file stream does.
    uint8_t header[kHeaderSize] = {};
    // With 10 to 14 bytes the missing tail stays zero: a 12-byte file keeps its whole kind word
    // (bytes 7 to 10) but only part of the last word.
    std::memcpy(header, bytes, size < kHeaderSize ? size : kHeaderSize);
    int32_t words[3];
    // The words are copied as raw bytes, so they are taken in the host's byte order.
    std::memcpy(words, header + 3, sizeof(words));
    // The kind is judged before the length, so a short file with a wrong kind is reported as not a
    // world rather than as a cut header.
    if (words[1] != kWorldFileKind) {
        ConsoleHub::Error(EngineLog(), "%s is not a world", fileName.CStr());
        return false;
    }
    if (size < kHeaderSize) {
        LogInvalid(fileName, "the file ends inside the header");
        return false;
    }

    WorldFile world;
    world.headerWord0 = words[0];
    world.kind = words[1];
    world.headerWord2 = words[2];
    // SkipRenderData still reads and checks the render data; it only drops the vertex bytes,
    // indices and materials.
    const bool keep = mode == WorldReadMode::KeepRenderData;
    ByteCursor in(bytes + kHeaderSize, size - kHeaderSize);
    std::vector<ChunkLimits> chunkLimits;
    int32_t materialCount = 0;
    // The readers run in file order and && stops at the first that fails, leaving the cursor's
    // reason for the log.
    const bool ok = ReadCollision(in, world) && ReadChunks(in, world, keep, chunkLimits) &&
                    ReadMaterials(in, world, keep, materialCount) &&
                    ReadMeshes(in, world, keep, chunkLimits, materialCount) && ReadObjects(in, world) &&
                    ReadPlacements(in, world) && ReadHelpers(in, world);
    if (!ok) {
        LogInvalid(fileName, in.Reason());
        return false;
    }
    // Only a fully read world reaches the caller.
    out = std::move(world);
    return true;
}

// Reads the whole file into memory and leaves every check to ParseWorldFile; the output is reset
// first so an open or read failure also leaves it empty.
bool ReadWorldFile(const SharedName& fileName, WorldFile& out, WorldReadMode mode) {
    out = WorldFile();
    FileInputStream stream(fileName);
    if (!stream.IsOpen()) {
        LogInvalid(fileName, nullptr);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.Size()));
    if (stream.ReadBytes(bytes.data(), stream.Size()) != stream.Size()) {
        LogInvalid(fileName, "the file could not be read whole");
        return false;
    }
    return ParseWorldFile(fileName, bytes.data(), bytes.size(), out, mode);
}

// Keywords are matched anywhere in an upper-cased copy, so case is ignored. Large keywords are
// tried first: "OILREF_BUILDING" is a large target of 50 and "MY_OASE" a small one of 25. Because
// NOVIS is also a large keyword, "NOVIS_TOWER" is a large target with both NOVIS flags set, while
// "TOWER_NOVIS" sets only containsNovis.
WorldObjectClass ClassifyWorldObject(const SharedName& name) {
    SharedName upper = name.Copy();
    upper.ToUpper();
    const std::string_view text(upper.CStr(), static_cast<size_t>(upper.Length()));
    auto contains = [&](std::string_view keyword) { return text.find(keyword) != std::string_view::npos; };

    WorldObjectClass result;
    static constexpr std::string_view kLarge[] = {"BUILDING", "ENEMYBIG", "NOVIS"};
    static constexpr std::string_view kSmall[] = {"OASE", "OILREF", "SMALLENEMY"};
    for (std::string_view keyword : kLarge) {
        if (contains(keyword)) {
            result.kind = WorldObjectKind::LargeTarget;
            result.strength = 50;
            break;
        }
    }
    if (result.kind == WorldObjectKind::Scenery) {
        for (std::string_view keyword : kSmall) {
            if (contains(keyword)) {
                result.kind = WorldObjectKind::SmallTarget;
                result.strength = 25;
                break;
            }
        }
    }
    result.containsNovis = contains("NOVIS");
    result.startsNovis = text.starts_with("NOVIS");
    return result;
}
