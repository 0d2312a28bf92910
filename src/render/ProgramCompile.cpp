// The compiled-program hook of the program caches: program source that is not a fixed-function
// description. No compiled programs exist in this build yet, so such files give no program and
// the fragments naming them fail validation (their shaders fall back to the next technique).
#include "render/ProgramCache.h"

VertexProgram* CompileVertexProgram(Video* video, const SharedName& resolvedPath) {
    return nullptr;
}

PixelProgram* CompilePixelProgram(Video* video, const SharedName& resolvedPath) {
    return nullptr;
}
