// SharedName: the engine's one string type. A handle on a heap block {reference count, text};
// copies share the block. Text is a byte string with an explicit length (zero bytes may sit
// inside) followed by a terminating zero. The count is not atomic: names are not shared across
// threads without outside locking. Also the text helpers built on it and RandomFloat.
#pragma once

#include <cstdarg>
#include <cstdint>

class SharedName {
public:
    SharedName();
    SharedName(const char* text);  // NOLINT: implicit, names are built from literals everywhere
    explicit SharedName(int length);
    SharedName(const char* bytes, int length);
    SharedName(const SharedName& other);
    SharedName& operator=(const SharedName& other) { Assign(other); return *this; }
    ~SharedName();

    void Assign(const SharedName& other);
    void Release();
    // A new unshared block holding a copy of the text.
    SharedName Copy() const;

    const char* CStr() const { return block_->text; }
    char* Data() { return block_->text; }
    int Length() const { return block_->length; }
    bool IsEmpty() const { return block_->length == 0; }
    uint32_t RefCount() const { return block_->refCount; }
    bool SharesBlockWith(const SharedName& other) const { return block_ == other.block_; }
    unsigned char At(int i) const { return static_cast<unsigned char>(block_->text[i]); }

    bool Equals(const SharedName& other) const;
    bool EqualsCString(const char* text) const;
    bool StartsWith(const SharedName& other) const;
    bool EndsWith(const SharedName& other) const;
    // Index of the n-th occurrence of c from the start; the length when there is none.
    int FindChar(char c, int n = 1) const;
    // Index of the n-th occurrence of c from the end; -1 when there is none.
    int ReverseFindChar(char c, int n = 1) const;
    int ReverseFind(const SharedName& other, int n = 1) const;
    // Map key order: unsigned bytes, a prefix sorts first.
    static bool Less(const SharedName& a, const SharedName& b);

    SharedName Mid(int offset, int length) const;
    SharedName MidToEnd(int offset) const;
    SharedName TrimLeft() const;
    SharedName TrimRight() const;
    SharedName Trim() const;

    // Upper-cases the shared block in place: every holder of the block sees the change.
    void ToUpper();
    int ToInt(int offset = 0) const;
    float ToFloat(int offset = 0) const;

    static SharedName Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static SharedName FormatV(const char* format, va_list args);

    bool operator==(const SharedName& other) const { return Equals(other); }
    bool operator==(const char* other) const { return EqualsCString(other); }
    bool operator<(const SharedName& other) const { return Less(*this, other); }

private:
    struct Block {
        uint32_t refCount;
        int length;
        char text[1];
    };
    static Block* NewBlock(int length);
    void InitBlock(const char* bytes, int length);

    Block* block_;
};

// The size of the process-wide formatting buffer; longer results are cut.
constexpr int kFormatBufferSize = 1024;

// lo + r * (hi - lo) / 32767 with r the next value of the runtime's rand.
float RandomFloat(float lo, float hi);
// The runtime's rand (0 ... 32767): the one process-wide sequence.
int EngineRand();
