// The live message receivers of one world: additions and removals announced to the receiver
// (zvSceneAdd, zvSceneDel) and to listeners, broadcasts, lookup by handle, and deletion of
// receivers that asked to be destroyed at a safe point (DeletePending).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/MessageReceiver.h"

class EntityDispatcher;

// Watches a dispatcher's additions and removals.
class DispatcherListener {
public:
    virtual void OnAdd(MessageReceiver* receiver) = 0;
    virtual void OnRemove(MessageReceiver* receiver) = 0;
    // The receiver left from its destructor, without a message.
    virtual void OnDestroyed(MessageReceiver* receiver) = 0;
    virtual void Reset() {}
    virtual uint32_t Broadcast(MessageId id, void* data, uint32_t size, uint32_t extra) { return 0; }

    EntityDispatcher* Owner() const { return owner_; }

protected:
    ~DispatcherListener() = default;

    friend class EntityDispatcher;
    EntityDispatcher* owner_ = nullptr;
    std::vector<MessageId> ids_;
};

// Keeps the receivers that handle any of its message ids, so a broadcast reaches only them.
class ReceiverFilterList : public DispatcherListener {
public:
    virtual ~ReceiverFilterList() = default;

    void AddMessageId(MessageId id);
    void OnAdd(MessageReceiver* receiver) override;
    void OnRemove(MessageReceiver* receiver) override;
    void OnDestroyed(MessageReceiver* receiver) override;
    void Reset() override;
    uint32_t Broadcast(MessageId id, void* data, uint32_t size, uint32_t extra) override;

    const std::vector<MessageReceiver*>& Kept() const { return kept_; }

private:
    bool HandlesAny(MessageReceiver* receiver) const;
    void RemoveKept(MessageReceiver* receiver);

    std::vector<MessageReceiver*> kept_;
    // The index the running broadcast reaches next; a removal before it moves it back, so a
    // receiver that leaves during a broadcast does not make the walk skip its neighbour.
    size_t cursor_ = 0;
    bool broadcasting_ = false;
};

class EntityDispatcher {
public:
    EntityDispatcher() = default;
    virtual ~EntityDispatcher();
    EntityDispatcher(const EntityDispatcher&) = delete;
    EntityDispatcher& operator=(const EntityDispatcher&) = delete;

    virtual uint32_t AllocateHandle() = 0;
    // The handle the next AllocateHandle will return, without taking it.
    virtual uint32_t NextHandle() const = 0;

    uint32_t Add(MessageReceiver* receiver, uint32_t handle);
    uint32_t AddWithNewHandle(MessageReceiver* receiver);
    bool Remove(MessageReceiver* receiver);
    bool Unregister(MessageReceiver* receiver);
    void QueueDelete(MessageReceiver* receiver);
    void DeletePending();
    // Sends the message to every live receiver (a copy of the list taken first); returns how
    // many handled it. Each nesting depth keeps its copy's buffer, so a broadcast allocates
    // nothing once the lists have reached their size.
    uint32_t Broadcast(MessageId id, void* data, uint32_t size, uint32_t extra);
    MessageReceiver* FindByHandle(uint32_t handle) const;
    void AddListener(DispatcherListener* listener);
    void ResyncListener(DispatcherListener* listener);
    // Prints the census of live receivers by type ("ENTITYDUMP").
    void Dump() const;

    const std::vector<MessageReceiver*>& Receivers() const { return receivers_; }
    int PendingCount() const { return static_cast<int>(pending_.size()); }

private:
    bool EraseLive(MessageReceiver* receiver);

    std::vector<MessageReceiver*> receivers_;
    std::vector<DispatcherListener*> listeners_;
    std::vector<MessageReceiver*> pending_;
    // The copies of running broadcasts, one per nesting depth; a deque keeps them in place
    // while a nested broadcast adds the next.
    std::deque<std::vector<MessageReceiver*>> snapshots_;
    size_t broadcastDepth_ = 0;
};
