#include "core/MessageReceiver.h"

#include "core/EntityDispatcher.h"

int MessageMap::Find(MessageId id) {
    if (cached_ >= 0 && pairs_[static_cast<size_t>(cached_)].id == id) return cached_;
    for (size_t i = 0; i < pairs_.size(); ++i) {
        if (pairs_[i].id == id) {
            cached_ = static_cast<int>(i);
            return cached_;
        }
    }
    return -1;
}

bool MessageMap::Handles(MessageId id) { return Find(id) >= 0; }

uint32_t MessageMap::Dispatch(void* object, MessageId id, void* data, uint32_t size, uint32_t extra) {
    int index = Find(id);
    if (index < 0) return 0;
    pairs_[static_cast<size_t>(index)].adapter(object, data, size, extra);
    return 1;
}

void MessageMap::Register(MessageAdapter adapter, MessageId id) { pairs_.push_back({id, adapter}); }

bool MessageMap::HasPair(MessageAdapter adapter, MessageId id) const {
    for (const Pair& pair : pairs_) {
        if (pair.id == id && pair.adapter == adapter) return true;
    }
    return false;
}

MessageReceiver::~MessageReceiver() {
    if (owner_) owner_->Unregister(this);
}

void MessageReceiver::Destroy() {
    if (leaving_) return;
    EntityDispatcher* owner = owner_;
    if (!owner) {
        delete this;
        return;
    }
    leaving_ = true;
    owner->Remove(this);
    owner->QueueDelete(this);
}
