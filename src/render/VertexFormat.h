// Vertex formats: the layout of a vertex as a list of elements. Equal element lists share one
// device declaration record, which counts the format handles using it and goes away with the
// last of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/GpuDevice.h"

class D3D9Video;

// One element of a vertex layout: stream, byte offset, type, method, usage, usage index, with
// the device's numbers.
using VertexElement = plat::gpu::VertexElement;

// The shared record behind equal element lists.
struct VertexDeclarationRecord {
    uint32_t users = 0;
    D3D9Video* owner = nullptr;
    std::unique_ptr<plat::gpu::VertexDeclaration> declaration;  // null when creation failed
    std::vector<VertexElement> elements;
};

// Whether two element lists are equal in length and in all eight fields of every element.
bool SameElements(const std::vector<VertexElement>& a, const std::vector<VertexElement>& b);

class VertexFormat {
public:
    explicit VertexFormat(VertexDeclarationRecord* record);
    // One user less of the record; the last one removes it from its device.
    ~VertexFormat();
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    VertexDeclarationRecord* Record() const { return record_; }

    // Elements of the handle itself; empty when it is made.
    std::vector<VertexElement> elements;

private:
    VertexDeclarationRecord* record_;
};
