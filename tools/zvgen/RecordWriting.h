// Writing helpers the mesh and world file writers share: vectors, counts, the vertex layout of a
// chunk, material parameters and part records (the two formats lay these out the same way), and
// opening and closing the output file with a line on stderr when that fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "core/SharedName.h"
#include "core/Stream.h"

namespace zvgen {

void WriteVec3(FileOutputStream& out, const Vec3& v);
void WriteQuaternion(FileOutputStream& out, const Quaternion& q);
void WriteCount(FileOutputStream& out, size_t n);

// True when the file is open for writing; otherwise a line on stderr.
bool CheckOpen(const FileOutputStream& out, const SharedName& path);
// Closes the file; false (and a line on stderr) when the bytes did not reach it.
bool CloseWritten(FileOutputStream& out, const SharedName& path);

// The count, then per element: stream and offset (16 bits), type, method, usage, usage index (8 bits).
template <typename Element>
void WriteVertexElements(FileOutputStream& out, const std::vector<Element>& elements) {
    WriteCount(out, elements.size());
    for (const Element& e : elements) {
        out.WriteShort(static_cast<int16_t>(e.stream));
        out.WriteShort(static_cast<int16_t>(e.offset));
        out.WriteChar(static_cast<int8_t>(e.type));
        out.WriteChar(static_cast<int8_t>(e.method));
        out.WriteChar(static_cast<int8_t>(e.usage));
        out.WriteChar(static_cast<int8_t>(e.usageIndex));
    }
}

// The count, then per parameter its name and kind, and a texture name for textureKind or the
// counted value bytes for any other kind.
template <typename Param>
void WriteMaterialParams(FileOutputStream& out, const std::vector<Param>& params, int32_t textureKind) {
    WriteCount(out, params.size());
    for (const Param& param : params) {
        out.WriteString(param.name);
        out.WriteInt(param.kind);
        if (param.kind == textureKind) {
            out.WriteString(param.texture);
        } else {
            WriteCount(out, param.value.size());
            out.WriteBytes(param.value.data(), static_cast<int>(param.value.size()));
        }
    }
}

// The count, then per part: chunk, material, first vertex, vertex count, first index, index count.
template <typename Part>
void WriteParts(FileOutputStream& out, const std::vector<Part>& parts) {
    WriteCount(out, parts.size());
    for (const Part& part : parts) {
        out.WriteInt(part.chunk);
        out.WriteInt(part.material);
        out.WriteInt(part.firstVertex);
        out.WriteInt(part.vertexCount);
        out.WriteInt(part.firstIndex);
        out.WriteInt(part.indexCount);
    }
}

}  // namespace zvgen
