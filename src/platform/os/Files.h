// Files and paths on the Windows model: engine paths use backslashes and any letter case.
// Every path component is matched case-insensitively against the disk; backslashes become
// slashes only here, at the boundary. Wildcard listings behave like the runtime's
// find-first/find-next ("." and ".." listed, "*." = names without an extension) but sorted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

// The disk path for an engine path. Each existing component is replaced by its spelling on disk
// (case-insensitive match, the first in sorted order when several differ only in case); components
// that do not exist are kept as written. Absolute paths ("/..." ) are resolved the same way.
std::string ResolvePath(const char* enginePath);

// fopen on an engine path. A write to an existing file keeps that file's spelling. Reads and
// writes open regular files only (a symbolic link to one opens that file): a folder, a FIFO or a
// device never opens, and the open never waits on one.
FILE* OpenFile(const char* enginePath, const char* mode);

// What an engine path names on the disk, symbolic links followed.
enum class PathKind {
    kMissing,
    kFile,   // a regular file
    kOther,  // a folder, a FIFO, a device or a socket: nothing that opens for reading
};
PathKind GetPathKind(const char* enginePath);

// The path a save should replace to keep a symbolic link: for a name that is a link, the file the
// link leads to (links of links followed); otherwise the path as given.
std::string FollowLink(const char* enginePath);

bool RemoveFile(const char* enginePath);
bool RenameFile(const char* fromEnginePath, const char* toEnginePath);  // replaces the target
// Renames only when the new name is free: whatever holds it (a file, a folder, a FIFO, a link that
// leads nowhere) is left as it is.
enum class RenameResult { kRenamed, kTaken, kFailed };
RenameResult RenameToFreeName(const char* fromEnginePath, const char* toEnginePath);
bool MakeDirectory(const char* enginePath);  // false when it cannot be made or exists already
// Flushes the stream and waits until its bytes are on the disk itself; false when either fails.
bool SyncFile(FILE* file);

// Case-insensitive Windows wildcard match of one name: '*' any run, '?' one character,
// a pattern ending in "*." matches names without an extension.
bool WildcardMatch(const char* pattern, const char* name);

struct FindData {
    std::string name;  // without the folder
    bool isDirectory = false;
    uint64_t size = 0;
};

// Find-first/find-next emulation over one folder. The pattern's folder part is resolved like
// any engine path; its last component is the wildcard. Entries come sorted by byte order
// (".", ".." first when they match). FindFirst returns -1 when nothing matches.
intptr_t FindFirst(const char* pattern, FindData* out);
int FindNext(intptr_t handle, FindData* out);  // 0 on success, -1 at the end or for a bad handle
int FindClose(intptr_t handle);                // 0, or -1 for a bad handle

}  // namespace plat
