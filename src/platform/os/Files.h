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

// fopen on an engine path. The mode's first letter is 'r' (read), 'w' (write, created or
// truncated) or 'a' (append, created); a '+' anywhere also opens for the other way, and 'b' is
// accepted and changes nothing; any other first letter opens nothing. A write to an existing file
// keeps that file's spelling. Reads and writes open regular files only (a symbolic link to one
// opens that file, and a write through a link that leads nowhere makes the file it names): a
// folder, a FIFO or a device never opens, and the open never waits on one.
FILE* OpenFile(const char* enginePath, const char* mode);

// What an engine path names on the disk, symbolic links followed.
enum class PathKind {
    kMissing,
    kFile,        // a regular file
    kOther,       // a folder, a FIFO, a device or a socket: nothing that opens for reading or writing
    kBrokenLink,  // a symbolic link that leads nowhere
    kLinkLoop,    // a symbolic link that comes back round to itself, or passes through more links
                  // than the system follows in one lookup
};
PathKind GetPathKind(const char* enginePath);

// The path a save writes to keep a symbolic link, found by reading the links (links of links
// followed), so that it holds whether or not the file at the end exists:
// - a name that is a link: the disk path of the name its last link names, absolute when the
//   folder it names exists, whether a file is there or not;
// - a link that comes round to itself, or that passes through too many links: an empty path;
// - any other name (a file, a folder, a missing name): the path as given.
std::string FollowLink(const char* enginePath);

// What tells one file, and one version of it, from another: a save renamed over the name changes
// the inode, a write in place the size or the time of the last modification. Changes that leave
// the bytes as they were (a hard link, a change of mode or owner) change none of these.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modificationSeconds = 0;
    int64_t modificationNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the regular file an engine path names (links followed), or of an open file;
// false (and out unchanged) when there is no regular file.
bool GetFileIdentity(const char* enginePath, FileIdentity* out);
bool GetFileIdentity(FILE* file, FileIdentity* out);
// The read, write and execute bits of the file an engine path names (links followed); -1 when
// nothing is there.
int GetPermissions(const char* enginePath);
// Sets the read, write and execute bits of an open file.
bool SetPermissions(FILE* file, int permissions);
// Whether the calling thread may write the regular file an engine path names: the file is opened
// for writing, neither truncated nor changed, and closed again.
bool MayWriteFile(const char* enginePath);

// Makes a new, empty regular file at an engine path and opens it for writing ("wb"), with the
// permissions a new file gets (0666 less the umask). Never through a link and never over
// anything: a name that holds anything (a file, a folder, a FIFO, a link, one that leads nowhere
// included) is kTaken, and nothing changes there.
enum class CreateResult { kCreated, kTaken, kFailed };
CreateResult CreateNewFile(const char* enginePath, FILE** out);

bool RemoveFile(const char* enginePath);
bool RenameFile(const char* fromEnginePath, const char* toEnginePath);  // replaces the target
// Renames only when the new name is free: whatever holds it (a file, a folder, a FIFO, a link that
// leads nowhere) is left as it is.
enum class RenameResult {
    kRenamed,    // the file is under the new name only
    kTaken,      // something holds the new name; nothing changed
    kFailed,     // the file could not be renamed (no such file, no such folder, no permission...)
    kBothNames,  // the file is under the new name and still under the old one, which could not be
                 // removed (only where the file system cannot rename without replacing)
};
RenameResult RenameToFreeName(const char* fromEnginePath, const char* toEnginePath);
// Gives a regular file a second name where that name is free, with a hard link, so that it stays
// under its own name too; where the file system refuses hard links, renames it to the free name
// instead. Whatever else holds the new name is left as it is.
enum class KeepResult {
    kLinked,        // the file is under both names
    kAlreadyThere,  // the new name holds this very file already (a hard link made before)
    kMoved,         // hard links refused: the file is under the new name only
    kTaken,         // something else holds the new name; nothing changed
    kFailed,        // no such file, no such folder, no permission...
};
KeepResult KeepUnderFreeName(const char* fromEnginePath, const char* toEnginePath);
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
