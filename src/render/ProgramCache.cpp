// The two process-wide program caches and the choice between fixed-function and compiled
// programs by the resolved file's suffix.
#include "render/ProgramCache.h"

#include <algorithm>

#include "render/D3D9Video.h"
#include "render/FixedFunctionProgram.h"
#include "render/ShaderXml.h"

namespace {

// One cache entry: the device a program was loaded for, and the program, which ForgetCached
// deletes.
template <typename Program>
struct CachedProgram {
    Video* video;
    Program* program;
};

template <typename Program>
std::vector<CachedProgram<Program>>& Cache() {
    // One vector per program type, so vertex and pixel programs never share a list.
    static std::vector<CachedProgram<Program>> cache;
    return cache;
}

template <typename Program>
Program* FindCached(Video* video, const SharedName& path) {
    for (const CachedProgram<Program>& cached : Cache<Program>()) {
        // A hit needs both the same device and an equal path, so the same file on two devices is
        // loaded twice.
        if (cached.video == video && cached.program->Path().Equals(path)) return cached.program;
    }
    return nullptr;
}

// Fixed-function descriptions are told by the suffix, whatever its case.
bool IsFixedFunction(const SharedName& path) {
    std::string_view text(path.CStr(), static_cast<size_t>(path.Length()));
    // A path shorter than four characters goes to compilation; "water.zvls" and "WATER.ZVLS" both
    // take the fixed-function route.
    return text.size() >= 4 && EqualsNoCase(text.substr(text.size() - 4), "ZVLS");
}

template <typename Program>
void ForgetCached(Video* video) {
    auto& cache = Cache<Program>();
    for (const CachedProgram<Program>& cached : cache) {
        // Programs are deleted before erase_if drops their pointers.
        if (cached.video == video) delete cached.program;
    }
    std::erase_if(cache, [video](const CachedProgram<Program>& c) { return c.video == video; });
}

}  // namespace

VertexProgram* LoadVertexProgram(Video* video, const SharedName& resolvedPath) {
    // A null device or an empty path returns null before the cache is touched.
    if (video == nullptr || resolvedPath.IsEmpty()) return nullptr;
    if (VertexProgram* cached = FindCached<VertexProgram>(video, resolvedPath)) return cached;
    VertexProgram* program = nullptr;
    if (IsFixedFunction(resolvedPath)) {
        // Only a D3D9Video runs fixed-function programs; on any other device nothing is made or
        // cached, so each load tries again.
        auto* device = dynamic_cast<D3D9Video*>(video);
        if (device != nullptr) program = new FixedFunctionVertexProgram(device, resolvedPath);
    } else {
        program = CompileVertexProgram(video, resolvedPath);
    }
    // A null result is not cached, so a failed compile is retried on the next load.
    if (program != nullptr) Cache<VertexProgram>().push_back({video, program});
    return program;
}

PixelProgram* LoadPixelProgram(Video* video, const SharedName& resolvedPath) {
    if (video == nullptr || resolvedPath.IsEmpty()) return nullptr;
    if (PixelProgram* cached = FindCached<PixelProgram>(video, resolvedPath)) return cached;
    PixelProgram* program = nullptr;
    if (IsFixedFunction(resolvedPath)) {
        auto* device = dynamic_cast<D3D9Video*>(video);
        if (device != nullptr) {
            auto* fixed = new FixedFunctionPixelProgram(device, resolvedPath);
            // A cascade the device cannot run is not kept: the next description tries again.
            if (fixed->CheckCaps()) {
                program = fixed;
            } else {
                delete fixed;
            }
        }
    } else {
        program = CompilePixelProgram(video, resolvedPath);
    }
    if (program != nullptr) Cache<PixelProgram>().push_back({video, program});
    return program;
}

void ForgetPrograms(Video* video) {
    // Only the given device's programs go; other devices keep theirs.
    ForgetCached<VertexProgram>(video);
    ForgetCached<PixelProgram>(video);
}

size_t CachedVertexProgramCount() {
    return Cache<VertexProgram>().size();
}

size_t CachedPixelProgramCount() {
    return Cache<PixelProgram>().size();
}
