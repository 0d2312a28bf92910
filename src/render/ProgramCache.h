// Vertex and pixel programs named by shader fragments, loaded once per file and shared through
// two process-wide caches. A file whose resolved name ends in "ZVLS" (any case) describes the
// fixed-function pipeline (FixedFunctionProgram.h); any other file is program source handed to
// the compiled-program hook below. Programs live until the video device that made them is
// destroyed (in the game: until the process ends).
//
// A program is applied once per shader fragment and draw with the fragment's binding list: the
// program sizes the list to its own parameter count and caches there the parameter entries it
// resolved through the owner's parameter chain, so later draws need no lookup by id.
#pragma once

#include <cstddef>
#include <vector>

#include "core/SharedName.h"

class ParamBlock;
class Video;
struct ParamEntry;

// One cached parameter entry of a program (null while unresolved).
using ParamBinding = ParamEntry*;
using ParamBindingList = std::vector<ParamBinding>;

class VertexProgram {
public:
    explicit VertexProgram(const SharedName& path) : path_(path) {}
    virtual ~VertexProgram() = default;
    VertexProgram(const VertexProgram&) = delete;
    VertexProgram& operator=(const VertexProgram&) = delete;

    // Sets this program and its parameters on the device for one fragment.
    virtual void Apply(ParamBlock* owner, ParamBindingList& bindings) = 0;
    // The resolved file path the program was loaded from.
    const SharedName& Path() const { return path_; }

private:
    SharedName path_;
};

class PixelProgram {
public:
    explicit PixelProgram(const SharedName& path) : path_(path) {}
    virtual ~PixelProgram() = default;
    PixelProgram(const PixelProgram&) = delete;
    PixelProgram& operator=(const PixelProgram&) = delete;

    virtual void Apply(ParamBlock* owner, ParamBindingList& bindings) = 0;
    const SharedName& Path() const { return path_; }

private:
    SharedName path_;
};

// The shared program of a resolved path, loaded on first use; null when the file cannot be
// loaded (nothing is cached then, so the next caller tries again).
VertexProgram* LoadVertexProgram(Video* video, const SharedName& resolvedPath);
PixelProgram* LoadPixelProgram(Video* video, const SharedName& resolvedPath);

// The compiled-program hook (ProgramCompile.cpp): builds a program from source that is not a
// fixed-function description, or null when it cannot be compiled or created. Called only by
// the loaders above, which cache what it returns.
VertexProgram* CompileVertexProgram(Video* video, const SharedName& resolvedPath);
PixelProgram* CompilePixelProgram(Video* video, const SharedName& resolvedPath);

// Deletes every cached program made for the video device; called when the device goes.
void ForgetPrograms(Video* video);

// The programs cached so far, in load order (for tests and statistics).
size_t CachedVertexProgramCount();
size_t CachedPixelProgramCount();
