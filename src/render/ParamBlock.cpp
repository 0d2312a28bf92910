/*
 * A block owns its entries on the heap, one per registry id, and each entry holds one user of its
 * name in the registry. Reads walk the parent chain through Find. Writes go through WritableEntry
 * and Store, which replace the value and its size bits and raise the change counter.
 */
#include "render/ParamBlock.h"

#include <algorithm>
#include <cstring>

#include "render/ParamRegistry.h"

ParamBlock::~ParamBlock() {
    while (!entries_.empty()) Remove(entries_.back()->id);
}

int32_t ParamBlock::Add(const SharedName& name, uint32_t kind, bool protect) {
    int32_t id = ParamRegistry::FindId(name);
    // An empty name gets -1 and counts no user.
    if (id < 0) return id;
    ParamRegistry::AddUser(id);
    // A repeated Add counts another user but keeps the single entry.
    if (OwnEntry(id) != nullptr) return id;
    auto* entry = new ParamEntry{id, kind, 0, 0, kParamDeclared | (protect ? kParamProtected : 0u), this};
    entries_.push_back(entry);
    return id;
}

void ParamBlock::Remove(int32_t id) {
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [id](const ParamEntry* e) { return e->id == id; });
    if (found == entries_.end()) return;
    ParamRegistry::RemoveUser(id);
    delete *found;
    entries_.erase(found);
}

ParamEntry* ParamBlock::OwnEntry(int32_t id) const {
    for (ParamEntry* entry : entries_) {
        if (entry->id == id) return entry;
    }
    return nullptr;
}

bool ParamBlock::Find(int32_t id, ParamEntry** out) const {
    if (id == -1) {
        if (out != nullptr) *out = nullptr;
        return false;
    }
    // The first block on the chain with the id wins, protected or not; only writes pass over
    // protected entries.
    for (const ParamBlock* block = this; block != nullptr; block = block->parent_) {
        if (ParamEntry* entry = block->OwnEntry(id)) {
            if (out != nullptr) *out = entry;
            return true;
        }
    }
    return false;
}

ParamEntry* ParamBlock::WritableEntry(int32_t id) const {
    if (ParamEntry* own = OwnEntry(id)) return own;
    // Ancestors lend only their unprotected entries; a protected one is passed over.
    for (const ParamBlock* block = parent_; block != nullptr; block = block->parent_) {
        ParamEntry* entry = block->OwnEntry(id);
        if (entry != nullptr && !entry->IsProtected()) return entry;
    }
    return nullptr;
}

void ParamBlock::Store(int32_t id, uintptr_t value, uint32_t size) {
    ParamEntry* entry = WritableEntry(id);
    if (entry == nullptr) return;
    entry->value = value;
    // The flag bits stay: a matrix set gives size 64, a float gives 4.
    entry->sizeAndFlags = (entry->sizeAndFlags & ~kParamSizeMask) | (size & kParamSizeMask);
    ++entry->changeCounter;
}

void ParamBlock::SetValue(int32_t id, uintptr_t value, uint32_t size) {
    Store(id, value, size);
}

void ParamBlock::SetMatrix(int32_t id, const Matrix4* matrix) {
    Store(id, reinterpret_cast<uintptr_t>(matrix), 64);
}

void ParamBlock::SetTexture(int32_t id, Texture* texture) {
    Store(id, reinterpret_cast<uintptr_t>(texture), 8);
}

void ParamBlock::SetFloat(int32_t id, float value) {
    uint32_t bits;
    // The float's bits go into the low four bytes of the value word, where Data reads them back
    // for kind 0.
    std::memcpy(&bits, &value, sizeof bits);
    Store(id, bits, 4);
}
