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
// What the log says of a name that holds nothing the game opens as a file: "is not a file" (a
// folder, a FIFO, a device) or what is wrong with the link it is; null for a file or a missing name.
const char* NameFault(PathKind kind);

// A path for the functions below that take one, made as one of two kinds, so that where the path
// came from decides how it is read. The game's own names (engine paths such as
// "Textures\crete07.ZVT") are resolved as every engine path is: '\' is a separator and each
// component is matched in any letter case. A path the system gave (where a link leads) is the
// system's own, used byte for byte: a backslash in it is part of a name and its letter case is exact.
class FilePath {
public:
    FilePath() = default;
    static FilePath FromGame(std::string enginePath) { return FilePath(std::move(enginePath), false); }
    static FilePath FromSystem(std::string diskPath) { return FilePath(std::move(diskPath), true); }
    // The path as given, as the log shows it.
    const std::string& Text() const { return text_; }
    bool IsFromSystem() const { return fromSystem_; }
    bool IsEmpty() const { return text_.empty(); }
    // The same kind of path with the text appended to its last name ("....damaged").
    FilePath operator+(const std::string& suffix) const { return FilePath(text_ + suffix, fromSystem_); }

private:
    FilePath(std::string text, bool fromSystem) : text_(std::move(text)), fromSystem_(fromSystem) {}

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
// The identity of an open file; false (and out unchanged) when it is no regular file.
bool GetFileIdentity(FILE* file, FileIdentity* out);
// What the path itself names, a link at it not followed: kMissing, kFile (a regular file, whose
// identity goes to out) or kOther (anything else, a link included).
PathKind GetNameIdentity(const FilePath& path, FileIdentity* out);
// The read, write and execute bits of the file a path names (links followed); -1 when nothing is
// there.
int GetPermissions(const FilePath& path);
// The bits a new file gets where nothing says otherwise: 0666 less the process's umask.
int NewFilePermissions();
// Sets the read, write and execute bits of an open file.
bool SetPermissions(FILE* file, int permissions);
// Whether the calling thread may write the regular file a path names: the file is opened for
// writing, neither truncated nor changed, and closed again.
bool MayWriteFile(const FilePath& path);
// Whether the name itself (not a link to one) holds a regular file of exactly these bytes that
// belongs to the user the process runs as (its effective user): a file another user put there is
// not this user's, whatever it holds. That file's identity goes to identity unless it is null.
// Nothing but a regular file is opened, so the check never waits.
bool FileHoldsExactly(const FilePath& path, const void* bytes, size_t size, FileIdentity* identity);

// Makes a new, empty regular file at a path and opens it for writing ("wb"), readable and writable
// by its owner alone until its final bits are set (SetPermissions), so that nobody else can open it
// in the meantime. Never through a link and never over anything: a name that holds anything (a
// file, a folder, a FIFO, a link, one that leads nowhere included) is kTaken, and nothing changes
// there.
enum class CreateResult { kCreated, kTaken, kFailed };
CreateResult CreateNewFile(const FilePath& path, FILE** out);

bool RemoveFile(const FilePath& path);
bool RenameFile(const FilePath& from, const FilePath& to);  // replaces the target
bool MakeDirectory(const char* enginePath);  // false when it cannot be made or exists already
// Flushes the stream and waits until its bytes are on the disk itself; false when either fails.
bool SyncFile(FILE* file);
// Waits until the entries of the folder that holds a path are on the disk itself, so that a file
// made, renamed or removed there is found after a crash. True where that is done, and also where
// the system cannot sync the folder (it does not sync folders, or the folder may be written but
// not read); false when the sync fails.
bool SyncFolderOf(const FilePath& path);
// Lets a write past the system's limit on the size of a file (RLIMIT_FSIZE) fail as any failed
// write does, instead of ending the process (the default of SIGXFSZ). Called once, at the start.
void LetWritesPastTheFileSizeLimitFail();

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
