// Parameter blocks: named shader inputs (matrices, colours, scalars, textures) held by id, with a
// parent block. A lookup that misses in a block goes on in its parent, so an object's block sees
// the shared per-frame values unless it declares its own. Every setter raises the entry's change
// counter, which the device's constant cache uses to skip uploads of unchanged values.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "core/SharedName.h"

class ParamBlock;
class Texture;
struct Matrix4;

// Entry kinds: 0 keeps the value in the entry itself (single floats); every other kind points to
// the value.
enum ParamKind : uint32_t {
    kParamInline = 0,
    kParamMatrix = 3,
    kParamTexture = 4,
    kParamData = 5,
};

inline constexpr uint32_t kParamSizeMask = 0x3FFFFFFFu;
inline constexpr uint32_t kParamProtected = 1u << 30;
inline constexpr uint32_t kParamDeclared = 1u << 31;

struct ParamEntry {
    int32_t id;
    uint32_t kind;
    uint32_t changeCounter;
    // The float bits (kind 0, in the low four bytes) or a pointer to the value.
    uintptr_t value;
    // Bits 0 to 29 the byte size of the value (0 until first set), bit 30 write-protected,
    // bit 31 always set.
    uint32_t sizeAndFlags;
    ParamBlock* owner;

    uint32_t Size() const { return sizeAndFlags & kParamSizeMask; }
    bool IsProtected() const { return (sizeAndFlags & kParamProtected) != 0; }
    // The bytes of the value: the entry's own value word for kind 0.
    const void* Data() const {
        return kind == kParamInline ? static_cast<const void*>(&value) : reinterpret_cast<const void*>(value);
    }
    Texture* GetTexture() const { return reinterpret_cast<Texture*>(value); }
    const Matrix4* GetMatrix() const { return reinterpret_cast<const Matrix4*>(value); }
};
static_assert(std::endian::native == std::endian::little,
              "inline values live in the low bytes of the value word");

class ParamBlock {
public:
    ParamBlock() = default;
    // Removes every entry (each one a Remove); values are not owned.
    virtual ~ParamBlock();
    ParamBlock(const ParamBlock&) = delete;
    ParamBlock& operator=(const ParamBlock&) = delete;

    virtual void SetParent(ParamBlock* parent) { parent_ = parent; }
    ParamBlock* Parent() const { return parent_; }

    // Declares a parameter: registers the name, counts one more user of it and appends an entry
    // unless this block has one with that id already. Returns the id (-1 for an empty name).
    int32_t Add(const SharedName& name, uint32_t kind, bool protect);
    // Drops this block's entry with the id, and one user of the name; nothing when it has none.
    void Remove(int32_t id);
    // The first entry with the id on the chain this, parent, grandparent…; out is untouched when
    // there is none. Id -1 gives null and false.
    bool Find(int32_t id, ParamEntry** out) const;

    // Setters write this block's entry, or the nearest ancestor's unprotected one; nothing else.
    void SetValue(int32_t id, uintptr_t value, uint32_t size);
    void SetMatrix(int32_t id, const Matrix4* matrix);
    void SetTexture(int32_t id, Texture* texture);
    void SetFloat(int32_t id, float value);

    const std::vector<ParamEntry*>& Entries() const { return entries_; }

private:
    ParamEntry* OwnEntry(int32_t id) const;
    ParamEntry* WritableEntry(int32_t id) const;
    void Store(int32_t id, uintptr_t value, uint32_t size);

    ParamBlock* parent_ = nullptr;
    std::vector<ParamEntry*> entries_;
};
