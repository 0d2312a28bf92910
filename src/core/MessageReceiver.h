// Entities talk by messages: an id, a pointer to the sender's payload record, its size and one
// extra word (the sending client's id when a message arrived over the network on the server).
// Every entity is a MessageReceiver; each entity class keeps one static MessageMap from id to an
// adapter that calls the class's handler. The first object of a class fills the map.
#pragma once

#include <atomic>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/MessageId.h"
#include "core/SharedName.h"
#include "core/Threading.h"

class EntityDispatcher;

using MessageAdapter = uint32_t (*)(void* object, void* data, uint32_t size, uint32_t extra);

class MessageMap {
public:
    // True when the map has the id; a match joins the two-entry cache.
    bool Handles(MessageId id) { return Find(id) != nullptr; }
    // Calls the adapter of the first pair with the id and returns 1; 0 without a match. Inline:
    // every message of the game passes here.
    uint32_t Dispatch(void* object, MessageId id, void* data, uint32_t size, uint32_t extra) {
        const Pair* pair = Find(id);
        if (!pair) return 0;
        pair->adapter(object, data, size, extra);
        return 1;
    }
    // Appends a pair; an id registered twice keeps both pairs and lookups find the first.
    void Register(MessageAdapter adapter, MessageId id);
    // Whether exactly this pair is in the map.
    bool HasPair(MessageAdapter adapter, MessageId id) const;
    int Count() const { return static_cast<int>(pairs_.size()); }

private:
    struct Pair {
        MessageId id;
        MessageAdapter adapter;
    };
    // The two pairs found last first (a load and a comparison each), then a scan from the start.
    // A match in the scan becomes the newest cached pair and the older one drops out, so two
    // messages in turn (update and render every frame) both stay cached.
    const Pair* Find(MessageId id) {
        const Pair* newest = cached_[0];
        if (newest->id == id) return newest;
        const Pair* older = cached_[1];
        if (older->id == id) return older;
        for (const Pair& pair : pairs_) {
            if (pair.id == id) {
                cached_[1] = newest;
                cached_[0] = &pair;
                return &pair;
            }
        }
        return nullptr;
    }

    static constexpr Pair kNoPair{0, nullptr};  // ids are never 0: matches nothing
    std::vector<Pair> pairs_;
    const Pair* cached_[2] = {&kNoPair, &kNoPair};  // into pairs_, or kNoPair; reset when pairs_ grows
};

class MessageReceiver {
public:
    MessageReceiver() = default;
    virtual ~MessageReceiver();
    MessageReceiver(const MessageReceiver&) = delete;
    MessageReceiver& operator=(const MessageReceiver&) = delete;

    virtual SharedName GetName() const = 0;
    virtual uint32_t GetTypeId() const = 0;
    virtual bool CanHandle(MessageId id) = 0;
    // 1 when the class handled the message, 0 when it has no handler for the id.
    virtual uint32_t HandleMessage(MessageId id, void* data, uint32_t size, uint32_t extra) = 0;

    // Without an owner: deleted at once. With one: removed now (it gets zvSceneDel) and deleted
    // at the owner's next DeletePending. A receiver already on its way out ignores further calls
    // (one target hit twice in a frame), so it is never freed twice.
    void Destroy();

    EntityDispatcher* Owner() const { return owner_; }
    uint32_t Handle() const { return handle_; }

private:
    friend class EntityDispatcher;
    EntityDispatcher* owner_ = nullptr;
    uint32_t handle_ = 0;
    bool leaving_ = false;  // Destroy queued it for deletion
};

// The name and type id of an entity class; the type id is the hash of the class name without
// its "_C" or "_S" suffix, so both halves of one game object share it.
struct EntityClassInfo {
    SharedName name;
    MessageId typeId;
};

namespace detail {
template <typename F>
struct HandlerTraits;
template <typename C, typename R, typename... A>
struct HandlerTraits<R (C::*)(A...)> {
    using Class = C;
    static constexpr int arity = sizeof...(A);
    using First = std::tuple_element_t<0, std::tuple<A..., void*>>;
};

// One adapter per handler: it calls the handler with (data), (data, size) or (data, size, extra).
template <auto Handler>
uint32_t Adapt(void* object, void* data, uint32_t size, uint32_t extra) {
    using Traits = HandlerTraits<decltype(Handler)>;
    auto* self = static_cast<typename Traits::Class*>(object);
    using Data = typename Traits::First;
    if constexpr (Traits::arity == 0) {
        return (self->*Handler)();
    } else if constexpr (Traits::arity == 1) {
        return (self->*Handler)(static_cast<Data>(data));
    } else if constexpr (Traits::arity == 2) {
        return (self->*Handler)(static_cast<Data>(data), size);
    } else {
        return (self->*Handler)(static_cast<Data>(data), size, extra);
    }
}
}  // namespace detail

// The common shape of an entity class. Derived supplies `static const EntityClassInfo& Info()`
// and registers its handlers in its constructor with RegisterHandler<&Derived::OnX>(zvX).
// A derived entity class (Base another Receiver) asks its own map first, then its base's.
template <typename Derived, typename Base = MessageReceiver>
class Receiver : public Base {
public:
    using Base::Base;

    SharedName GetName() const override { return Derived::Info().name; }
    uint32_t GetTypeId() const override { return Derived::Info().typeId; }
    bool CanHandle(MessageId id) override {
        if (messageMap.Handles(id)) return true;
        if constexpr (!std::is_same_v<Base, MessageReceiver>) return Base::CanHandle(id);
        return false;
    }
    uint32_t HandleMessage(MessageId id, void* data, uint32_t size, uint32_t extra) override {
        if (messageMap.Dispatch(static_cast<Derived*>(this), id, data, size, extra)) return 1;
        if constexpr (!std::is_same_v<Base, MessageReceiver>) return Base::HandleMessage(id, data, size, extra);
        return 0;
    }

    static inline MessageMap messageMap;

protected:
    // Adds {id, adapter} to the class's map once per process and id. The id a handler was first
    // registered under is tested before the lock, so later objects pay one comparison; a handler
    // also registered under a second id finds that pair under the lock.
    template <auto Handler>
    static void RegisterHandler(MessageId id) {
        static std::atomic<MessageId> firstId{0};  // ids are never 0
        if (firstId.load(std::memory_order_acquire) == id) return;
        CriticalSectionScope scope(MessageMapLock());
        if (!messageMap.HasPair(&detail::Adapt<Handler>, id)) messageMap.Register(&detail::Adapt<Handler>, id);
        MessageId unset = 0;
        firstId.compare_exchange_strong(unset, id, std::memory_order_acq_rel);
    }
};
