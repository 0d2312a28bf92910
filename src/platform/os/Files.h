// Files and paths on the Windows model: engine paths use backslashes and any letter case.
// Every path component is matched case-insensitively against the disk; backslashes become
// slashes only here, at the boundary. Wildcard listings behave like the runtime's
// find-first/find-next ("." and ".." listed, "*." = names without an extension) but sorted.
// A path the system gave (where a link leads) is kept apart from the game's names and used as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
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

// A path for the functions below that write where a link leads, so that where the path came from
// decides how it is read. The game's own names (engine paths such as "Textures\crete07.ZVT"; a
// const char* is always one) are resolved as every engine path is: '\' is a separator and
// each component is matched in any letter case. A path the system gave (where a link leads) is the
// system's own, used byte for byte: a backslash in it is part of a name and its letter case is exact.
class FilePath {
public:
    FilePath() = default;
    // An engine path: the game's own name. Not explicit, as every engine path passed here is one.
    FilePath(const char* enginePath) : text_(enginePath != nullptr ? enginePath : "") {}
    static FilePath FromSystem(std::string diskPath) {
        FilePath path("");
        path.text_ = std::move(diskPath);
        path.fromSystem_ = true;
        return path;
    }
    // The path as given, as the log shows it.
    const std::string& Text() const { return text_; }
    bool IsFromSystem() const { return fromSystem_; }
    bool IsEmpty() const { return text_.empty(); }
    // The same kind of path with the text appended to its last name ("....damaged").
    FilePath operator+(const std::string& suffix) const {
        FilePath path = *this;
        path.text_ += suffix;
        return path;
    }

private:
    std::string text_;
    bool fromSystem_ = false;
};

// The path a save writes to keep a symbolic link, found by reading the links (links of links
// followed), so that it holds whether or not the file at the end exists:
// - a name that is a link: the path, from the system, that its last link names, absolute when the
//   folder it names exists, whether a file is there or not;
// - a link that comes round to itself, or that passes through too many links: an empty path;
// - any other name (a file, a folder, a missing name): the engine path as given.
FilePath FollowLink(const char* enginePath);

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
// The read, write and execute bits of the file a path names (links followed); -1 when nothing is
// there.
int GetPermissions(const FilePath& path);
// Sets the read, write and execute bits of an open file.
bool SetPermissions(FILE* file, int permissions);
// Whether the calling thread may write the regular file a path names: the file is opened for
// writing, neither truncated nor changed, and closed again.
bool MayWriteFile(const FilePath& path);
// Whether the name itself (not a link to one) holds a regular file of exactly these bytes; that
// file's identity goes to identity unless it is null. Nothing but a regular file is opened, so the
// check never waits.
bool FileHoldsExactly(const FilePath& path, const void* bytes, size_t size, FileIdentity* identity);

// Makes a new, empty regular file at a path and opens it for writing ("wb"), with the
// permissions a new file gets (0666 less the umask). Never through a link and never over
// anything: a name that holds anything (a file, a folder, a FIFO, a link, one that leads nowhere
// included) is kTaken, and nothing changes there.
enum class CreateResult { kCreated, kTaken, kFailed };
CreateResult CreateNewFile(const FilePath& path, FILE** out);

bool RemoveFile(const FilePath& path);
bool RenameFile(const FilePath& from, const FilePath& to);  // replaces the target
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
