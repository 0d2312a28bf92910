/*
 * Reads and writes engine files through C stdio and lists folder contents. The input stream
 * measures the file once when it opens and then keeps its own position and failure flag, so
 * Remaining, SkipCString, the token search and the string count check all rely on that count.
 * Every typed read goes through ReadBytes. The output stream writes raw bytes in machine order and
 * remembers any failed write, flush or sync for Close to report. Both listing functions share one
 * wildcard search and the stable SortNames.
 */
#include "core/Stream.h"

#include <cstring>

#include "platform/os/Files.h"

FileInputStream::FileInputStream(const SharedName& fileName) {
    file_ = plat::OpenFile(fileName.CStr(), "rb");
    if (!file_) return;
    // Seeking to the end and reading the offset gives the size. When the seek fails, or the offset
    // is negative or too large, size_ stays -1 and the file is closed below, so IsOpen reports
    // false.
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        long end = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        // Files beyond 2 GiB are not engine files; treat them as unreadable.
        if (end >= 0 && end <= 0x7FFFFFFF) size_ = static_cast<int>(end);
    }
    if (size_ < 0) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

FileInputStream::~FileInputStream() {
    if (file_) std::fclose(file_);
}

int FileInputStream::ReadBytes(void* destination, int n) {
    if (n <= 0) return 0;
    size_t got = file_ ? std::fread(destination, 1, static_cast<size_t>(n), file_) : 0;
    // A short read, including every read on an unopened stream, marks failure. The return value is
    // still the count actually read, which ReadArrayBytes compares with n.
    if (got < static_cast<size_t>(n)) {
        // A read past the end leaves zeros, never old memory.
        std::memset(static_cast<char*>(destination) + got, 0, static_cast<size_t>(n) - got);
        failed_ = true;
    }
    // The position advances by the requested count rather than by got. A stream that ran short
    // therefore reports no remaining bytes, and this matches the way Skip keeps its count.
    position_ += n;
    return static_cast<int>(got);
}

namespace {
template <typename T>
T ReadValue(FileInputStream& stream) {
    unsigned char bytes[sizeof(T)];
    stream.ReadBytes(bytes, sizeof(T));
    // Little-endian on disk, as on this machine.
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}
}  // namespace

int8_t FileInputStream::ReadChar() { return ReadValue<int8_t>(*this); }
int16_t FileInputStream::ReadShort() { return ReadValue<int16_t>(*this); }
int32_t FileInputStream::ReadInt() { return ReadValue<int32_t>(*this); }
float FileInputStream::ReadFloat() { return ReadValue<float>(*this); }
double FileInputStream::ReadDouble() { return ReadValue<double>(*this); }

void FileInputStream::SkipCString() {
    while (position_ < size_) {
        if (ReadChar() == 0) return;
    }
}

bool FileInputStream::FindTokenWithin(const SharedName& token, int limit) {
    int start = position_;
    int matched = 0;
    int n = token.Length();
    if (n == 0) return true;
    // Reads bytes until the whole token has matched in a row, leaving the position just past its
    // last byte. The test against start + limit lets up to limit + 1 bytes be read: with limit 0,
    // exactly one byte is tried.
    while (position_ < size_ && position_ <= start + limit) {
        unsigned char c = static_cast<unsigned char>(ReadChar());
        if (c == token.At(matched)) {
            if (++matched == n) return true;
        } else {
            matched = 0;
        }
    }
    return false;
}

// This limit makes start + limit equal the int maximum without overflowing, so only the end of the
// file stops the search.
bool FileInputStream::FindToken(const SharedName& token) { return FindTokenWithin(token, 0x7FFFFFFF - position_); }

SharedName FileInputStream::ReadString() {
    int32_t n = ReadInt();
    // The count is checked against the bytes left before anything is allocated. A corrupt count
    // such as 0x7FFFFFF0 in a 100-byte file allocates nothing.
    if (n < 0 || n > Remaining()) {
        failed_ = true;
        return SharedName();
    }
    SharedName text(n);
    ReadBytes(text.Data(), n);
    return text;
}

SharedName FileInputStream::ReadInvertedString() {
    SharedName text = ReadString();
    // Each byte b becomes 255 - b, so a stored 0xBE reads back as 0x41; the same step applied
    // twice restores the bytes.
    for (int i = 0; i < text.Length(); ++i) text.Data()[i] = static_cast<char>(255 - text.At(i));
    return text;
}

void FileInputStream::Skip(int n) {
    position_ += n;
    if (file_) std::fseek(file_, n, SEEK_CUR);
}

void FileInputStream::SetBuffer(char* buffer, int size) {
    if (file_) std::setvbuf(file_, buffer, _IOFBF, static_cast<size_t>(size));
}

bool FileInputStream::ReadMagic() {
    char a = ReadChar();
    char b = ReadChar();
    char c = ReadChar();
    return a == 'Z' && b == 'V' && c == '2';
}

FileOutputStream::FileOutputStream(const SharedName& fileName) { file_ = plat::OpenFile(fileName.CStr(), "wb"); }

FileOutputStream::~FileOutputStream() { Close(); }

int32_t FileOutputStream::GetPosition() { return file_ ? static_cast<int32_t>(std::ftell(file_)) : 0; }

void FileOutputStream::SetPosition(int32_t position) {
    if (file_) std::fseek(file_, static_cast<long>(position), SEEK_SET);
}

void FileOutputStream::WriteBytes(const void* source, int n) {
    if (!file_ || n <= 0) return;
    if (std::fwrite(source, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) failed_ = true;
}

void FileOutputStream::WriteChar(int8_t value) { WriteBytes(&value, 1); }
void FileOutputStream::WriteShort(int16_t value) { WriteBytes(&value, 2); }
void FileOutputStream::WriteInt(int32_t value) { WriteBytes(&value, 4); }
void FileOutputStream::WriteFloat(float value) { WriteBytes(&value, 4); }
void FileOutputStream::WriteDouble(double value) { WriteBytes(&value, 8); }

void FileOutputStream::WriteString(const SharedName& text, int n) {
    // A count outside 0..Length is taken as the whole text. For "abc", n = 10 or -1 writes the
    // count 3 and then three bytes, the layout ReadString expects.
    if (n < 0 || n > text.Length()) n = text.Length();
    WriteInt(n);
    WriteBytes(text.CStr(), n);
}

void FileOutputStream::WriteMagic() { WriteBytes("ZV2", 3); }

void FileOutputStream::Flush() {
    if (file_ && std::fflush(file_) != 0) failed_ = true;
}

void FileOutputStream::Sync() {
    if (file_ && !plat::SyncFile(file_)) failed_ = true;
}

bool FileOutputStream::Close() {
    if (!file_) return false;
    // A write, flush or sync that failed earlier makes Close return false even when fclose
    // succeeds. Clearing file_ lets the destructor's own Close return false without closing twice.
    bool ok = !failed_;
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    return ok;
}

bool FileExists(const SharedName& fileName) {
    FILE* file = plat::OpenFile(fileName.CStr(), "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

void SortNames(SharedName* names, int count) {
    // Selection: repeatedly take the smallest remaining name (the first among equals).
    for (int i = 0; i < count; ++i) {
        int smallest = i;
        for (int j = i + 1; j < count; ++j) {
            if (SharedName::Less(names[j], names[smallest])) smallest = j;
        }
        // Shifting the block right instead of swapping keeps equal names in their first order.
        // [b1, b2, a] becomes [a, b1, b2], where a swap would give [a, b2, b1].
        if (smallest != i) {
            SharedName taken = names[smallest];
            for (int k = smallest; k > i; --k) names[k] = names[k - 1];
            names[i] = taken;
        }
    }
}

namespace {
std::vector<SharedName> FindMatches(const SharedName& pattern) {
    std::vector<SharedName> found;
    plat::FindData data;
    intptr_t handle = plat::FindFirst(pattern.CStr(), &data);
    if (handle == -1) return found;
    do {
        found.emplace_back(data.name.c_str());
    } while (plat::FindNext(handle, &data) == 0);
    plat::FindClose(handle);
    return found;
}
}  // namespace

FixedArray<SharedName> ListFiles(const SharedName& pattern, bool sorted) {
    std::vector<SharedName> found = FindMatches(pattern);
    FixedArray<SharedName> names(static_cast<int>(found.size()));
    for (int i = 0; i < names.Count(); ++i) names[i] = found[static_cast<size_t>(i)];
    if (sorted) SortNames(names.Data(), names.Count());
    return names;
}

bool ListFilesWithPath(std::vector<SharedName>& out, const SharedName& pattern, bool withFolder, bool sorted) {
    std::vector<SharedName> found = FindMatches(pattern);
    if (found.empty()) return false;
    // The folder is the pattern up to and including its last backslash, so "maps\*.zv" gives
    // "maps\". A pattern without a backslash gives -1 + 1 = 0 characters, an empty folder.
    SharedName folder = pattern.Mid(0, pattern.ReverseFindChar('\\') + 1);
    for (const SharedName& name : found) {
        out.push_back(withFolder ? SharedName::Format("%s%s", folder.CStr(), name.CStr()) : name);
    }
    if (sorted) SortNames(out.data(), static_cast<int>(out.size()));
    return true;
}
