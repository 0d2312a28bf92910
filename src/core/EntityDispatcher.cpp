/*
 * Keeps a world's live receivers and the listeners that mirror them. Add sets the receiver's owner
 * and handle, lists it, tells each listener, then sends zvSceneAdd; Remove sends zvSceneDel, tells
 * listeners, then erases it; Unregister tells listeners without any message. The dispatcher walks
 * a copy of the list when it broadcasts, and a filter list walks with a cursor that removals move
 * back, so receivers may leave inside a handler. Queued receivers are deleted only in
 * DeletePending, which the destructor also runs.
 */
#include "core/EntityDispatcher.h"

#include <algorithm>

#include "core/CoreMessages.h"
#include "core/Log.h"

namespace {
// Erases only the first match and returns false when the receiver is absent, so erasing twice does
// nothing.
bool EraseFirst(std::vector<MessageReceiver*>& list, MessageReceiver* receiver) {
    auto it = std::find(list.begin(), list.end(), receiver);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}
}  // namespace

EntityDispatcher::~EntityDispatcher() {
    // Queued receivers are owned here and deleted first; live ones are only detached.
    DeletePending();
    // Live receivers are not ours to delete, but they must not point back at a dead dispatcher.
    for (MessageReceiver* receiver : receivers_) receiver->owner_ = nullptr;
}

uint32_t EntityDispatcher::Add(MessageReceiver* receiver, uint32_t handle) {
    receiver->owner_ = this;
    receiver->handle_ = handle;
    // The receiver is listed and known to listeners before zvSceneAdd arrives, so its handler can
    // already be found by FindByHandle and reached by broadcasts.
    receivers_.push_back(receiver);
    for (DispatcherListener* listener : listeners_) listener->OnAdd(receiver);
    SceneAddData data{receiver, handle};
    return receiver->HandleMessage(zvSceneAdd, &data, 1, 0);
}

uint32_t EntityDispatcher::AddWithNewHandle(MessageReceiver* receiver) { return Add(receiver, AllocateHandle()); }

bool EntityDispatcher::EraseLive(MessageReceiver* receiver) {
    receiver->owner_ = nullptr;
    // A handle with the top bit set is reset to 0 when the receiver leaves; any other handle stays
    // on the receiver.
    if (receiver->handle_ & 0x80000000u) receiver->handle_ = 0;
    return EraseFirst(receivers_, receiver);
}

bool EntityDispatcher::Remove(MessageReceiver* receiver) {
    char dummy = 0;
    // zvSceneDel is sent while the receiver is still listed and owned, before any listener drops
    // it.
    receiver->HandleMessage(zvSceneDel, &dummy, 1, 0);
    for (DispatcherListener* listener : listeners_) listener->OnRemove(receiver);
    return EraseLive(receiver);
}

bool EntityDispatcher::Unregister(MessageReceiver* receiver) {
    // OnDestroyed makes a filter list drop the receiver without asking CanHandle.
    for (DispatcherListener* listener : listeners_) listener->OnDestroyed(receiver);
    return EraseLive(receiver);
}

void EntityDispatcher::QueueDelete(MessageReceiver* receiver) {
    // Erasing first keeps each receiver in the queue once, so DeletePending never deletes it
    // twice; a requeued receiver moves to the end.
    EraseFirst(pending_, receiver);
    pending_.push_back(receiver);
}

void EntityDispatcher::DeletePending() {
    // The loop rechecks emptiness after every delete, so a receiver queued by another's destructor
    // is deleted in the same call; deletion runs newest first.
    while (!pending_.empty()) {
        MessageReceiver* receiver = pending_.back();
        pending_.pop_back();
        delete receiver;
    }
}

uint32_t EntityDispatcher::Broadcast(MessageId id, void* data, uint32_t size, uint32_t extra) {
    // Depth 0 uses snapshots_[0]; a broadcast sent from inside a handler uses depth 1, adding that
    // buffer the first time.
    if (broadcastDepth_ == snapshots_.size()) snapshots_.emplace_back();
    std::vector<MessageReceiver*>& copy = snapshots_[broadcastDepth_];
    copy.assign(receivers_.begin(), receivers_.end());
    ++broadcastDepth_;
    uint32_t handled = 0;
    // A receiver removed during the walk still gets this message from the copy; one added during
    // it does not. The result is the sum of the handlers' return values.
    for (MessageReceiver* receiver : copy) handled += receiver->HandleMessage(id, data, size, extra);
    --broadcastDepth_;
    return handled;
}

MessageReceiver* EntityDispatcher::FindByHandle(uint32_t handle) const {
    // Handle 0 never matches; otherwise the first receiver holding the handle wins.
    if (handle == 0) return nullptr;
    for (MessageReceiver* receiver : receivers_) {
        if (receiver->handle_ == handle) return receiver;
    }
    return nullptr;
}

void EntityDispatcher::AddListener(DispatcherListener* listener) {
    listener->owner_ = this;
    listeners_.push_back(listener);
    // The owner is set first so a filter list's later AddMessageId can resync; the listener starts
    // with every live receiver.
    ResyncListener(listener);
}

void EntityDispatcher::ResyncListener(DispatcherListener* listener) {
    // A filter list empties kept_ here and refills it through OnAdd.
    listener->Reset();
    for (MessageReceiver* receiver : receivers_) listener->OnAdd(receiver);
}

void EntityDispatcher::Dump() const {
    ConsoleHub* log = EngineLog();
    ConsoleHub::Printf(log, "^1EntityDump list (%d entities active)", static_cast<int>(receivers_.size()));
    struct Census {
        uint32_t typeId;
        SharedName name;
        int count;
    };
    std::vector<Census> census;
    for (MessageReceiver* receiver : receivers_) {
        uint32_t typeId = receiver->GetTypeId();
        // Types are grouped by GetTypeId in order of first appearance; the name printed is that of
        // the first receiver of the type.
        auto it = std::find_if(census.begin(), census.end(), [&](const Census& c) { return c.typeId == typeId; });
        if (it != census.end()) {
            ++it->count;
        } else {
            census.push_back({typeId, receiver->GetName(), 1});
        }
    }
    ConsoleHub::Printf(log, "^1EntityDump stats (%d types active)", static_cast<int>(census.size()));
    for (const Census& c : census) {
        ConsoleHub::Printf(log, "EntityType: Name = %s", c.name.CStr());
        ConsoleHub::Printf(log, "EntityType: Count = %d", c.count);
        ConsoleHub::Printf(log, "%s", "");
    }
    ConsoleHub::Printf(log, "^1EntityDump complete (%d entities active) (%d types active)",
                       static_cast<int>(receivers_.size()), static_cast<int>(census.size()));
}

void ReceiverFilterList::AddMessageId(MessageId id) {
    ids_.push_back(id);
    // A new id can admit receivers already live, so an attached list is rebuilt from the
    // dispatcher.
    if (owner_) owner_->ResyncListener(this);
}

bool ReceiverFilterList::HandlesAny(MessageReceiver* receiver) const {
    for (MessageId id : ids_) {
        // With no ids nothing is kept.
        if (receiver->CanHandle(id)) return true;
    }
    return false;
}

void ReceiverFilterList::RemoveKept(MessageReceiver* receiver) {
    auto it = std::find(kept_.begin(), kept_.end(), receiver);
    if (it == kept_.end()) return;
    size_t index = static_cast<size_t>(it - kept_.begin());
    kept_.erase(it);
    // Example: kept A, B, C with cursor 2 just after B ran. Removing A (index 0) shifts B and C
    // left, so the cursor becomes 1 and C still runs next; removing C (index 2) leaves the cursor.
    if (broadcasting_ && index < cursor_) --cursor_;
}

void ReceiverFilterList::OnAdd(MessageReceiver* receiver) {
    if (HandlesAny(receiver)) kept_.push_back(receiver);
}

void ReceiverFilterList::OnRemove(MessageReceiver* receiver) {
    if (HandlesAny(receiver)) RemoveKept(receiver);
}

void ReceiverFilterList::OnDestroyed(MessageReceiver* receiver) { RemoveKept(receiver); }

void ReceiverFilterList::Reset() {
    kept_.clear();
    // Also zeroes the cursor, which a broadcast running at this moment then restarts from.
    cursor_ = 0;
}

uint32_t ReceiverFilterList::Broadcast(MessageId id, void* data, uint32_t size, uint32_t extra) {
    // A nested broadcast keeps the outer walk's place.
    size_t outerCursor = cursor_;
    bool outerBroadcasting = broadcasting_;
    broadcasting_ = true;
    uint32_t handled = 0;
    // The size is read anew each step, so a receiver added during the walk is reached in the same
    // walk.
    for (cursor_ = 0; cursor_ < kept_.size();) {
        // The cursor moves past the receiver before its handler runs, so removing the current
        // receiver counts as a removal before the cursor.
        MessageReceiver* receiver = kept_[cursor_++];
        handled += receiver->HandleMessage(id, data, size, extra);
    }
    cursor_ = outerCursor;
    broadcasting_ = outerBroadcasting;
    return handled;
}
