// The process-wide table that turns shader parameter names into small integer ids, so that
// parameter lookups compare integers. Ids count up from 0 in registration order and are never
// reused; a name's record goes when its last user leaves (a later registration gets a new id).
#pragma once

#include <cstdint>
#include <vector>

#include "core/SharedName.h"

class ParamRegistry {
public:
    // -1 for an empty name; the id of a registered equal name; else a new record with one user.
    static int32_t FindId(const SharedName& name);
    // The registered name, or an empty name for an unknown id.
    static SharedName GetName(int32_t id);
    // One more or one less user of a registered id; the record is erased when none is left.
    static void AddUser(int32_t id);
    static void RemoveUser(int32_t id);
    // Users of a registered id; 0 for an unknown one.
    static uint32_t UserCount(int32_t id);

private:
    struct Record {
        SharedName name;
        int32_t id;
        uint32_t users;
    };

    static ParamRegistry& Instance();
    Record* FindRecord(int32_t id);

    std::vector<Record> records_;
    int32_t nextId_ = 0;
};
