/*
 * Reference-counted strings: each SharedName points at one heap Block holding a count, a length
 * and the text, and copies share the block until released, so in-place edits like ToUpper reach
 * every copy while Copy makes a private block. Comparisons use lengths and bytes, so zero bytes
 * inside the text count. Format renders into one static buffer under a lock.
 */
#include "core/SharedName.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Threading.h"
#include "platform/os/Rand.h"

SharedName::Block* SharedName::NewBlock(int length) {
    if (length < 0) length = 0;
    // One allocation holds the header and the text; the memset zeroes length + 1 text bytes, so
    // the text ends in a zero even when nothing is copied in, and a negative length gives an empty
    // block.
    void* memory = ::operator new(sizeof(Block) + static_cast<size_t>(length));
    Block* block = static_cast<Block*>(memory);
    block->refCount = 1;
    block->length = length;
    std::memset(block->text, 0, static_cast<size_t>(length) + 1);
    return block;
}

void SharedName::InitBlock(const char* bytes, int length) {
    block_ = NewBlock(length);
    if (bytes && length > 0) std::memcpy(block_->text, bytes, static_cast<size_t>(length));
}

SharedName::SharedName() { InitBlock(nullptr, 0); }

SharedName::SharedName(const char* text) {
    InitBlock(text, text ? static_cast<int>(std::strlen(text)) : 0);
}

SharedName::SharedName(int length) { InitBlock(nullptr, length); }

SharedName::SharedName(const char* bytes, int length) { InitBlock(bytes, length); }

SharedName::SharedName(const SharedName& other) : block_(other.block_) { ++block_->refCount; }

SharedName::~SharedName() { Release(); }

void SharedName::Release() {
    // block_ is null afterwards; Assign sets it again at once and the destructor ends the object.
    if (block_ && --block_->refCount == 0) ::operator delete(block_);
    block_ = nullptr;
}

void SharedName::Assign(const SharedName& other) {
    if (block_ == other.block_) return;
    Block* keep = other.block_;
    ++keep->refCount;
    Release();
    block_ = keep;
}

SharedName SharedName::Copy() const { return SharedName(block_->text, block_->length); }

bool SharedName::Equals(const SharedName& other) const {
    // The same block is equal without reading bytes; otherwise lengths, then bytes,
    // case-sensitively.
    if (block_ == other.block_) return true;
    return block_->length == other.block_->length &&
           std::memcmp(block_->text, other.block_->text, static_cast<size_t>(block_->length)) == 0;
}

bool SharedName::EqualsCString(const char* text) const {
    if (!text) return block_->length == 0;
    size_t n = std::strlen(text);
    return n == static_cast<size_t>(block_->length) && std::memcmp(block_->text, text, n) == 0;
}

bool SharedName::StartsWith(const SharedName& other) const {
    int n = other.Length();
    if (Length() < n) return false;
    return std::memcmp(block_->text, other.CStr(), static_cast<size_t>(n)) == 0;
}

bool SharedName::EndsWith(const SharedName& other) const {
    int n = other.Length();
    if (Length() < n) return false;
    return std::memcmp(block_->text + Length() - n, other.CStr(), static_cast<size_t>(n)) == 0;
}

int SharedName::FindChar(char c, int n) const {
    // n counts from 1: FindChar('\\', 2) on "A\\B\\C" gives 3; no nth match, or n of 0 or less,
    // gives Length().
    int seen = 0;
    for (int i = 0; i < Length(); ++i) {
        if (block_->text[i] == c && ++seen == n) return i;
    }
    return Length();
}

int SharedName::ReverseFindChar(char c, int n) const {
    int seen = 0;
    for (int i = Length() - 1; i >= 0; --i) {
        if (block_->text[i] == c && ++seen == n) return i;
    }
    return -1;
}

int SharedName::ReverseFind(const SharedName& other, int n) const {
    int m = other.Length();
    int seen = 0;
    for (int i = Length() - 1; i >= 0; --i) {
        // Skips starts where other cannot fit; an empty other matches everywhere, so n = 1 gives
        // Length() - 1.
        if (i + m > Length()) continue;
        if (std::memcmp(block_->text + i, other.CStr(), static_cast<size_t>(m)) == 0 && ++seen == n) return i;
    }
    return -1;
}

bool SharedName::Less(const SharedName& a, const SharedName& b) {
    // Unsigned bytes; a proper prefix sorts first, so "AB" < "ABC" and "ABC" < "B".
    int n = a.Length() < b.Length() ? a.Length() : b.Length();
    for (int i = 0; i < n; ++i) {
        unsigned char x = a.At(i), y = b.At(i);
        if (x != y) return x < y;
    }
    return a.Length() < b.Length();
}

// offset and length must stay inside the text; the result gets its own block.
SharedName SharedName::Mid(int offset, int length) const { return SharedName(block_->text + offset, length); }

SharedName SharedName::MidToEnd(int offset) const { return Mid(offset, Length() - offset); }

namespace {
// Only spaces and zero bytes are trimmed; tabs and newlines stay.
bool IsTrimmed(char c) { return c == ' ' || c == '\0'; }
}  // namespace

SharedName SharedName::TrimLeft() const {
    int start = 0;
    while (start < Length() && IsTrimmed(block_->text[start])) ++start;
    return MidToEnd(start);
}

SharedName SharedName::TrimRight() const {
    int end = Length();
    while (end > 0 && IsTrimmed(block_->text[end - 1])) --end;
    return Mid(0, end);
}

SharedName SharedName::Trim() const { return TrimLeft().TrimRight(); }

// Only ASCII a to z change, in the shared block.
void SharedName::ToUpper() {
    for (int i = 0; i < Length(); ++i) {
        unsigned char c = static_cast<unsigned char>(block_->text[i]);
        if (c >= 'a' && c <= 'z') block_->text[i] = static_cast<char>(c - 'a' + 'A');
    }
}

// atoi and atof skip leading spaces, stop at the first unusable character and give 0 when there
// are no digits.
int SharedName::ToInt(int offset) const { return std::atoi(block_->text + offset); }

float SharedName::ToFloat(int offset) const { return static_cast<float>(std::atof(block_->text + offset)); }

SharedName SharedName::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SharedName result = FormatV(format, args);
    va_end(args);
    return result;
}

SharedName SharedName::FormatV(const char* format, va_list args) {
    // Shared by every caller; the result is copied out before the scope releases the lock.
    static char buffer[kFormatBufferSize];
    CriticalSectionScope scope(FormatLock());
    // Bounded: a result longer than the buffer is cut, never written past it.
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0) n = 0;
    // vsnprintf returns the untruncated length, so n is clamped to the bytes actually in the
    // buffer.
    if (n >= kFormatBufferSize) n = kFormatBufferSize - 1;
    return SharedName(buffer, n);
}

int EngineRand() { return plat::Rand(); }

float RandomFloat(float lo, float hi) {
    int r = EngineRand();
    // r = 0 gives lo exactly; each step of r adds (hi - lo) * 3.051851e-5.
    return lo + static_cast<float>(r) * (hi - lo) * 3.051851e-5f;
}
