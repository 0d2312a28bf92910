/*
 * One registry is built on first use; its records live in a vector that is searched linearly by id
 * or by name.
 */
#include "render/ParamRegistry.h"

#include <algorithm>

ParamRegistry& ParamRegistry::Instance() {
    static ParamRegistry registry;
    return registry;
}

ParamRegistry::Record* ParamRegistry::FindRecord(int32_t id) {
    for (Record& record : records_) {
        if (record.id == id) return &record;
    }
    return nullptr;
}

int32_t ParamRegistry::FindId(const SharedName& name) {
    if (name.IsEmpty()) return -1;
    ParamRegistry& registry = Instance();
    for (const Record& record : registry.records_) {
        if (record.name.Equals(name)) return record.id;
    }
    // nextId_ only grows, so a name that is erased and then registered again gets a new id.
    int32_t id = registry.nextId_++;
    // A new record starts with one user; ParamBlock::Add then adds another, making two.
    registry.records_.push_back({name, id, 1});
    return id;
}

SharedName ParamRegistry::GetName(int32_t id) {
    Record* record = Instance().FindRecord(id);
    return record != nullptr ? record->name : SharedName();
}

void ParamRegistry::AddUser(int32_t id) {
    if (Record* record = Instance().FindRecord(id)) ++record->users;
}

void ParamRegistry::RemoveUser(int32_t id) {
    ParamRegistry& registry = Instance();
    Record* record = registry.FindRecord(id);
    if (record == nullptr) return;
    if (--record->users == 0) {
        // The record's index comes from its address in the vector; the pointer is not used after
        // the erase.
        registry.records_.erase(registry.records_.begin() + (record - registry.records_.data()));
    }
}

uint32_t ParamRegistry::UserCount(int32_t id) {
    Record* record = Instance().FindRecord(id);
    return record != nullptr ? record->users : 0;
}
