// Files and paths on the Windows model over POSIX: case-insensitive path resolution, wildcard
// matching with the Windows rules and a sorted find-first/find-next emulation.
#include "platform/os/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

namespace plat {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return a[i] == '\0' && i == b.size();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The spelling on disk of a name inside a folder ("" is the current folder): the name itself
// when it exists as written, otherwise the first case-insensitive match in byte order; empty
// when nothing matches.
std::string FindSpelling(const std::string& folder, const std::string& name) {
    struct stat info;
    if (lstat(JoinPath(folder, name).c_str(), &info) == 0) return name;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string best;
    while (const dirent* entry = readdir(dir)) {
        if (EqualNoCase(entry->d_name, name) && (best.empty() || best.compare(entry->d_name) > 0)) {
            best = entry->d_name;
        }
    }
    closedir(dir);
    return best;
}

// The folder part of a disk path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An absolute path without links or dot components for a path whose last component may be missing:
// the folder holding it is made canonical and the name kept. The path as given when the folder
// does not exist either.
std::string CanonicalPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> whole(realpath(path.c_str(), nullptr), &std::free);
    if (whole != nullptr) return whole.get();
    // The last component (no slash: npos + 1 is 0, the whole path).
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::unique_ptr<char, decltype(&std::free)> folder(realpath(FolderOf(path).c_str(), nullptr), &std::free);
    if (folder == nullptr || name.empty() || name == "." || name == "..") return path;
    return JoinPath(folder.get(), name);
}

constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

bool IdentityOf(const struct stat& info, FileIdentity* out) {
    if (!S_ISREG(info.st_mode) || out == nullptr) return false;
    out->device = static_cast<uint64_t>(info.st_dev);
    out->inode = static_cast<uint64_t>(info.st_ino);
    out->size = static_cast<uint64_t>(info.st_size);
    out->modificationSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    out->modificationNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    return true;
}

// The components of an engine path with "." dropped and ".." applied to the text, as Windows
// does; ".." above the start of a relative path is kept, above the root it is dropped.
std::vector<std::string> SplitPath(const std::string& path, bool absolute) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !IsSeparator(path[i])) continue;
        std::string part = path.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// Wildcard tokens after the Windows translation of a pattern: '*' before a '.' cannot run past
// the name's last '.', and a '.' before '*', '?' or the end also matches the end of the name.
enum class TokenKind { kLiteral, kStar, kOne, kStarBeforeDot, kDotOrEnd };

struct Token {
    TokenKind kind;
    char c;
};

std::vector<Token> TranslatePattern(const char* pattern) {
    std::vector<Token> tokens;
    if (std::strcmp(pattern, "*.*") == 0) {
        tokens.push_back({TokenKind::kStar, '*'});
        return tokens;
    }
    for (size_t i = 0; pattern[i] != '\0'; ++i) {
        const char c = pattern[i];
        const char next = pattern[i + 1];
        if (c == '?') {
            tokens.push_back({TokenKind::kOne, c});
        } else if (c == '*') {
            tokens.push_back({next == '.' ? TokenKind::kStarBeforeDot : TokenKind::kStar, c});
        } else if (c == '.' && (next == '?' || next == '*' || next == '\0')) {
            tokens.push_back({TokenKind::kDotOrEnd, c});
        } else {
            tokens.push_back({TokenKind::kLiteral, c});
        }
    }
    return tokens;
}

struct Search {
    std::vector<FindData> entries;
    size_t next = 0;
};

std::mutex searchMutex;
std::vector<std::unique_ptr<Search>> searches;  // a handle is its slot index + 1

Search* SearchForHandle(intptr_t handle) {
    if (handle <= 0 || static_cast<size_t>(handle) > searches.size()) return nullptr;
    return searches[static_cast<size_t>(handle) - 1].get();
}

// "." and ".." first, as the system lists them, then byte order.
bool ListedBefore(const FindData& a, const FindData& b) {
    auto rank = [](const std::string& name) { return name == "." ? 0 : name == ".." ? 1 : 2; };
    const int rankA = rank(a.name);
    const int rankB = rank(b.name);
    if (rankA != rankB) return rankA < rankB;
    return a.name < b.name;
}

}  // namespace

std::string ResolvePath(const char* enginePath) {
    if (enginePath == nullptr || enginePath[0] == '\0') return {};
    const std::string path(enginePath);
    const bool absolute = IsSeparator(path.front());
    const bool trailingSeparator = IsSeparator(path.back());

    std::string result = absolute ? "/" : "";
    bool onDisk = true;  // every component so far exists
    for (const std::string& part : SplitPath(path, absolute)) {
        std::string name = part;
        if (onDisk && part != "..") {
            std::string found = FindSpelling(result, part);
            if (found.empty()) {
                onDisk = false;
            } else {
                name = std::move(found);
            }
        }
        result = JoinPath(result, name);
    }
    if (result.empty()) result = ".";
    if (trailingSeparator && result.back() != '/') result += '/';
    return result;
}

namespace {

// Where a path is on the disk: a path from the system as it is, a game name resolved.
std::string DiskPath(const FilePath& path) {
    return path.IsFromSystem() ? path.Text() : ResolvePath(path.Text().c_str());
}

}  // namespace

FILE* OpenFile(const char* enginePath, const char* mode) {
    const std::string path = ResolvePath(enginePath);
    if (path.empty() || mode == nullptr) return nullptr;
    const int access = std::strchr(mode, '+') != nullptr ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    int flags;
    switch (mode[0]) {
        case 'r': flags = access; break;
        case 'w': flags = access | O_CREAT | O_TRUNC; break;
        case 'a': flags = access | O_CREAT | O_APPEND; break;
        default: return nullptr;
    }
    // Regular files only. Linux opens a folder for reading, where the Windows runtime refuses it,
    // and the open of a FIFO or a device can wait for ever (for the other end, for a carrier), for
    // reading and for writing alike. The open does not wait (O_NONBLOCK) and the kind is checked on
    // what it opened, so nothing can be swapped in between (a terminal opened on the way never
    // becomes the game's); a file then reads and writes as usual, blocking.
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE* file = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, mode) : nullptr;
    if (file == nullptr) close(fd);
    return file;
}

PathKind GetPathKind(const char* enginePath) {
    const std::string path = ResolvePath(enginePath);
    struct stat info;
    if (path.empty()) return PathKind::kMissing;
    if (stat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode) ? PathKind::kFile : PathKind::kOther;
    // Only the link itself is there: what it leads to is missing, or the links go round (or on
    // past the system's limit).
    const bool loop = errno == ELOOP;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return PathKind::kMissing;
    return loop ? PathKind::kLinkLoop : PathKind::kBrokenLink;
}

const char* NameFault(PathKind kind) {
    switch (kind) {
        case PathKind::kOther:
            return "is not a file";
        case PathKind::kBrokenLink:
            return "is a link that leads nowhere";
        case PathKind::kLinkLoop:
            return "is a link that loops back on itself or passes through too many links";
        case PathKind::kMissing:
        case PathKind::kFile:
            break;
    }
    return nullptr;
}

FilePath FollowLink(const char* enginePath) {
    // As many links as the system itself follows in one lookup; more are taken for a loop.
    constexpr int kMostLinks = 40;
    std::string path = ResolvePath(enginePath);
    for (int links = 0; links <= kMostLinks; ++links) {
        struct stat info;
        if (path.empty() || lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return links == 0 ? FilePath::FromGame(enginePath != nullptr ? enginePath : "")
                              : FilePath::FromSystem(CanonicalPath(path));
        }
        char text[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), text, sizeof text);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof text) return FilePath::FromSystem({});
        const std::string target(text, static_cast<size_t>(length));
        // A relative link names a path from the folder that holds the link.
        path = target.front() == '/' ? target : JoinPath(FolderOf(path), target);
    }
    return FilePath::FromSystem({});
}

bool GetFileIdentity(FILE* file, FileIdentity* out) {
    struct stat info;
    return file != nullptr && fstat(fileno(file), &info) == 0 && IdentityOf(info, out);
}

PathKind GetNameIdentity(const FilePath& filePath, FileIdentity* out) {
    const std::string path = DiskPath(filePath);
    struct stat info;
    if (path.empty()) return PathKind::kMissing;
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kOther;
    }
    return IdentityOf(info, out) ? PathKind::kFile : PathKind::kOther;
}

int GetPermissions(const FilePath& filePath) {
    const std::string path = DiskPath(filePath);
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0) return -1;
    return static_cast<int>(info.st_mode & kPermissionBits);
}

int NewFilePermissions() {
    // The kernel shows the umask here; setting it to read it back would, for that moment, give any
    // file another thread makes the wrong bits.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<int>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    }
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<int>(0666 & ~mask);
}

bool SetPermissions(FILE* file, int permissions) {
    return file != nullptr && fchmod(fileno(file), static_cast<mode_t>(permissions) & kPermissionBits) == 0;
}

bool MayWriteFile(const FilePath& filePath) {
    const std::string path = DiskPath(filePath);
    if (path.empty()) return false;
    // Without O_TRUNC the open changes nothing; without O_NONBLOCK a FIFO could hold it.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    const bool file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    return file;
}

bool FileHoldsExactly(const FilePath& filePath, const void* bytes, size_t size, FileIdentity* identity) {
    const std::string path = DiskPath(filePath);
    struct stat named;
    if (path.empty() || lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != geteuid() || static_cast<uint64_t>(named.st_size) != size)
        return false;
    // Opened without following a link and without waiting, and held to the file looked at: nothing
    // swapped in between is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat opened;
    bool same = fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    const char* expected = static_cast<const char*>(bytes);
    char chunk[65536];
    size_t compared = 0;
    // One byte past the size is asked for, so that a file grown since is not taken for these bytes.
    while (same) {
        const ssize_t n = read(fd, chunk, std::min(sizeof chunk, size - compared + 1));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const size_t got = static_cast<size_t>(n);
        same = got <= size - compared && std::memcmp(chunk, expected + compared, got) == 0;
        compared += got;
    }
    close(fd);
    return same && compared == size && (identity == nullptr || IdentityOf(opened, identity));
}

CreateResult CreateNewFile(const FilePath& filePath, FILE** out) {
    *out = nullptr;
    const std::string path = DiskPath(filePath);
    if (path.empty()) return CreateResult::kFailed;
    // With O_EXCL the open fails on any name that exists, and a link there is not followed (which
    // O_NOFOLLOW says once more): nobody can steer the new file's bytes to a file of their choice.
    // Made for its owner alone: nobody else can open it before its final bits are set, and keep a
    // descriptor that reads what is written later.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) return errno == EEXIST ? CreateResult::kTaken : CreateResult::kFailed;
    *out = fdopen(fd, "wb");
    if (*out != nullptr) return CreateResult::kCreated;
    close(fd);
    unlink(path.c_str());
    return CreateResult::kFailed;
}

bool RemoveFile(const FilePath& filePath) {
    const std::string path = DiskPath(filePath);
    return !path.empty() && unlink(path.c_str()) == 0;
}

bool RenameFile(const FilePath& fromPath, const FilePath& toPath) {
    const std::string from = DiskPath(fromPath);
    const std::string to = DiskPath(toPath);
    return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

bool MakeDirectory(const char* enginePath) {
    const std::string path = ResolvePath(enginePath);
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool SyncFile(FILE* file) {
    if (file == nullptr || std::fflush(file) != 0) return false;
    return fsync(fileno(file)) == 0;
}

bool SyncFolderOf(const FilePath& filePath) {
    const std::string path = DiskPath(filePath);
    if (path.empty()) return false;
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    // A folder the player may write but not read cannot be opened to sync it.
    if (fd < 0) return errno == EACCES;
    const bool synced = fsync(fd) == 0;
    // A system that does not sync folders says so with EINVAL (or EROFS, EBADF).
    const bool unsupported = !synced && (errno == EINVAL || errno == EROFS || errno == EBADF);
    close(fd);
    return synced || unsupported;
}

void LetWritesPastTheFileSizeLimitFail() {
    std::signal(SIGXFSZ, SIG_IGN);
}

bool WildcardMatch(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr) return false;
    const std::vector<Token> tokens = TranslatePattern(pattern);
    const size_t tokenCount = tokens.size();
    const size_t length = std::strlen(name);
    const char* lastDot = std::strrchr(name, '.');
    const size_t lastDotIndex = lastDot != nullptr ? static_cast<size_t>(lastDot - name) : length;

    // matches[i * (length + 1) + j]: tokens from i on match the name from j on.
    const size_t stride = length + 1;
    std::vector<char> matches((tokenCount + 1) * stride, 0);
    matches[tokenCount * stride + length] = 1;
    for (size_t i = tokenCount; i-- > 0;) {
        const Token& token = tokens[i];
        for (size_t j = length + 1; j-- > 0;) {
            const bool more = j < length;
            const char* nextToken = &matches[(i + 1) * stride];
            const char* sameToken = &matches[i * stride];
            bool match = false;
            switch (token.kind) {
                case TokenKind::kLiteral:
                    match = more && FoldCase(name[j]) == FoldCase(token.c) && nextToken[j + 1];
                    break;
                case TokenKind::kOne:
                    match = more && nextToken[j + 1];
                    break;
                case TokenKind::kStar:
                    match = nextToken[j] || (more && sameToken[j + 1]);
                    break;
                case TokenKind::kStarBeforeDot:
                    match = nextToken[j] || (more && j != lastDotIndex && sameToken[j + 1]);
                    break;
                case TokenKind::kDotOrEnd:
                    match = (more && name[j] == '.' && nextToken[j + 1]) || (!more && nextToken[j]);
                    break;
            }
            matches[i * stride + j] = match ? 1 : 0;
        }
    }
    return matches[0] != 0;
}

intptr_t FindFirst(const char* pattern, FindData* out) {
    if (pattern == nullptr || out == nullptr) return -1;
    const std::string text(pattern);
    size_t split = text.size();
    while (split > 0 && !IsSeparator(text[split - 1])) --split;
    const std::string wildcard = text.substr(split);
    const std::string folder = split > 0 ? ResolvePath(text.substr(0, split).c_str()) : ".";

    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return -1;
    auto search = std::make_unique<Search>();
    bool sawDot = false;
    bool sawDotDot = false;
    while (const dirent* entry = readdir(dir)) {
        sawDot = sawDot || std::strcmp(entry->d_name, ".") == 0;
        sawDotDot = sawDotDot || std::strcmp(entry->d_name, "..") == 0;
        if (WildcardMatch(wildcard.c_str(), entry->d_name)) search->entries.push_back({entry->d_name});
    }
    closedir(dir);
    if (!sawDot && WildcardMatch(wildcard.c_str(), ".")) search->entries.push_back({"."});
    if (!sawDotDot && WildcardMatch(wildcard.c_str(), "..")) search->entries.push_back({".."});
    if (search->entries.empty()) return -1;

    std::sort(search->entries.begin(), search->entries.end(), ListedBefore);
    for (FindData& entry : search->entries) {
        struct stat info;
        const std::string path = JoinPath(folder, entry.name);
        if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) continue;
        entry.isDirectory = S_ISDIR(info.st_mode);
        entry.size = entry.isDirectory ? 0 : static_cast<uint64_t>(info.st_size);
    }

    *out = search->entries[0];
    search->next = 1;
    std::lock_guard<std::mutex> guard(searchMutex);
    for (size_t slot = 0; slot < searches.size(); ++slot) {
        if (searches[slot] == nullptr) {
            searches[slot] = std::move(search);
            return static_cast<intptr_t>(slot + 1);
        }
    }
    searches.push_back(std::move(search));
    return static_cast<intptr_t>(searches.size());
}

int FindNext(intptr_t handle, FindData* out) {
    std::lock_guard<std::mutex> guard(searchMutex);
    Search* search = SearchForHandle(handle);
    if (search == nullptr || out == nullptr || search->next >= search->entries.size()) return -1;
    *out = search->entries[search->next++];
    return 0;
}

int FindClose(intptr_t handle) {
    std::lock_guard<std::mutex> guard(searchMutex);
    if (SearchForHandle(handle) == nullptr) return -1;
    searches[static_cast<size_t>(handle) - 1].reset();
    return 0;
}

}  // namespace plat
