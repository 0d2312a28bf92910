// Byte streams over files: little-endian integers, raw IEEE floats, bytes and length-prefixed
// strings; the file-system helpers; and the array helpers that the file readers fill.
// Every engine file that is not XML begins with the "ZV2" magic, which each reader checks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/SharedName.h"

class InputStream {
public:
    virtual ~InputStream() = default;
    virtual int8_t ReadChar() = 0;
    virtual int16_t ReadShort() = 0;
    virtual int32_t ReadInt() = 0;
    virtual float ReadFloat() = 0;
    virtual double ReadDouble() = 0;
    virtual int ReadBytes(void* destination, int n) = 0;
    virtual void SkipCString() = 0;
    virtual bool FindTokenWithin(const SharedName& token, int limit) = 0;
    virtual bool FindToken(const SharedName& token) = 0;
    virtual SharedName ReadString() = 0;
    virtual SharedName ReadInvertedString() = 0;
    virtual void Skip(int n) = 0;
    virtual void SetBuffer(char* buffer, int size) = 0;
};

// Reads a file opened "rb". Size is -1 when the open failed; readers test it before reading.
// Reads past the end give zeros and set the failure flag; the position still advances.
class FileInputStream : public InputStream {
public:
    explicit FileInputStream(const SharedName& fileName);
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    int8_t ReadChar() override;
    int16_t ReadShort() override;
    int32_t ReadInt() override;
    float ReadFloat() override;
    double ReadDouble() override;
    int ReadBytes(void* destination, int n) override;
    void SkipCString() override;
    bool FindTokenWithin(const SharedName& token, int limit) override;
    bool FindToken(const SharedName& token) override;
    // A negative count or one past the end of the file reads nothing, returns an empty name
    // and sets the failure flag.
    SharedName ReadString() override;
    SharedName ReadInvertedString() override;
    void Skip(int n) override;
    void SetBuffer(char* buffer, int size) override;

    int Size() const { return size_; }
    int Position() const { return position_; }
    int Remaining() const { return size_ < 0 ? 0 : (position_ >= size_ ? 0 : size_ - position_); }
    bool IsOpen() const { return size_ >= 0; }
    // True once any read ran past the end of the file or met a bad count.
    bool Failed() const { return failed_; }
    // Reads the three magic bytes one by one and compares them with "ZV2".
    bool ReadMagic();

private:
    FILE* file_ = nullptr;
    int size_ = -1;
    int position_ = 0;
    bool failed_ = false;
};

class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual int32_t GetPosition() = 0;
    virtual void SetPosition(int32_t position) = 0;
    virtual void WriteChar(int8_t value) = 0;
    virtual void WriteShort(int16_t value) = 0;
    virtual void WriteInt(int32_t value) = 0;
    virtual void WriteFloat(float value) = 0;
    virtual void WriteDouble(double value) = 0;
    // n = -1 writes the whole text. Writes n as an i32, then n bytes.
    virtual void WriteString(const SharedName& text, int n = -1) = 0;
    virtual void WriteBytes(const void* source, int n) = 0;
};

// Writes a file opened "wb" (an existing file is replaced). Only a regular file opens: with a
// folder, a FIFO or a device at the name the stream has no file, without waiting on it. Without a
// file, writes are lost.
class FileOutputStream : public OutputStream {
public:
    explicit FileOutputStream(const SharedName& fileName);
    // Takes over a file opened for writing elsewhere (a new file made exclusively, say).
    explicit FileOutputStream(FILE* file) : file_(file) {}
    ~FileOutputStream() override;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;

    int32_t GetPosition() override;
    void SetPosition(int32_t position) override;
    void WriteChar(int8_t value) override;
    void WriteShort(int16_t value) override;
    void WriteInt(int32_t value) override;
    void WriteFloat(float value) override;
    void WriteDouble(double value) override;
    void WriteString(const SharedName& text, int n = -1) override;
    void WriteBytes(const void* source, int n) override;

    bool IsOpen() const { return file_ != nullptr; }
    // True once a write, a flush or a sync has failed.
    bool Failed() const { return failed_; }
    void Flush();
    // Flushes and waits until the written bytes are on the disk itself (a write that must survive
    // a crash); a failure counts as a failed write.
    void Sync();
    // Flushes and closes; false when any write or the close failed.
    bool Close();
    // Writes the three magic bytes "ZV2" with one raw write.
    void WriteMagic();

private:
    FILE* file_ = nullptr;
    bool failed_ = false;
};

// A fixed array {elements, count}. Resize discards the contents.
template <typename T>
class FixedArray {
public:
    FixedArray() = default;
    explicit FixedArray(int n) { Resize(n); }
    FixedArray(const FixedArray& other) { *this = other; }
    FixedArray& operator=(const FixedArray& other) {
        if (this != &other) {
            Resize(other.count_);
            for (int i = 0; i < count_; ++i) data_[i] = other.data_[i];
        }
        return *this;
    }
    FixedArray(FixedArray&& other) noexcept { Swap(other); }
    FixedArray& operator=(FixedArray&& other) noexcept { Swap(other); return *this; }
    ~FixedArray() { delete[] data_; }

    void Resize(int n) {
        delete[] data_;
        data_ = nullptr;
        count_ = 0;
        if (n > 0) {
            data_ = new T[n]();
            count_ = n;
        }
    }
    // Resizes to n elements, every one set to fill, then restores the first min(old, n).
    void ResizeKeep(int n, const T& fill) {
        FixedArray<T> old;
        old.Swap(*this);
        Resize(n);
        for (int i = 0; i < count_; ++i) data_[i] = fill;
        int keep = old.count_ < count_ ? old.count_ : count_;
        for (int i = 0; i < keep; ++i) data_[i] = old.data_[i];
    }
    void Swap(FixedArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(count_, other.count_);
    }

    int Count() const { return count_; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](int i) { return data_[i]; }
    const T& operator[](int i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

private:
    T* data_ = nullptr;
    int count_ = 0;
};

// A fixed array of owned object pointers, deleted through their virtual destructors.
template <typename T>
class OwnedPtrArray {
public:
    OwnedPtrArray() = default;
    OwnedPtrArray(const OwnedPtrArray&) = delete;
    OwnedPtrArray& operator=(const OwnedPtrArray&) = delete;
    ~OwnedPtrArray() { DeleteOwnedArray(); }

    void DeleteOwnedArray() {
        for (int i = 0; i < items_.Count(); ++i) delete items_[i];
        items_.Resize(0);
    }
    // Deletes every element, then makes n empty ones.
    void Resize(int n) {
        DeleteOwnedArray();
        items_.Resize(n);
    }
    int Count() const { return items_.Count(); }
    T*& operator[](int i) { return items_[i]; }
    T* operator[](int i) const { return items_[i]; }

private:
    FixedArray<T*> items_;
};

// Reads the whole array's bytes when it has elements; false on a short read.
template <typename T>
bool ReadArrayBytes(InputStream& stream, FixedArray<T>& array) {
    if (array.Count() <= 0) return true;
    int bytes = static_cast<int>(sizeof(T)) * array.Count();
    return stream.ReadBytes(array.Data(), bytes) == bytes;
}

template <typename T>
void SafeDelete(T*& pointer) {
    delete pointer;
    pointer = nullptr;
}

// True when the file opens for reading.
bool FileExists(const SharedName& fileName);
// Names (without folder) of the entries matching the wildcard pattern; sorted when asked.
FixedArray<SharedName> ListFiles(const SharedName& pattern, bool sorted);
// Appends the matches (with the pattern's folder when asked); false and no change when none.
bool ListFilesWithPath(std::vector<SharedName>& out, const SharedName& pattern, bool withFolder, bool sorted);
// Stable ascending selection by SharedName::Less.
void SortNames(SharedName* names, int count);
