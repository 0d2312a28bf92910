/*
 * Compares vertex element lists and counts the VertexFormat handles that share one declaration
 * record; the last handle to be destroyed hands the record back to its D3D9Video.
 */
#include "render/VertexFormat.h"

#include "render/D3D9Video.h"

bool SameElements(const std::vector<VertexElement>& a, const std::vector<VertexElement>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const VertexElement& x = a[i];
        const VertexElement& y = b[i];
        // Lists match only element by element in the same order, on stream, offset, type, method,
        // usage and usage index.
        if (x.stream != y.stream || x.offset != y.offset || x.type != y.type || x.method != y.method ||
            x.usage != y.usage || x.usageIndex != y.usageIndex) {
            return false;
        }
    }
    return true;
}

VertexFormat::VertexFormat(VertexDeclarationRecord* record) : record_(record) {
    ++record_->users;
}

VertexFormat::~VertexFormat() {
    if (--record_->users == 0 && record_->owner != nullptr) record_->owner->RemoveDeclaration(record_);
}
