/*
 * Registration appends pairs to a class's message map and drops its lookup cache; a receiver's
 * teardown goes through its EntityDispatcher owner when it has one and deletes itself directly
 * otherwise.
 */
#include "core/MessageReceiver.h"

#include "core/EntityDispatcher.h"

void MessageMap::Register(MessageAdapter adapter, MessageId id) {
    pairs_.push_back({id, adapter});
    cached_[0] = cached_[1] = &kNoPair;  // the append may have moved the pairs
}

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
    // Set before Remove, so a Destroy reached again while the owner removes it returns at once.
    leaving_ = true;
    owner->Remove(this);
    owner->QueueDelete(this);
}
